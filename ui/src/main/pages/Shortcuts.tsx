import { useEffect, useRef, useState } from "preact/hooks";

import { hotkeyFromPress, type Hotkey } from "../../shared/hotkey";
import { useI18n } from "../../shared/i18n/context";
import { useSettings, useStore } from "../../shared/page";
import { KeyCaps, PageHeader, Row, Section } from "../../shared/ui/controls";
import { HOTKEY_ROWS, hotkeyOf } from "../hotkeyRows";

// A button that shows a hotkey and, once clicked, takes the next key press as the new one.
export function HotkeyButton({ hotkey, label, onRecord }: { hotkey: Hotkey; label: string; onRecord: (hotkey: Hotkey) => void }) {
  const [recording, setRecording] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const record = useRef(onRecord);
  record.current = onRecord;

  useEffect(() => {
    if (!recording) return;
    button.current?.focus();
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      const recorded = hotkeyFromPress(event);
      if (!recorded) return;
      setRecording(false);
      record.current(recorded);
    };
    window.addEventListener("keydown", onKeyDown, { capture: true });
    return () => window.removeEventListener("keydown", onKeyDown, { capture: true });
  }, [recording]);

  return (
    <button
      ref={button}
      type="button"
      class={`hotkey-button${recording ? " recording" : ""}`}
      aria-label={label}
      aria-pressed={recording}
      onClick={() => setRecording(!recording)}
    >
      {recording ? <span class="recording-text">Press keys…</span> : <KeyCaps hotkey={hotkey} />}
    </button>
  );
}

const HOW_IT_WORKS = [
  "Press shortcut — recording overlay appears",
  "Speak — neon waveform shows audio level",
  "Press shortcut again — transcription starts",
  "Text is auto-pasted into your active app",
];

export function ShortcutsPage() {
  const { t } = useI18n();
  const store = useStore();
  const settings = useSettings();
  return (
    <div class="page">
      <PageHeader title={t("section.hotkeys", "Shortcuts")} />
      <div class="page-body">
        <Section>
          {HOTKEY_ROWS.map((row) => {
            const title = t(row.titleKey, row.title);
            return (
              <Row key={row.member} icon={row.icon} title={title} hint={t(row.hintKey, row.hint)}>
                <HotkeyButton hotkey={hotkeyOf(settings, row)} label={title} onRecord={(hotkey) => void store.update(row.member, hotkey)} />
              </Row>
            );
          })}
        </Section>
        <Section title="How it works">
          <div class="how-it-works">
            <ol class="numbered">
              {HOW_IT_WORKS.map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ol>
            <p class="row-hint">Translate shortcut does the same but adds translation before pasting.</p>
          </div>
        </Section>
      </div>
    </div>
  );
}
