import { useEffect, useRef, useState } from "preact/hooks";
import { CircleCheck, ClipboardPaste, Download, Globe, History, Info, Power, RefreshCw } from "lucide-preact";

import { useCore, type Core } from "../../shared/core";
import { errorText, NO_PROGRESS, progressText, type DownloadProgress } from "../../shared/format";
import { useI18n } from "../../shared/i18n/context";
import { INTERFACE_LANGUAGES } from "../../shared/i18n/languages";
import { useSettings, useStore } from "../../shared/page";
import { Button, KeyCaps, PageHeader, Row, Section, Select, Switch } from "../../shared/ui/controls";
import { HOTKEY_ROWS, hotkeyOf } from "../hotkeyRows";
import { checkForUpdate, installUpdate, type Update } from "../../shared/updates";

export const SILENT_CHECK_DELAY_MS = 1800;

type UpdateState = "idle" | "checking" | "available" | "current" | "installing" | "installed" | "error";

interface UpdateRowState {
  state: UpdateState;
  update: Update | null;
  status: string;
  progress: DownloadProgress;
  // The download is over and the package is being installed.
  downloaded: boolean;
}

function useUpdateRow(core: Core, w: (text: string) => string) {
  const [row, setRow] = useState<UpdateRowState>({
    state: "idle",
    update: null,
    status: w("Automatic updates are enabled for Windows."),
    progress: NO_PROGRESS,
    downloaded: false,
  });
  const current = useRef(row);
  current.current = row;
  const change = (patch: Partial<UpdateRowState>) => {
    current.current = { ...current.current, ...patch };
    setRow(current.current);
  };

  const check = async (silent: boolean): Promise<void> => {
    change({ state: "checking", progress: NO_PROGRESS, ...(silent ? {} : { status: "Checking for updates..." }) });
    try {
      const update = await checkForUpdate(core);
      if (update) {
        change({ state: "available", update, status: update.body?.trim() || `Version ${update.version} is ready to install.` });
      } else if (silent) {
        change({ state: "current" });
      } else {
        change({ state: "current", status: "Quorlet is up to date." });
      }
    } catch (error) {
      if (silent) change({ state: "idle" });
      else change({ state: "error", status: errorText(error, "Could not check for updates.") });
    }
  };

  const visibleCheck = () => {
    const { state } = current.current;
    if (state === "checking" || state === "installing") return;
    void check(false);
  };

  const install = async () => {
    const { state, update } = current.current;
    if (state === "installing" || !update) return;
    change({ state: "installing", status: `Downloading Quorlet ${update.version}...`, progress: NO_PROGRESS, downloaded: false });
    try {
      await installUpdate(core, ({ progress, finished }) => {
        change(finished ? { progress, downloaded: true, status: "Installing update..." } : { progress });
      });
      change({ state: "installed", status: "Update installed. Restart Quorlet if it did not reopen automatically." });
    } catch (error) {
      change({ state: "error", status: errorText(error, "Update install failed.") });
    }
  };

  useEffect(() => {
    const timer = setTimeout(() => void check(true), SILENT_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [core]);

  return { row, visibleCheck, install };
}

export function GeneralPage() {
  const core = useCore();
  const { t, w } = useI18n();
  const store = useStore();
  const settings = useSettings();
  const [version, setVersion] = useState("-");
  const { row, visibleCheck, install } = useUpdateRow(core, w);

  useEffect(() => {
    core.invoke("cmd_app_version").then(
      (answer) => {
        if (typeof answer === "string" && answer !== "") setVersion(answer);
      },
      () => {},
    );
  }, [core]);

  const busy = row.state === "checking" || row.state === "installing";
  const known = row.update !== null;
  const updateTitle = known ? `Quorlet ${row.update!.version} available` : w("Windows auto-update");
  const updateHint = row.state === "installing" && !row.downloaded ? progressText(row.progress) : row.status;
  const updateIcon = row.state === "current" || row.state === "installed" ? CircleCheck : RefreshCw;

  return (
    <div class="page">
      <PageHeader title={t("settings.general.title", "General")} subtitle={t("settings.general.subtitle", "App behavior and preferences for Windows.")} />
      <div class="page-body">
        <Section title={t("section.language", "Language")}>
          <Row icon={Globe} title={t("row.interface_language", "Interface language")} hint={t("row.interface_language.desc", "Language used for the Quorlet UI.")}>
            <Select
              label={t("row.interface_language", "Interface language")}
              value={settings.interfaceLanguage}
              options={INTERFACE_LANGUAGES.map(({ code, name }) => ({ value: code, label: name }))}
              onChange={(value) => void store.update("interfaceLanguage", value)}
            />
          </Row>
        </Section>
        <Section title={t("section.app_behavior", "App behavior")}>
          <Row icon={ClipboardPaste} title={t("row.auto_paste", "Auto-paste transcription")} hint={t("row.auto_paste.desc", "Insert transcribed text into the active app automatically")}>
            <Switch label={t("row.auto_paste", "Auto-paste transcription")} checked={settings.autoPaste} onChange={(on) => void store.update("autoPaste", on)} />
          </Row>
          <Row icon={Power} title={t("row.launch_at_login", "Launch at login")} hint={t("row.launch_at_login.desc", "Start Quorlet when Windows boots up")}>
            <Switch label={t("row.launch_at_login", "Launch at login")} checked={settings.launchAtLogin} onChange={(on) => void store.update("launchAtLogin", on)} />
          </Row>
          <Row
            icon={History}
            title={t("row.save_history", "Save history")}
            hint={t("row.save_history.desc", "Keep a list of every transcription, translation, and Ask Quorlet result. Turn off to stop recording new entries.")}
          >
            <Switch label={t("row.save_history", "Save history")} checked={settings.saveHistory} onChange={(on) => void store.update("saveHistory", on)} />
          </Row>
        </Section>
        <Section title={t("section.hotkeys", "Hotkeys")}>
          {HOTKEY_ROWS.slice(0, 2).map((row) => (
            <Row key={row.member} icon={row.icon} title={t(row.titleKey, row.title)} hint={t(row.hintKey, row.hint)}>
              <KeyCaps hotkey={hotkeyOf(settings, row)} />
            </Row>
          ))}
        </Section>
        <Section title={t("section.updates", "Updates")}>
          <Row icon={Info} title={t("row.current_version", "Current version")} hint={`Version ${version}`} />
          <Row icon={updateIcon} title={updateTitle} hint={<span aria-live="polite">{updateHint}</span>}>
            <div class="button-line">
              <Button size="small" onClick={visibleCheck} disabled={busy}>
                {row.state === "checking" ? "Checking" : "Check"}
              </Button>
              {known && row.state !== "installed" && (
                <Button size="small" variant="primary" icon={Download} onClick={() => void install()} disabled={busy}>
                  Install
                </Button>
              )}
            </div>
          </Row>
        </Section>
      </div>
    </div>
  );
}

