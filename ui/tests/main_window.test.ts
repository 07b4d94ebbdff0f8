// @vitest-environment jsdom
import { h, render } from "preact";
import { act } from "preact/test-utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { App } from "../src/main/App";
import type { Core } from "../src/shared/core";
import { PageRoot } from "../src/shared/page";
import { SETTINGS_DEFAULTS, SettingsStore, type Settings } from "../src/shared/settings";

// Answers the settings commands from a record and the rest with nothing.
class FakeCore implements Core {
  settings: Settings;
  saves: Settings[] = [];
  constructor(settings: Partial<Settings>) {
    this.settings = { ...SETTINGS_DEFAULTS, ...settings };
  }
  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    if (cmd === "load_settings") return Promise.resolve(structuredClone(this.settings) as T);
    if (cmd === "save_settings") {
      this.settings = structuredClone(args!.settings as Settings);
      this.saves.push(this.settings);
      return Promise.resolve(null as T);
    }
    if (cmd === "cmd_usage_state") return Promise.resolve({ isSignedIn: false, email: null, totalTranscriptions: 12345, totalTranslations: 2, totalDurationMs: 61500 } as T);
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

async function open(settings: Partial<Settings>): Promise<FakeCore> {
  const core = new FakeCore(settings);
  const store = new SettingsStore(core);
  await act(async () => {
    render(h(PageRoot, { core, store, platform: { os: "linux", name: "Linux" }, children: h(App, {}) }), root);
    await store.load();
  });
  await settle();
  return core;
}

async function settle() {
  for (let i = 0; i < 5; i++) await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

const lastSave = (core: FakeCore) => core.saves[core.saves.length - 1];
const text = () => root.textContent ?? "";
const button = (label: string) => [...root.querySelectorAll("button")].find((b) => b.textContent?.trim() === label || b.getAttribute("aria-label") === label)!;
const press = (init: KeyboardEventInit, target: EventTarget = document.activeElement ?? document.body) =>
  act(() => {
    target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
  });

beforeEach(() => {
  vi.useRealTimers();
});

afterEach(() => {
  render(null, root);
});

describe("onboarding", () => {
  it("cannot be dismissed with Escape and ends only with its last button", async () => {
    const core = await open({ hasCompletedOnboarding: false });
    const dialog = root.querySelector("dialog")!;
    expect(text()).toContain("Welcome to Quorlet");
    expect(text()).toContain("Cloud transcription on Linux");
    await press({ key: "Escape" }, dialog);
    expect(root.querySelector("dialog")).not.toBeNull();
    for (const label of ["Get Started", "Continue", "Continue", "Continue"]) {
      await act(() => button(label).click());
    }
    expect(text()).toContain("Press Ctrl+Shift+Space to start recording");
    expect([...root.querySelectorAll(".step-circle")].map((c) => c.textContent)).toEqual(["OK", "OK", "OK", "OK", "5"]);
    await act(() => button("Start Using Quorlet").click());
    await settle();
    expect(root.querySelector("dialog")).toBeNull();
    expect(lastSave(core).hasCompletedOnboarding).toBe(true);
  });

  it("is not shown once completed", async () => {
    await open({ hasCompletedOnboarding: true });
    expect(root.querySelector("dialog")).toBeNull();
    expect(text()).toContain("12,345");
    expect(text()).toContain("62s");
  });
});

describe("shortcuts page", () => {
  it("records a hotkey, ignoring modifiers alone and unknown keys", async () => {
    const core = await open({ hasCompletedOnboarding: true });
    await act(() => button("Hotkeys").click());
    const transcribe = button("Transcribe");
    await act(() => transcribe.click());
    expect(transcribe.textContent).toBe("Press keys…");
    await press({ key: "Shift", code: "ShiftLeft", shiftKey: true });
    await press({ key: "5", code: "Numpad5" });
    expect(core.saves).toEqual([]);
    await press({ key: "7", code: "Digit7", ctrlKey: true, altKey: true });
    await settle();
    expect(lastSave(core).transcribeHotkey).toEqual({ keyCode: 0, modifiers: 0, ctrl: true, alt: true, shift: false, key: "Num7" });
    expect([...transcribe.querySelectorAll("kbd")].map((k) => k.textContent)).toEqual(["Ctrl", "Alt", "7"]);
  });

  it("cancels recording on a second click", async () => {
    const core = await open({ hasCompletedOnboarding: true });
    await act(() => button("Hotkeys").click());
    const notes = root.querySelector<HTMLButtonElement>('.hotkey-button[aria-label="Notes"]')!;
    await act(() => notes.click());
    await act(() => notes.click());
    await press({ key: "a", code: "KeyA" });
    expect(core.saves).toEqual([]);
    expect(notes.textContent).toBe("F7");
  });
});

describe("interface language", () => {
  it("switches the window at once, keeping overridden texts in English", async () => {
    await open({ hasCompletedOnboarding: true });
    await act(() => button("General").click());
    const select = root.querySelector<HTMLSelectElement>("select")!;
    await act(() => {
      select.value = "de";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await vi.waitFor(() => expect(text()).toContain("Notizen"));
    expect(text()).toContain("Allgemein");
    expect(text()).toContain("App behavior and preferences for Linux.");
    await vi.waitFor(() => expect(document.documentElement.lang).toBe("de"));
  });
});
