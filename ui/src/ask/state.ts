// What the Ask window shows, derived from the core's Ask result.

export interface AskResult {
  mode?: string;
  instruction?: string;
  selectedText?: string;
  answer?: string;
  usedWeb?: boolean;
  targetLanguage?: string;
  targetLanguageCode?: string;
  error?: string | null;
}

export interface TranslationLanguage {
  code: string;
  name: string;
  nativeName: string;
}

export interface AskView {
  translate: boolean;
  answer: string;
  loading: boolean;
  busy: boolean;
  actionsEnabled: boolean;
}

export function askView(result: AskResult | null, translating: boolean): AskView {
  const answer = (result?.answer ?? "").trim();
  const loading = result !== null && !result.error && answer === "";
  const busy = loading || translating;
  return {
    translate: result?.mode === "translate",
    answer,
    loading,
    busy,
    actionsEnabled: answer !== "" && !busy && !result?.error,
  };
}

export function languageLabel(language: TranslationLanguage): string {
  return language.nativeName && language.nativeName !== language.name ? `${language.name} - ${language.nativeName}` : language.name;
}

export function selectedLanguageCode(result: AskResult | null, languages: readonly TranslationLanguage[]): string {
  return result?.targetLanguageCode || languages[0]?.code || "en";
}

// The result shown at once while a translation into another language runs.
export function pendingTranslation(result: AskResult | null, code: string, languages: readonly TranslationLanguage[]): AskResult {
  const language = languages.find((entry) => entry.code === code);
  return { ...result, mode: "translate", targetLanguage: language?.name ?? code, targetLanguageCode: code, answer: "", error: null };
}

export function translationNoteTitle(result: AskResult | null): string {
  return result?.targetLanguage ? `Translation to ${result.targetLanguage}` : "Translation";
}

function isLanguage(value: unknown): value is TranslationLanguage {
  const entry = value as TranslationLanguage | null;
  return typeof entry?.code === "string" && typeof entry?.name === "string";
}

export function asLanguages(value: unknown): TranslationLanguage[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isLanguage).map((entry) => ({ ...entry, nativeName: typeof entry.nativeName === "string" ? entry.nativeName : "" }));
}
