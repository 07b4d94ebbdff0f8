// Hotkey bindings as the settings hold them, how the pages show them and how the
// shortcut editor turns a key press into one.

export interface Hotkey {
  keyCode: number;
  modifiers: number;
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  key: string;
}

export function hotkeyParts(hotkey: Hotkey): string[] {
  const parts: string[] = [];
  if (hotkey.ctrl) parts.push("Ctrl");
  if (hotkey.alt) parts.push("Alt");
  if (hotkey.shift) parts.push("Shift");
  let key = hotkey.key;
  if (key.startsWith("Key")) key = key.slice(3);
  else if (key.startsWith("Num")) key = key.slice(3);
  if (key === "Return") key = "Enter";
  parts.push(key);
  return parts;
}

const NAMED_CODES: Readonly<Record<string, string>> = {
  Space: "Space",
  Backspace: "Backspace",
  Delete: "Delete",
  Enter: "Return",
  Escape: "Escape",
  Tab: "Tab",
  ArrowUp: "UpArrow",
  ArrowDown: "DownArrow",
  ArrowLeft: "LeftArrow",
  ArrowRight: "RightArrow",
  Minus: "Minus",
  Equal: "Equal",
  Comma: "Comma",
  Period: "Dot",
  Slash: "Slash",
  Semicolon: "SemiColon",
  Quote: "Quote",
  BracketLeft: "LeftBracket",
  BracketRight: "RightBracket",
  Backslash: "BackSlash",
};

const MODIFIER_KEYS: readonly string[] = ["Control", "Shift", "Alt", "AltGraph", "Meta"];

// The key name of a physical key code, or null for a key that cannot be bound.
export function keyNameForCode(code: string): string | null {
  if (/^Key[A-Z]$/.test(code) || /^F\d+$/.test(code)) return code;
  const digit = /^Digit(\d)$/.exec(code);
  if (digit) return `Num${digit[1]}`;
  return NAMED_CODES[code] ?? null;
}

export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

// What a press means while recording: nothing yet (null) or the new binding.
export function hotkeyFromPress(press: KeyPress): Hotkey | null {
  if (MODIFIER_KEYS.includes(press.key)) return null;
  const key = keyNameForCode(press.code);
  if (key === null) return null;
  return { keyCode: 0, modifiers: 0, ctrl: press.ctrlKey, alt: press.altKey, shift: press.shiftKey, key };
}
