import { describe, expect, it } from "vitest";

import type { Core } from "../src/shared/core";
import { NO_PROGRESS } from "../src/shared/format";
import { applyProgressEvent, installUpdate, REMINDER_MS, reminderActive, remindLater, type ProgressStep } from "../src/shared/updates";

class MemoryStorage {
  private items = new Map<string, string>();
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}

const storage = () => new MemoryStorage() as unknown as Storage;
const NOW = 1_700_000_000_000;

describe("update reminder", () => {
  it("suppresses that version for 24 hours and no other", () => {
    const store = storage();
    remindLater(store, "1.2.3", NOW);
    expect(store.getItem("quorlet:update-reminder:1.2.3")).toBe(String(NOW + REMINDER_MS));
    expect(reminderActive(store, "1.2.3", NOW + REMINDER_MS - 1)).toBe(true);
    expect(reminderActive(store, "1.2.3", NOW + REMINDER_MS)).toBe(false);
    expect(reminderActive(store, "1.2.4", NOW)).toBe(false);
  });

  it.each(["soon", "", "Infinity"])("is not active for a stored %j", (value) => {
    const store = storage();
    store.setItem("quorlet:update-reminder:2.0.0", value);
    expect(reminderActive(store, "2.0.0", NOW)).toBe(false);
  });
});

describe("progress events", () => {
  it("count the bytes of a download from start to finish", () => {
    const events = [
      { event: "Started", data: { contentLength: 10485760 } },
      { event: "Progress", data: { chunkLength: 4194304 } },
      { event: "Progress", data: { chunkLength: 1048576 } },
      { event: "Finished" },
    ];
    const steps: ProgressStep[] = [];
    let progress = { received: 123, total: null as number | null };
    for (const event of events) {
      const step = applyProgressEvent(progress, event);
      steps.push(step);
      progress = step.progress;
    }
    expect(steps.map((s) => [s.progress.received, s.progress.total, s.finished])).toEqual([
      [0, 10485760, false],
      [4194304, 10485760, false],
      [5242880, 10485760, false],
      [5242880, 10485760, true],
    ]);
  });

  it("leave the total unknown when the start names none", () => {
    expect(applyProgressEvent(NO_PROGRESS, { event: "Started", data: {} }).progress.total).toBeNull();
  });

  it("ignore anything else", () => {
    expect(applyProgressEvent(NO_PROGRESS, { event: "Bogus" })).toEqual({ progress: NO_PROGRESS, finished: false });
  });
});

describe("install", () => {
  function fakeCore(result: Promise<unknown>) {
    const listeners = new Map<string, (payload: unknown) => void>();
    const core = {
      invoke: (cmd: string) => {
        expect(cmd).toBe("cmd_update_install");
        listeners.get("update-progress")?.({ event: "Started", data: { contentLength: 100 } });
        listeners.get("update-progress")?.({ event: "Progress", data: { chunkLength: 40 } });
        return result;
      },
      listen: (event: string, callback: (payload: unknown) => void) => {
        listeners.set(event, callback);
        return () => listeners.delete(event);
      },
    } as unknown as Core;
    return { core, listeners };
  }

  it("reports progress and stops listening when done", async () => {
    const { core, listeners } = fakeCore(Promise.resolve(null));
    const received: number[] = [];
    await installUpdate(core, (step) => received.push(step.progress.received));
    expect(received).toEqual([0, 40]);
    expect(listeners.size).toBe(0);
  });

  it("stops listening after a failure too", async () => {
    const { core, listeners } = fakeCore(Promise.reject("Error: signature mismatch"));
    await expect(installUpdate(core, () => {})).rejects.toBe("Error: signature mismatch");
    expect(listeners.size).toBe(0);
  });
});
