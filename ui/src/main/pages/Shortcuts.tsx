import { useEffect, useRef, useState } from "preact/hooks";

import { useCore } from "../../shared/core";
import { hotkeyFromPress, type Hotkey } from "../../shared/hotkey";
import { useI18n } from "../../shared/i18n/context";
import { useSettings, useStore } from "../../shared/page";
import { ACTION_NAMES, type DesktopSession } from "../../shared/session";
import { Button, KeyCaps, PageHeader, Row, Section, Status } from "../../shared/ui/controls";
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

// The session as the core describes it; none until it has answered, or where it cannot.
function useDesktopSession(): [DesktopSession | null, (session: DesktopSession) => void] {
  const core = useCore();
  const [session, setSession] = useState<DesktopSession | null>(null);
  useEffect(() => {
    let current = true;
    core.invoke("cmd_desktop_session").then(
      (answer) => {
        if (current) setSession(answer);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [core]);
  return [session, setSession];
}

function GnomeOffer({ session, onChange }: { session: DesktopSession; onChange: (session: DesktopSession) => void }) {
  const { t } = useI18n();
  const core = useCore();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const change = (command: "cmd_add_gnome_shortcuts" | "cmd_remove_gnome_shortcuts") => {
    setBusy(true);
    setError("");
    core.invoke(command).then(
      (answer) => {
        setBusy(false);
        onChange(answer);
      },
      (failure: unknown) => {
        setBusy(false);
        setError(String(failure));
      },
    );
  };
  return (
    <div class="session-offer">
      <p>{t("shortcuts.gnome.desc", "GNOME can run Quorlet's actions from its own keyboard shortcuts, with the keys set above.")}</p>
      {session.gnomeShortcutsAdded && <Status tone="success">{t("shortcuts.gnome.added", "Quorlet's shortcuts are in GNOME's keyboard settings.")}</Status>}
      <div class="session-actions">
        {session.gnomeShortcutsAdded ? (
          <>
            <Button disabled={busy} onClick={() => change("cmd_add_gnome_shortcuts")}>
              {t("shortcuts.gnome.update", "Update GNOME shortcuts")}
            </Button>
            <Button variant="danger" disabled={busy} onClick={() => change("cmd_remove_gnome_shortcuts")}>
              {t("shortcuts.gnome.remove", "Remove GNOME shortcuts")}
            </Button>
          </>
        ) : (
          <Button variant="primary" disabled={busy} onClick={() => change("cmd_add_gnome_shortcuts")}>
            {t("shortcuts.gnome.add", "Add GNOME shortcuts")}
          </Button>
        )}
      </div>
      {error && <Status tone="danger">{error}</Status>}
    </div>
  );
}

// How the hotkeys reach Quorlet where the desktop, not Quorlet, watches the keys.
function WaylandSession({ session, onChange }: { session: DesktopSession; onChange: (session: DesktopSession) => void }) {
  const { t } = useI18n();
  const titles = HOTKEY_ROWS.map((row) => t(row.titleKey, row.title));
  return (
    <Section title={t("shortcuts.session.title", "In this Wayland session")}>
      <div class="session-box" data-hotkeys={session.hotkeys}>
        {session.hotkeys === "portal" && (
          <>
            <p>{t("shortcuts.portal.desc", "Your desktop watches the shortcuts for Quorlet. These are the keys it assigned:")}</p>
            <dl class="session-list">
              {ACTION_NAMES.map((name, index) => {
                const assigned = session.triggers.find((trigger) => trigger.action === name);
                return (
                  <div key={name}>
                    <dt>{titles[index]}</dt>
                    <dd>{assigned ? <kbd class="key-cap">{assigned.trigger}</kbd> : t("shortcuts.portal.unassigned", "Not assigned yet")}</dd>
                  </div>
                );
              })}
            </dl>
          </>
        )}
        {session.hotkeys === "gnome" && <GnomeOffer session={session} onChange={onChange} />}
        {(session.hotkeys === "gnome" || session.hotkeys === "bindings") && (
          <>
            <p>
              {session.hotkeys === "gnome"
                ? t("shortcuts.bindings.other", "Or bind these commands to keys yourself:")
                : t("shortcuts.bindings.desc", "Bind these commands to keys in your desktop's own settings:")}
            </p>
            <dl class="session-list">
              {ACTION_NAMES.map((name, index) => (
                <div key={name}>
                  <dt>{titles[index]}</dt>
                  <dd>
                    <code>quorlet --action {name}</code>
                  </dd>
                </div>
              ))}
            </dl>
          </>
        )}
        {!session.holdWorks && (
          <Status tone="info">
            {t(
              "shortcuts.hold_toggles",
              "Hold to speak works as a toggle here: press once to start, again to stop. Your desktop does not tell Quorlet when a key is let go.",
            )}
          </Status>
        )}
        {!session.automaticPaste && (
          <Status tone="warning">{t("shortcuts.paste_manual", "Quorlet cannot press keys in this session: the text is copied, press Ctrl+V to paste it.")}</Status>
        )}
      </div>
    </Section>
  );
}

export function ShortcutsPage() {
  const { t } = useI18n();
  const store = useStore();
  const settings = useSettings();
  const [session, setSession] = useDesktopSession();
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
        {session?.session === "wayland" && <WaylandSession session={session} onChange={setSession} />}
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
