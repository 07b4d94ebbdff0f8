import { afterEach, describe, expect, it, vi } from "vitest";

import { normalizeSettings, SETTINGS_DEFAULTS, providerConfig, SettingsStore, withProviderField, type Settings } from "../src/shared/settings";

describe("normalising loaded settings", () => {
  it.each<[string, Partial<Settings>, Partial<Settings>]>([
    ["professional style shows as formal", { polishStyle: "professional" }, { polishStyle: "formal" }],
    ["conversation style shows as concise", { polishStyle: "conversation" }, { polishStyle: "concise" }],
    ["unknown style stays", { polishStyle: "poetic" }, { polishStyle: "poetic" }],
    ["ollama provider shows as cloud", { polishProvider: "ollama" }, { polishProvider: "cloud" }],
    ["transcription mode is always cloud", { transcriptionMode: "local" }, { transcriptionMode: "cloud" }],
    ["a single member overlays the defaults", { autoPaste: false }, { ...SETTINGS_DEFAULTS, autoPaste: false }],
  ])("%s", (_name, loaded, expected) => {
    expect(normalizeSettings(loaded)).toMatchObject(expected);
  });

  it("keeps the members only the core knows", () => {
    expect(normalizeSettings({ whisperModel: "tiny", whisperModelDownloaded: false })).toMatchObject({ whisperModel: "tiny", whisperModelDownloaded: false });
  });

  it("takes the page defaults for something that is not a record", () => {
    expect(normalizeSettings(null)).toEqual(SETTINGS_DEFAULTS);
  });
});

describe("provider fields", () => {
  it("adds a typed letter to the shown default model and keeps the other entries", () => {
    const settings = { ...SETTINGS_DEFAULTS, polishConfig: { groq: { apiKey: "k" } } };
    const config = withProviderField(settings, "openai", "model", "gpt-4o-mini" + "x");
    expect(config).toEqual({ groq: { apiKey: "k" }, openai: { model: "gpt-4o-minix" } });
  });

  it.each([null, "text", [], { openai: "text" }])("reads %j as no entry", (polishConfig) => {
    expect(providerConfig({ ...SETTINGS_DEFAULTS, polishConfig }, "openai")).toEqual({});
  });
});

class FakeCore {
  saved: unknown[] = [];
  loadAnswer: () => Promise<unknown> = () => Promise.resolve({ interfaceLanguage: "de", polishStyle: "professional" });
  saveAnswer: () => Promise<unknown> = () => Promise.resolve(null);
  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    if (cmd === "load_settings") return this.loadAnswer() as Promise<T>;
    expect(cmd).toBe("save_settings");
    this.saved.push(structuredClone(args));
    return this.saveAnswer() as Promise<T>;
  }
}

describe("settings store", () => {
  afterEach(() => vi.restoreAllMocks());

  it("loads the normalised record and saves the whole record on each change", async () => {
    const core = new FakeCore();
    const store = new SettingsStore(core);
    const seen: boolean[] = [];
    store.subscribe(() => seen.push(store.settings.autoPaste));
    await store.load();
    expect(store.loaded).toBe(true);
    await store.update("autoPaste", false);
    expect(seen).toEqual([true, false]);
    expect(core.saved).toEqual([{ settings: { ...SETTINGS_DEFAULTS, interfaceLanguage: "de", polishStyle: "formal", autoPaste: false } }]);
  });

  it("keeps the page defaults when loading fails, and still counts as loaded", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const core = new FakeCore();
    core.loadAnswer = () => Promise.reject("no data directory");
    const store = new SettingsStore(core);
    await store.load();
    expect(store.loaded).toBe(true);
    expect(store.settings).toEqual(SETTINGS_DEFAULTS);
    expect(error).toHaveBeenCalledWith("load_settings failed, using defaults:", "no data directory");
  });

  it("keeps showing a change the core refused to store", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const core = new FakeCore();
    core.saveAnswer = () => Promise.reject("enable launch at login");
    const store = new SettingsStore(core);
    await store.update("launchAtLogin", true);
    expect(store.settings.launchAtLogin).toBe(true);
    expect(error).toHaveBeenCalledWith("save_settings failed:", "enable launch at login");
  });
});
