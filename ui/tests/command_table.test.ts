import { describe, expect, it } from "vitest";

import type { Core } from "../src/shared/core";
import type { Note } from "../src/shared/notes";

// The pages call the core through declarations written from its command table, so a call the
// table does not have fails the type check of the build; each @ts-expect-error below is such a
// call, and the type check fails too if one of them were accepted.
describe("calls to the core", () => {
  it("are checked against the core's command table", async () => {
    const calls: unknown[][] = [];
    const core = {
      invoke: (...call: unknown[]) => {
        calls.push(call);
        return Promise.resolve([]);
      },
    } as unknown as Pick<Core, "invoke">;

    const notes: Note[] = await core.invoke("cmd_delete_note", { id: "n1" });
    // @ts-expect-error a name the table does not have
    await core.invoke("cmd_remove_note", { id: "n1" });
    // @ts-expect-error an argument under another name
    await core.invoke("cmd_delete_note", { noteId: "n1" });
    // @ts-expect-error an argument of another type
    await core.invoke("cmd_delete_note", { id: 1 });
    // @ts-expect-error a required argument left out
    await core.invoke("cmd_delete_note");
    // @ts-expect-error arguments to a command that takes none
    await core.invoke("cmd_load_notes", { id: "n1" });
    // @ts-expect-error an answer of another type
    const version: number = await core.invoke("cmd_app_version");

    expect(notes).toEqual([]);
    expect(version).toEqual([]);
    expect(calls).toHaveLength(7);
  });
});
