// The languages and polish providers the settings pages offer, from the same rule files
// the core embeds.

import languageFile from "../../../rules/languages.json";
import providerFile from "../../../rules/providers.json";

export interface Language {
  name: string;
  code: string;
  nativeName: string;
}

export const LANGUAGES: readonly Language[] = languageFile.languages;
const CLOUD_FALLBACK_FREE: ReadonlySet<string> = new Set(languageFile.qwenSupportedCodes);

function label(language: Language): string {
  return language.nativeName && language.nativeName !== language.name ? `${language.name} (${language.nativeName})` : language.name;
}

export function inputLanguageLabel(language: Language): string {
  return CLOUD_FALLBACK_FREE.has(language.code) ? label(language) : `${label(language)} · Cloud fallback`;
}

export const outputLanguageLabel = label;

export interface Provider {
  id: string;
  name: string;
  endpoint: string;
  model: string;
}

// The page's own display names; endpoints and models are the rule file's.
const PROVIDER_NAMES: Readonly<Record<string, string>> = {
  cloud: "Quorlet Cloud",
  groq: "Groq",
  openai: "OpenAI",
  openrouter: "OpenRouter",
  cerebras: "Cerebras",
  custom: "Custom",
};

export const PROVIDERS: readonly Provider[] = providerFile.polishProviders.map((entry) => ({
  id: entry.id,
  name: PROVIDER_NAMES[entry.id] ?? entry.displayName,
  endpoint: entry.endpoint,
  model: entry.model,
}));
