// Offers a newer version once per window, unless the user asked to be reminded later.

import { useEffect, useState } from "preact/hooks";
import { Download } from "lucide-preact";

import { useCore } from "../shared/core";
import { errorText, NO_PROGRESS, progressFraction, progressText, type DownloadProgress } from "../shared/format";
import { Button } from "../shared/ui/controls";
import { Dialog } from "../shared/ui/Dialog";
import { checkForUpdate, installUpdate, reminderActive, remindLater, type Update } from "../shared/updates";

export const PROMPT_DELAY_MS = 3000;

type Phase = "offer" | "installing" | "installed";

export function UpdatePrompt() {
  const core = useCore();
  const [update, setUpdate] = useState<Update | null>(null);
  const [phase, setPhase] = useState<Phase>("offer");
  const [text, setText] = useState("");
  const [progress, setProgress] = useState<DownloadProgress>(NO_PROGRESS);
  const [downloading, setDownloading] = useState(false);

  useEffect(() => {
    let alive = true;
    const timer = setTimeout(() => {
      checkForUpdate(core).then(
        (found) => {
          if (!alive || !found || reminderActive(localStorage, found.version, Date.now())) return;
          setText(found.body?.trim() || `Quorlet ${found.version} is ready to install.`);
          setUpdate(found);
        },
        () => {},
      );
    }, PROMPT_DELAY_MS);
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, [core]);

  if (!update) return null;
  const close = () => setUpdate(null);
  const later = () => {
    remindLater(localStorage, update.version, Date.now());
    close();
  };
  const install = () => {
    setPhase("installing");
    setDownloading(true);
    setText(`Downloading Quorlet ${update.version}...`);
    setProgress(NO_PROGRESS);
    installUpdate(core, (step) => {
      setProgress(step.progress);
      if (step.finished) {
        setDownloading(false);
        setText("Installing update...");
      }
    }).then(
      () => {
        setPhase("installed");
        setText("Update installed. Close and reopen Quorlet to finish.");
      },
      (error) => {
        setPhase("offer");
        setText(errorText(error, "Update install failed. Try again from Settings."));
      },
    );
  };
  const installing = phase === "installing";
  return (
    <Dialog labelledBy="update-title" onClose={installing ? undefined : close} class="update-dialog">
      <div class="dialog-icon" aria-hidden="true">
        <Download size={22} />
      </div>
      <h2 id="update-title">{`Quorlet ${update.version} is available`}</h2>
      <p class="dialog-text" aria-live="polite">
        {text}
      </p>
      {installing && (
        <div class="progress">
          <div class="progress-text">{downloading ? progressText(progress) : text}</div>
          <div class="progress-track" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(progressFraction(progress) * 100)}>
            <div class="progress-bar" style={{ width: `${progressFraction(progress) * 100}%` }} />
          </div>
        </div>
      )}
      <div class="dialog-buttons">
        {phase === "installed" ? (
          <Button variant="primary" onClick={close}>
            Close
          </Button>
        ) : (
          <>
            <Button onClick={later} disabled={installing}>
              Later
            </Button>
            <Button variant="primary" icon={Download} onClick={install} disabled={installing}>
              Install update
            </Button>
          </>
        )}
      </div>
    </Dialog>
  );
}
