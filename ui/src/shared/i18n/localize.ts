// Looking a text key up: override table, the language's table, English, the call-site
// text, the key; then the words naming a desktop platform follow the one we run on.

import type { LanguageCode } from "./languages";
import { OVERRIDES } from "./overrides";

export type MessageTable = Readonly<Record<string, string>>;

export interface Platform {
  os: string;
  name: string;
}

export function lookup(
  key: string,
  fallback: string,
  language: LanguageCode,
  tables: { english: MessageTable; current: MessageTable | undefined },
): string {
  const override = OVERRIDES[key];
  if (override) {
    const own = (override as unknown as Record<string, string | undefined>)[language];
    return own || override.en || fallback || key;
  }
  return tables.current?.[key] || tables.english[key] || fallback || key;
}

// Scripts written without spaces between words: a Latin word next to them still stands alone.
const UNSPACED = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}\p{Script=Thai}]/u;
const WORD_CHAR = /[\p{L}\p{N}_]/u;

function isWordChar(ch: string | undefined): boolean {
  return ch !== undefined && WORD_CHAR.test(ch) && !UNSPACED.test(ch);
}

function charBefore(text: string, index: number): string | undefined {
  if (index === 0) return undefined;
  const unit = text.charCodeAt(index - 1);
  const pair = unit >= 0xdc00 && unit <= 0xdfff && index >= 2;
  return text.slice(pair ? index - 2 : index - 1, index);
}

function charAt(text: string, index: number): string | undefined {
  const point = text.codePointAt(index);
  return point === undefined ? undefined : String.fromCodePoint(point);
}

function replaceWord(text: string, word: string, replacement: string): string {
  let out = "";
  let from = 0;
  for (let at = text.indexOf(word); at !== -1; at = text.indexOf(word, at + word.length)) {
    if (isWordChar(charBefore(text, at)) || isWordChar(charAt(text, at + word.length))) continue;
    out += text.slice(from, at) + replacement;
    from = at + word.length;
  }
  return out + text.slice(from);
}

export function adaptPlatformWords(text: string, platform: Platform): string {
  const own = platform.os === "macos" ? ["macOS", "Mac"] : platform.os === "windows" ? ["Windows"] : [];
  let adapted = text;
  for (const word of ["Windows", "macOS", "Mac"]) {
    if (!own.includes(word)) adapted = replaceWord(adapted, word, platform.name);
  }
  if (platform.os !== "macos") {
    adapted = adapted.split("⌘").join("Ctrl");
    adapted = replaceWord(adapted, "DMG", "installer");
  }
  return adapted;
}
