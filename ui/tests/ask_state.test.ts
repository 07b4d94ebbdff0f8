import { describe, expect, it } from "vitest";

import { askView, asLanguages, languageLabel, pendingTranslation, selectedLanguageCode, translationNoteTitle, type AskResult } from "../src/ask/state";

const languages = asLanguages([
  { code: "fr", name: "French", nativeName: "Français" },
  { code: "en", name: "English", nativeName: "English" },
  { code: 7 },
]);

describe("Ask window state", () => {
  it.each<[string, AskResult | null, boolean, Partial<ReturnType<typeof askView>>]>([
    ["nothing yet", null, false, { loading: false, actionsEnabled: false }],
    ["an answer", { answer: "  Canberra \n" }, false, { answer: "Canberra", loading: false, actionsEnabled: true }],
    ["an empty answer is still loading", { answer: "  " }, false, { loading: true, busy: true, actionsEnabled: false }],
    ["an error disables the actions", { answer: "text", error: "Ask failed: timeout" }, false, { loading: false, actionsEnabled: false }],
    ["an error with no answer is not loading", { error: "Ask failed" }, false, { loading: false, busy: false }],
    ["translating disables the actions", { mode: "translate", answer: "Bonjour" }, true, { translate: true, busy: true, actionsEnabled: false }],
  ])("%s", (_name, result, translating, view) => {
    expect(askView(result, translating)).toMatchObject(view);
  });

  it("shows a chosen language at once with an empty answer", () => {
    const before: AskResult = { mode: "translate", selectedText: "Hello", answer: "Hallo", targetLanguage: "German", targetLanguageCode: "de", error: "old" };
    expect(pendingTranslation(before, "fr", languages)).toEqual({ ...before, targetLanguage: "French", targetLanguageCode: "fr", answer: "", error: null });
    expect(pendingTranslation(before, "xx", languages).targetLanguage).toBe("xx");
  });

  it.each<[AskResult | null, string]>([
    [{ targetLanguageCode: "de" }, "de"],
    [{ targetLanguageCode: "" }, "fr"],
    [null, "fr"],
  ])("selects the language of %o", (result, code) => {
    expect(selectedLanguageCode(result, languages)).toBe(code);
  });

  it("falls back to English without a language list", () => {
    expect(selectedLanguageCode(null, [])).toBe("en");
  });

  it("labels languages and titles saved translations", () => {
    expect(languages.map(languageLabel)).toEqual(["French - Français", "English"]);
    expect(translationNoteTitle({ targetLanguage: "French" })).toBe("Translation to French");
    expect(translationNoteTitle({ targetLanguage: "" })).toBe("Translation");
  });
});
