import { describe, expect, it } from "vitest";

import { resolveLanguage, INTERFACE_LANGUAGES } from "../src/shared/i18n/languages";
import { adaptPlatformWords, lookup, type MessageTable, type Platform } from "../src/shared/i18n/localize";
import { OVERRIDES } from "../src/shared/i18n/overrides";

const files = import.meta.glob<MessageTable>("../src/shared/i18n/locales/*.json", { eager: true, import: "default" });
const tables: Record<string, MessageTable> = Object.fromEntries(
  Object.entries(files).map(([path, table]) => [path.replace(/^.*\/(.+)\.json$/, "$1"), table]),
);
const sources = import.meta.glob<string>("../src/**/*.{ts,tsx}", { eager: true, query: "?raw", import: "default" });
const english = tables.en;
const LINUX: Platform = { os: "linux", name: "Linux" };
const WINDOWS: Platform = { os: "windows", name: "Windows" };
const MACOS: Platform = { os: "macos", name: "macOS" };

// Every key literal in the page sources, such as "row.transcribe.desc".
function keysLookedUp(): Set<string> {
  const keys = new Set<string>();
  for (const source of Object.values(sources)) {
    for (const match of source.matchAll(/"((?:account|ask|button|common|dashboard|level|note|overlay|row|section|settings|shortcuts|sidebar|snippet|translate)\.[a-z_.]+)"/g)) {
      keys.add(match[1]);
    }
  }
  return keys;
}

const placeholders = (text: string) => [...text.matchAll(/\{[^}]*\}/g)].map((m) => m[0]).sort();

describe("message tables", () => {
  it("exist for exactly the 14 interface languages", () => {
    expect(Object.keys(tables).sort()).toEqual(INTERFACE_LANGUAGES.map((l) => l.code).sort());
  });

  it.each(Object.keys(tables).filter((code) => code !== "en"))("%s has every key English has, and no other", (code) => {
    expect(Object.keys(tables[code]).sort()).toEqual(Object.keys(english).sort());
  });

  it.each(Object.keys(tables).filter((code) => code !== "en"))("%s keeps the placeholders and leaves no text empty", (code) => {
    for (const [key, text] of Object.entries(english)) {
      const own = tables[code][key];
      expect(own.trim(), key).not.toBe("");
      expect(placeholders(own), key).toEqual(placeholders(text));
    }
  });

  it("hold every key the pages look up, except common.saved which no table has", () => {
    const used = keysLookedUp();
    expect(used.has("common.saved")).toBe(true);
    used.delete("common.saved");
    expect([...used].filter((key) => !(key in english))).toEqual([]);
    expect(Object.values(tables).some((table) => "common.saved" in table)).toBe(false);
  });

  it("give the overridden keys too, so every language has every key", () => {
    for (const key of Object.keys(OVERRIDES)) expect(english[key], key).toBeTruthy();
  });
});

describe("resolving the interface language", () => {
  it.each([
    ["de", "de"],
    ["zh-Hant", "zh-Hant"],
    ["fr-CA", "fr"],
    ["pt-BR", "pt"],
    ["zh", "en"],
    ["zh-TW", "en"],
    ["zh-CN", "en"],
    ["", "en"],
    ["xx", "en"],
  ])("%s → %s", (setting, language) => {
    expect(resolveLanguage(setting)).toBe(language);
  });
});

describe("looking a key up", () => {
  const thai = { ...tables.th };
  delete (thai as Record<string, string>)["row.provider"];
  it.each<[string, string, string, MessageTable | undefined, string]>([
    ["own table", "de", "sidebar.notes", tables.de, "Notizen"],
    ["override in English for German", "de", "settings.general.subtitle", tables.de, "App behavior and preferences for Windows."],
    ["override in traditional Chinese", "zh-Hant", "row.launch_at_login.desc", tables["zh-Hant"], "Windows 開機時自動啟動 Quorlet"],
    ["override in simplified Chinese", "zh-Hans", "row.enable_cleanup.desc.on", tables["zh-Hans"], "基于规则的清理会在 AI 润色之前运行。"],
    ["English when the language's table lacks the key", "th", "row.provider", thai, "Provider"],
    ["English while the language's table is not loaded", "ja", "sidebar.history", undefined, "History"],
    ["call-site text for a key in no table", "de", "common.saved", tables.de, "Saved"],
  ])("%s", (_name, language, key, current, shown) => {
    expect(lookup(key, key === "common.saved" ? "Saved" : "", language as never, { english, current })).toBe(shown);
  });

  it("falls back to the key itself without any text", () => {
    expect(lookup("no.such.key", "", "en", { english, current: english })).toBe("no.such.key");
  });
});

describe("platform words", () => {
  it.each<[string, Platform, string, string]>([
    ["Windows on Linux", LINUX, "Start Quorlet when Windows boots up", "Start Quorlet when Linux boots up"],
    ["macOS and Mac", LINUX, "Runs on macOS and any Mac.", "Runs on Linux and any Linux."],
    ["longer words stay", LINUX, "Macintosh, iMac, MacBook and Windows10", "Macintosh, iMac, MacBook and Windows10"],
    ["command key", LINUX, "Press ⌘+V", "Press Ctrl+V"],
    ["disk image", LINUX, "Open the DMG file, not DMGs", "Open the installer file, not DMGs"],
    ["next to CJK text", LINUX, "Windows版のアプリ", "Linux版のアプリ"],
    ["next to accented letters", LINUX, "éWindows", "éWindows"],
    ["Windows stays on Windows", WINDOWS, "Windows and Mac", "Windows and Windows"],
    ["Mac words stay on macOS", MACOS, "Windows, Mac and ⌘ in a DMG", "macOS, Mac and ⌘ in a DMG"],
  ])("%s", (_name, platform, text, adapted) => {
    expect(adaptPlatformWords(text, platform)).toBe(adapted);
  });

  it("applies to every language's texts", () => {
    for (const code of ["de", "ja", "ru", "zh-Hans"]) {
      const text = lookup("row.launch_at_login.desc", "", code as never, { english, current: tables[code] });
      expect(adaptPlatformWords(text, LINUX)).not.toMatch(/Windows/);
    }
  });
});
