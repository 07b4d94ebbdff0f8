import { useEffect, useRef, useState } from "preact/hooks";

import { useI18n } from "../shared/i18n/context";
import type { OverlayController } from "./controller";
import { formatElapsed, type PageState } from "./state";
import { WAVE_HEIGHT, WAVE_WIDTH, drawWaveform } from "./waveform";

function Waveform() {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const element = canvas.current;
    const ctx = element?.getContext("2d");
    if (!element || !ctx) return;
    const ratio = window.devicePixelRatio || 1;
    element.width = Math.round(WAVE_WIDTH * ratio);
    element.height = Math.round(WAVE_HEIGHT * ratio);
    const appeared = performance.now();
    let frame = requestAnimationFrame(function draw(now) {
      drawWaveform(ctx, (now - appeared) / 1000, ratio);
      frame = requestAnimationFrame(draw);
    });
    return () => cancelAnimationFrame(frame);
  }, []);
  return <canvas ref={canvas} class="waveform" style={{ width: `${WAVE_WIDTH}px`, height: `${WAVE_HEIGHT}px` }} />;
}

function MicBadge() {
  return (
    <div class="mic-badge">
      <span class="mic-ring" />
      <span class="mic-ring mic-ring-late" />
      <span class="mic-disc">
        <svg viewBox="0 0 24 24" width="16" height="16" aria-hidden="true">
          <rect x="9" y="3" width="6" height="11" rx="3" fill="#fff" />
          <path d="M6 11a6 6 0 0 0 12 0M12 17v4" stroke="#fff" stroke-width="2" fill="none" stroke-linecap="round" />
        </svg>
      </span>
    </div>
  );
}

function ErrorDisc() {
  return (
    <span class="error-disc">
      <svg viewBox="0 0 24 24" width="14" height="14" aria-hidden="true">
        <path d="M6 6l12 12M18 6L6 18" stroke="#fff" stroke-width="2.5" stroke-linecap="round" />
      </svg>
    </span>
  );
}

function CopiedDisc() {
  return (
    <span class="copied-disc">
      <svg viewBox="0 0 24 24" width="14" height="14" aria-hidden="true">
        <path d="M5 12.5l4.5 4.5L19 7.5" stroke="#fff" stroke-width="2.5" fill="none" stroke-linecap="round" stroke-linejoin="round" />
      </svg>
    </span>
  );
}

export function OverlayView({ page }: { page: PageState }) {
  const { t } = useI18n();
  const dots = ".".repeat(page.dots);
  switch (page.view) {
    case "recording":
      return (
        <div class="panel" data-view="recording">
          <MicBadge />
          <Waveform />
          <div class="lines">
            <div class="title">Recording{dots}</div>
            <div class="elapsed">{formatElapsed(page.elapsedSeconds)}</div>
          </div>
        </div>
      );
    case "transcribing":
      return (
        <div class="panel" data-view="transcribing">
          <span class="spinner" />
          <div class="lines">
            <div class="title">Transcribing{dots}</div>
            <div class="subtitle">Getting your words…</div>
          </div>
        </div>
      );
    case "copied":
      return (
        <div class="panel" data-view="copied">
          <CopiedDisc />
          <div class="lines">
            <div class="title">{t("overlay.copied", "Copied — press Ctrl+V to paste")}</div>
          </div>
        </div>
      );
    case "error":
      return (
        <div class="panel" data-view="error">
          <ErrorDisc />
          <div class="lines">
            <div class="title">Something went wrong</div>
            <div class="message">{page.message}</div>
          </div>
        </div>
      );
    case "idle":
      return <div class="panel" data-view="idle" />;
  }
}

export function Overlay({ controller }: { controller: OverlayController }) {
  const [page, setPage] = useState(controller.state);
  useEffect(() => {
    const unsubscribe = controller.subscribe(setPage);
    setPage(controller.state);
    return unsubscribe;
  }, [controller]);
  return <OverlayView page={page} />;
}
