// The core's updater as the pages use it: a check, and an install whose download
// progress arrives as events.

import type { Core } from "./core";
import { NO_PROGRESS, type DownloadProgress } from "./format";

export interface Update {
  version: string;
  body: string | null;
}

export type ProgressEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export const PROGRESS_EVENT = "update-progress";

export async function checkForUpdate(core: Core): Promise<Update | null> {
  const answer = await core.invoke("cmd_update_check");
  if (!answer || typeof answer.version !== "string") return null;
  return { version: answer.version, body: typeof answer.body === "string" ? answer.body : null };
}

export interface ProgressStep {
  progress: DownloadProgress;
  finished: boolean;
}

export function applyProgressEvent(progress: DownloadProgress, payload: unknown): ProgressStep {
  const message = payload as ProgressEvent | null;
  switch (message?.event) {
    case "Started": {
      const length = message.data?.contentLength;
      return { progress: { received: 0, total: typeof length === "number" ? length : null }, finished: false };
    }
    case "Progress": {
      const chunk = Number(message.data?.chunkLength) || 0;
      return { progress: { ...progress, received: progress.received + chunk }, finished: false };
    }
    case "Finished":
      return { progress, finished: true };
    default:
      return { progress, finished: false };
  }
}

// Downloads and installs, telling onStep about every progress event.
export async function installUpdate(core: Core, onStep: (step: ProgressStep) => void): Promise<void> {
  let progress = NO_PROGRESS;
  const unlisten = core.listen(PROGRESS_EVENT, (payload) => {
    const step = applyProgressEvent(progress, payload);
    progress = step.progress;
    onStep(step);
  });
  try {
    await core.invoke("cmd_update_install");
  } finally {
    unlisten();
  }
}

export const REMINDER_PREFIX = "quorlet:update-reminder:";
export const REMINDER_MS = 86_400_000;

export function remindLater(storage: Storage, version: string, nowMs: number): void {
  try {
    storage.setItem(REMINDER_PREFIX + version, String(nowMs + REMINDER_MS));
  } catch {
    // Without storage the prompt simply comes back next time.
  }
}

export function reminderActive(storage: Storage, version: string, nowMs: number): boolean {
  let stored: string | null = null;
  try {
    stored = storage.getItem(REMINDER_PREFIX + version);
  } catch {
    return false;
  }
  const until = Number(stored);
  return stored !== null && Number.isFinite(until) && until > nowMs;
}
