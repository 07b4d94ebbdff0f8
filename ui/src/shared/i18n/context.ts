import { createContext } from "preact";
import { useContext } from "preact/hooks";

import type { LanguageCode } from "./languages";
import { adaptPlatformWords, lookup, type MessageTable, type Platform } from "./localize";
import { ENGLISH } from "./tables";

export interface I18n {
  language: LanguageCode;
  // Looks a key up, with the English text written at the call site as the last resort.
  t(key: string, fallback: string): string;
  // A text that has no key: only its platform words change.
  w(text: string): string;
  formatNumber(value: number): string;
}

export function makeI18n(language: LanguageCode, current: MessageTable | undefined, platform: Platform): I18n {
  const tables = { english: ENGLISH, current };
  const numbers = new Intl.NumberFormat(language);
  return {
    language,
    t: (key, fallback) => adaptPlatformWords(lookup(key, fallback, language, tables), platform),
    w: (text) => adaptPlatformWords(text, platform),
    formatNumber: (value) => numbers.format(value),
  };
}

export const I18nContext = createContext<I18n>(makeI18n("en", ENGLISH, { os: "linux", name: "Linux" }));

export function useI18n(): I18n {
  return useContext(I18nContext);
}
