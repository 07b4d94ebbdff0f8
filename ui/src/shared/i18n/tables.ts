// English is always at hand as the fallback; every other table is fetched when its
// language is first chosen.

import english from "./locales/en.json";
import type { LanguageCode } from "./languages";
import type { MessageTable } from "./localize";

export const ENGLISH: MessageTable = english;

const loaders = import.meta.glob<MessageTable>(["./locales/*.json", "!./locales/en.json"], { import: "default" });
const loaded = new Map<LanguageCode, MessageTable>([["en", ENGLISH]]);

export function cachedTable(language: LanguageCode): MessageTable | undefined {
  return loaded.get(language);
}

export async function loadTable(language: LanguageCode): Promise<MessageTable | undefined> {
  const known = loaded.get(language);
  if (known) return known;
  const loader = loaders[`./locales/${language}.json`];
  if (!loader) return undefined;
  try {
    const table = await loader();
    loaded.set(language, table);
    return table;
  } catch (error) {
    console.error(`message table ${language} failed to load:`, error);
    return undefined;
  }
}
