export const INTERFACE_LANGUAGES = [
  { code: "en", name: "English" },
  { code: "zh-Hans", name: "简体中文" },
  { code: "zh-Hant", name: "繁體中文" },
  { code: "ja", name: "日本語" },
  { code: "ko", name: "한국어" },
  { code: "de", name: "Deutsch" },
  { code: "fr", name: "Français" },
  { code: "es", name: "Español" },
  { code: "it", name: "Italiano" },
  { code: "pt", name: "Português" },
  { code: "ru", name: "Русский" },
  { code: "id", name: "Bahasa Indonesia" },
  { code: "th", name: "ภาษาไทย" },
  { code: "vi", name: "Tiếng Việt" },
] as const;

export type LanguageCode = (typeof INTERFACE_LANGUAGES)[number]["code"];

const CODES: readonly string[] = INTERFACE_LANGUAGES.map((language) => language.code);

export function resolveLanguage(setting: string): LanguageCode {
  if (CODES.includes(setting)) return setting as LanguageCode;
  const prefix = setting.slice(0, 2);
  if (CODES.includes(prefix)) return prefix as LanguageCode;
  return "en";
}
