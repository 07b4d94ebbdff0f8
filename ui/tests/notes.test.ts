import { describe, expect, it } from "vitest";

import { orderTags, parseTags, titleFromBody, visibleNotes, type Note } from "../src/shared/notes";

const note = (id: string, tags: string[], title = "", plainText = ""): Note => ({ id, title, plainText, tags, createdAt: 0, updatedAt: 0 });

describe("title made from the body", () => {
  it.each([
    ["one two three four five six seven eight nine", "one two three four five six seven eight"],
    ["  \n  first   line\there \r\nsecond line", "first line here"],
    ["short\r\nnext", "short"],
    ["x".repeat(70), "x".repeat(64)],
    ["   ", "Untitled"],
    ["", "Untitled"],
  ])("%j → %j", (body, title) => {
    expect(titleFromBody(body)).toBe(title);
  });
});

describe("tags typed as text", () => {
  it.each<[string, boolean, string[]]>([
    ["a, b, a, , c", false, ["a", "b", "c"]],
    ["a, b, a, , c", true, ["a", "b", "a", "c"]],
    ["  work  ,", false, ["work"]],
    ["", false, []],
  ])("%j (repeats kept: %s) → %o", (text, keep, tags) => {
    expect(parseTags(text, keep)).toEqual(tags);
  });
});

describe("tag chips", () => {
  it("order tags by use, ties by first occurrence", () => {
    const notes = [note("1", ["b", "a"]), note("2", ["c"]), note("3", ["a", "c"]), note("4", ["d", "b"]), note("5", ["a"])];
    expect(orderTags(notes)).toEqual(["a", "b", "c", "d"]);
  });

  it("count a tag repeated on one note twice", () => {
    expect(orderTags([note("1", ["x"]), note("2", ["y", "y"])])).toEqual(["y", "x"]);
  });
});

describe("visible notes", () => {
  const notes = [
    note("tagged", ["work"], "Plan"),
    note("body", [], "Other", "Work starts at nine"),
    note("title", ["home"], "Homework"),
    note("none", ["home"], "Garden", "roses"),
  ];
  it.each<[string | null, string, string[]]>([
    [null, "WORK", ["tagged", "body", "title"]],
    [null, "  ", ["tagged", "body", "title", "none"]],
    ["home", "", ["title", "none"]],
    ["home", "work", ["title"]],
    ["work", "garden", []],
  ])("tag %s, search %j", (tag, search, ids) => {
    expect(visibleNotes(notes, tag, search).map((n) => n.id)).toEqual(ids);
  });
});
