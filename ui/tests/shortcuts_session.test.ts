// @vitest-environment jsdom
// The Shortcuts page's word on the session where the desktop's shortcut portal watches the keys:
// the triggers it assigned, which only a portal can give, so the page gets them from a fake core.
import { h, render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, describe, expect, it } from "vitest";

import { ShortcutsPage } from "../src/main/pages/Shortcuts";
import type { Core } from "../src/shared/core";
import { PageRoot } from "../src/shared/page";
import type { DesktopSession } from "../src/shared/session";
import { SETTINGS_DEFAULTS, SettingsStore } from "../src/shared/settings";

const PORTAL: DesktopSession = {
  session: "wayland",
  desktop: "KDE",
  hotkeys: "portal",
  automaticPaste: true,
  holdWorks: true,
  gnomeOffer: false,
  gnomeShortcutsAdded: false,
  triggers: [
    { action: "transcribe", trigger: "Meta+Shift+Space" },
    { action: "hold", trigger: "F6" },
  ],
};

class FakeCore implements Core {
  constructor(private readonly session: DesktopSession | null) {}
  invoke<T>(cmd: string, _args?: Record<string, unknown>): Promise<T> {
    if (cmd === "load_settings") return Promise.resolve(structuredClone(SETTINGS_DEFAULTS) as T);
    if (cmd === "cmd_desktop_session") return this.session ? Promise.resolve(this.session as T) : Promise.reject("no session");
    return Promise.resolve(null as T);
  }
  listen() {
    return () => {};
  }
  emit() {}
  hideWindow() {
    return Promise.resolve();
  }
  openUrl() {
    return Promise.resolve();
  }
}

const root = document.createElement("div");
document.body.appendChild(root);
afterEach(() => render(null, root));

async function show(session: DesktopSession | null) {
  const core = new FakeCore(session);
  const store = new SettingsStore(core);
  await act(async () => {
    render(h(PageRoot, { core, store, platform: { os: "linux", name: "Linux" }, children: h(ShortcutsPage, {}) }), root);
    await store.load();
  });
  for (let i = 0; i < 5; i++) await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

describe("Shortcuts page in a portal session", () => {
  it("shows the triggers the desktop assigned, and which it did not", async () => {
    await show(PORTAL);
    const box = root.querySelector(".session-box")!;
    expect(box.getAttribute("data-hotkeys")).toBe("portal");
    const rows = [...box.querySelectorAll(".session-list > div")].map((row) => row.textContent);
    expect(rows).toEqual([
      "TranscribeMeta+Shift+Space",
      "TranslateNot assigned yet",
      "Hold to speakF6",
      "NotesNot assigned yet",
      "Ask QuorletNot assigned yet",
    ]);
    expect(box.textContent).not.toContain("toggle");
    expect(box.textContent).not.toContain("Ctrl+V");
    expect(box.querySelectorAll("button")).toHaveLength(0);
  });

  it("says nothing of a session the core cannot describe", async () => {
    await show(null);
    expect(root.querySelector(".session-box")).toBeNull();
    expect(root.textContent).toContain("How it works");
  });
});
