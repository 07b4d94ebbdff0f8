import { describe, expect, it } from "vitest";

import { Ipc, NO_BRIDGE_ERROR, nativeBridge, type NativeBridge } from "../src/ipc";

class FakeBridge implements NativeBridge {
  posted: unknown[] = [];
  postMessage(message: string): void {
    this.posted.push(JSON.parse(message));
  }
}

function connected() {
  const bridge = new FakeBridge();
  return { bridge, ipc: new Ipc(bridge) };
}

describe("calls", () => {
  it("frames each call with its own id and its arguments", () => {
    const { bridge, ipc } = connected();
    void ipc.invoke("cmd_get_overlay_state");
    void ipc.invoke("cmd_save_note", { title: "t", body: "b", tags: ["x"] });
    void ipc.shell("open_url", { url: "https://example.org/" });
    expect(bridge.posted).toEqual([
      { id: 1, cmd: "cmd_get_overlay_state", args: {} },
      { id: 2, cmd: "cmd_save_note", args: { title: "t", body: "b", tags: ["x"] } },
      { id: 3, shell: "open_url", args: { url: "https://example.org/" } },
    ]);
  });

  it("settles each call by its id, in whatever order the answers come", async () => {
    const { ipc } = connected();
    const first = ipc.invoke("cmd_a");
    const second = ipc.invoke("cmd_b");
    const third = ipc.invoke("cmd_c");
    ipc.receive({ id: 3, result: null });
    ipc.receive({ id: 1, result: { state: "idle" } });
    ipc.receive({ id: 2, error: "Note not found" });
    await expect(first).resolves.toEqual({ state: "idle" });
    await expect(second).rejects.toBe("Note not found");
    await expect(third).resolves.toBeNull();
  });

  it("ignores answers to unknown or already settled ids", async () => {
    const { ipc } = connected();
    const call = ipc.invoke("cmd_a");
    ipc.receive({ id: 7, result: "stray" });
    ipc.receive({ id: 1, result: "first" });
    ipc.receive({ id: 1, error: "late duplicate" });
    await expect(call).resolves.toBe("first");
  });

  it("fails every call when the page has no bridge", async () => {
    const ipc = new Ipc(undefined);
    await expect(ipc.invoke("cmd_app_version")).rejects.toBe(NO_BRIDGE_ERROR);
  });

  it("fails the call when posting throws", async () => {
    const ipc = new Ipc({
      postMessage: () => {
        throw new Error("gone");
      },
    });
    await expect(ipc.invoke("cmd_app_version")).rejects.toMatch("gone");
  });
});

describe("events", () => {
  it("delivers an event to every listener of its name until it unlistens", () => {
    const { ipc } = connected();
    const seen: string[] = [];
    const unlisten = ipc.listen<{ state: string }>("overlay", (p) => seen.push(`a:${p.state}`));
    ipc.listen<{ state: string }>("overlay", (p) => seen.push(`b:${p.state}`));
    ipc.listen("ask-result", () => seen.push("other"));
    ipc.receive({ event: "overlay", payload: { state: "recording" } });
    unlisten();
    ipc.receive({ event: "overlay", payload: { state: "idle" } });
    expect(seen).toEqual(["a:recording", "b:recording", "b:idle"]);
  });

  it("keeps delivering when one listener throws", () => {
    const { ipc } = connected();
    const seen: unknown[] = [];
    ipc.listen("notes-updated", () => {
      throw new Error("broken listener");
    });
    ipc.listen("notes-updated", (payload) => seen.push(payload));
    const consoleError = console.error;
    console.error = () => {};
    try {
      ipc.receive({ event: "notes-updated" });
    } finally {
      console.error = consoleError;
    }
    expect(seen).toEqual([null]);
  });

  it("posts page events for relay to every window", () => {
    const { bridge, ipc } = connected();
    ipc.emit("notes-updated");
    ipc.emit("custom", { n: 1 });
    expect(bridge.posted).toEqual([
      { emit: "notes-updated", payload: null },
      { emit: "custom", payload: { n: 1 } },
    ]);
  });

  it("drops messages that are neither answers nor events", () => {
    const { ipc } = connected();
    const seen: unknown[] = [];
    ipc.listen("overlay", (p) => seen.push(p));
    for (const junk of [null, 42, "overlay", { event: 5 }, { id: "1", result: 2 }, {}]) ipc.receive(junk);
    expect(seen).toEqual([]);
  });
});

describe("the web view's bridge", () => {
  it("prefers WebKit's message handler", () => {
    const webkit = new FakeBridge();
    const bridge = nativeBridge(
      { webkit: { messageHandlers: { quorlet: webkit } }, chrome: { webview: undefined } },
      () => {},
    );
    expect(bridge).toBe(webkit);
  });

  it("talks through WebView2's channel both ways", async () => {
    const posted: string[] = [];
    let hear: ((event: { data: unknown }) => void) | undefined;
    const webview = {
      postMessage: (message: string) => posted.push(message),
      addEventListener: (_type: "message", listener: (event: { data: unknown }) => void) => {
        hear = listener;
      },
    };
    let ipc: Ipc | undefined;
    ipc = new Ipc(nativeBridge({ chrome: { webview } }, (message) => ipc?.receive(message)));
    const answer = ipc.invoke("cmd_app_version");
    expect(posted).toEqual([JSON.stringify({ id: 1, cmd: "cmd_app_version", args: {} })]);
    hear?.({ data: { id: 1, result: "1.0.0" } });
    await expect(answer).resolves.toBe("1.0.0");
  });

  it("is absent outside a web view", () => {
    expect(nativeBridge({}, () => {})).toBeUndefined();
  });
});
