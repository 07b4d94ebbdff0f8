import { describe, expect, it } from "vitest";

import { hotkeyFromPress, hotkeyParts, type Hotkey } from "../src/shared/hotkey";

const hotkey = (key: string, ctrl = false, alt = false, shift = false): Hotkey => ({ keyCode: 0, modifiers: 0, ctrl, alt, shift, key });

describe("hotkey display", () => {
  it.each<[Hotkey, string[]]>([
    [hotkey("Space", true, false, true), ["Ctrl", "Shift", "Space"]],
    [hotkey("Space", true, true, true), ["Ctrl", "Alt", "Shift", "Space"]],
    [hotkey("KeyA", false, true), ["Alt", "A"]],
    [hotkey("Num5"), ["5"]],
    [hotkey("Return", true), ["Ctrl", "Enter"]],
    [hotkey("F6"), ["F6"]],
    [hotkey("Kp5"), ["Kp5"]],
  ])("%o shows %o", (binding, parts) => {
    expect(hotkeyParts(binding)).toEqual(parts);
  });
});

const press = (code: string, key: string, mods: { ctrl?: boolean; alt?: boolean; shift?: boolean } = {}) => ({
  code,
  key,
  ctrlKey: mods.ctrl ?? false,
  altKey: mods.alt ?? false,
  shiftKey: mods.shift ?? false,
});

describe("hotkey recording", () => {
  it("stores Ctrl+Alt+7 as Num7 with zero legacy codes", () => {
    expect(hotkeyFromPress(press("Digit7", "7", { ctrl: true, alt: true }))).toEqual({
      keyCode: 0,
      modifiers: 0,
      ctrl: true,
      alt: true,
      shift: false,
      key: "Num7",
    });
  });

  it.each([
    ["KeyQ", "q", "KeyQ"],
    ["F12", "F12", "F12"],
    ["Space", " ", "Space"],
    ["Enter", "Enter", "Return"],
    ["Escape", "Escape", "Escape"],
    ["ArrowLeft", "ArrowLeft", "LeftArrow"],
    ["Period", ".", "Dot"],
    ["Semicolon", ";", "SemiColon"],
    ["BracketRight", "]", "RightBracket"],
    ["Backslash", "\\", "BackSlash"],
  ])("maps %s to %s", (code, key, name) => {
    expect(hotkeyFromPress(press(code, key, { shift: true }))).toMatchObject({ key: name, shift: true });
  });

  it.each([
    ["ShiftLeft", "Shift"],
    ["ControlRight", "Control"],
    ["AltRight", "AltGraph"],
    ["MetaLeft", "Meta"],
    ["Numpad5", "5"],
    ["Backquote", "`"],
    ["Home", "Home"],
  ])("keeps recording on %s", (code, key) => {
    expect(hotkeyFromPress(press(code, key))).toBeNull();
  });
});
