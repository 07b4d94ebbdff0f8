// What the overlay shows, derived from the core's overlay states.

// "copied": done, but nothing could press Ctrl+V for the person; the text is on the clipboard.
export type CoreState = "idle" | "recording" | "transcribing" | "done" | "copied" | "error";

export interface OverlayState {
  state: CoreState;
  started_at_ms?: number;
  message?: string;
  text?: string;
}

export type View = "idle" | "recording" | "transcribing" | "copied" | "error";
export type DotCount = 1 | 2 | 3;

export interface PageState {
  view: View;
  startMs: number | null;
  elapsedSeconds: number;
  dots: DotCount;
  message: string;
}

// Before the core has said anything the page shows a frozen recording view.
export const INITIAL_PAGE_STATE: PageState = {
  view: "recording",
  startMs: null,
  elapsedSeconds: 0,
  dots: 1,
  message: "",
};

const CORE_STATES: readonly string[] = ["idle", "recording", "transcribing", "done", "copied", "error"];

export function isOverlayState(value: unknown): value is OverlayState {
  if (typeof value !== "object" || value === null) return false;
  const state = (value as { state?: unknown }).state;
  return typeof state === "string" && CORE_STATES.includes(state);
}

// Tenths of a second, rounded down; never negative, even if the clock steps back.
export function elapsedSeconds(startMs: number, nowMs: number): number {
  return Math.max(0, Math.floor((nowMs - startMs) / 100) / 10);
}

export function formatElapsed(seconds: number): string {
  return `${seconds.toFixed(1)}s`;
}

export function nextDots(dots: DotCount): DotCount {
  return dots === 3 ? 1 : ((dots + 1) as DotCount);
}

export function applyOverlayState(page: PageState, incoming: OverlayState, nowMs: number): PageState {
  switch (incoming.state) {
    case "idle":
    case "done":
      return { ...page, view: "idle", startMs: null };
    case "recording": {
      const startMs = typeof incoming.started_at_ms === "number" ? incoming.started_at_ms : nowMs;
      return { ...page, view: "recording", startMs, elapsedSeconds: elapsedSeconds(startMs, nowMs) };
    }
    case "transcribing":
      return { ...page, view: "transcribing" };
    case "copied":
      return { ...page, view: "copied", startMs: null };
    case "error":
      return { ...page, view: "error", message: typeof incoming.message === "string" ? incoming.message : "" };
  }
}
