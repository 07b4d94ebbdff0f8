import { describe, expect, it } from "vitest";

import { cleanTrigger, duplicateTrigger, moveSnippet } from "../src/shared/snippets";

const stored = [
  { id: "1", trigger: "Signature", content: "Best regards," },
  { id: "2", trigger: "follow  up", content: "Following up." },
];

describe("duplicate triggers", () => {
  it.each<[string, string, boolean]>([
    ["", "  signature ", true],
    ["", "FOLLOW UP", true],
    ["", "signature.", false],
    ["", "sign", false],
    ["1", "signature", false],
    ["2", "signature", true],
    ["", "   ", false],
  ])("form id %j, trigger %j → %s", (id, trigger, duplicate) => {
    expect(duplicateTrigger(stored, id, trigger)).toBe(duplicate);
  });
});

describe("stored form", () => {
  it("trims and folds white space but keeps case and punctuation", () => {
    expect(cleanTrigger("  My \t Sig. ")).toBe("My Sig.");
  });

  it("swaps neighbours and ignores moves past either end", () => {
    const list = [...stored, { id: "3", trigger: "c", content: "c" }];
    expect(moveSnippet(list, 0, 1).map((s) => s.id)).toEqual(["2", "1", "3"]);
    expect(moveSnippet(list, 2, -1).map((s) => s.id)).toEqual(["1", "3", "2"]);
    expect(moveSnippet(list, 0, -1).map((s) => s.id)).toEqual(["1", "2", "3"]);
    expect(moveSnippet(list, 2, 1).map((s) => s.id)).toEqual(["1", "2", "3"]);
  });
});
