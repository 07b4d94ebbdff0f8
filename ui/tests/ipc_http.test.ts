import { describe, expect, it } from "vitest";

import { developmentToken, HttpBridge, Ipc, NO_BRIDGE_ERROR, type EventStream } from "../src/ipc";

class FakeEvents implements EventStream {
  onopen: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  open(): void {
    this.onopen?.(new Event("open"));
  }
  send(data: string): void {
    this.onmessage?.(new MessageEvent("message", { data }));
  }
}

interface Posted {
  url: string;
  init: RequestInit;
}

function rig(status = 204) {
  const events = new FakeEvents();
  const posted: Posted[] = [];
  let eventsUrl = "";
  let ipc: Ipc | undefined;
  const bridge = new HttpBridge({
    token: "t/k+n",
    page: "note.html",
    connection: "c1",
    deliver: (message) => ipc?.receive(message),
    fetch: async (input, init) => {
      posted.push({ url: String(input), init: init ?? {} });
      return new Response(null, { status });
    },
    openEvents: (url) => {
      eventsUrl = url;
      return events;
    },
  });
  ipc = new Ipc(bridge);
  return { ipc, events, posted, eventsUrl: () => eventsUrl };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("development bridge", () => {
  it("names its page, connection and token when it opens the event stream", () => {
    const { eventsUrl } = rig();
    expect(eventsUrl()).toBe("/events?token=t%2Fk%2Bn&connection=c1&page=note.html");
  });

  it("holds messages until the event stream is open, then posts them in order", async () => {
    const { ipc, events, posted } = rig();
    void ipc.invoke("cmd_load_notes");
    ipc.emit("notes-updated");
    expect(posted).toEqual([]);
    events.open();
    await settle();
    expect(posted.map((p) => p.url)).toEqual(["/bridge?connection=c1", "/bridge?connection=c1"]);
    expect(posted.map((p) => JSON.parse(String(p.init.body)))).toEqual([
      { id: 1, cmd: "cmd_load_notes", args: {} },
      { emit: "notes-updated", payload: null },
    ]);
    expect(posted[0].init.method).toBe("POST");
    expect((posted[0].init.headers as Record<string, string>)["X-Quorlet-Token"]).toBe("t/k+n");
  });

  it("settles calls from the event stream", async () => {
    const { ipc, events } = rig();
    events.open();
    const call = ipc.invoke("cmd_app_version");
    const seen: unknown[] = [];
    ipc.listen("update-progress", (payload) => seen.push(payload));
    events.send(JSON.stringify({ event: "update-progress", payload: { event: "Finished" } }));
    events.send(JSON.stringify({ id: 1, result: "1.0.0" }));
    await expect(call).resolves.toBe("1.0.0");
    expect(seen).toEqual([{ event: "Finished" }]);
  });

  it("fails a call the server refuses instead of leaving it waiting", async () => {
    const { ipc, events } = rig(401);
    events.open();
    await expect(ipc.invoke("cmd_app_version")).rejects.toBe(NO_BRIDGE_ERROR);
  });
});

describe("choosing the transport", () => {
  it.each([
    [{ protocol: "http:", search: "?token=abc" }, "abc"],
    [{ protocol: "https:", search: "?x=1&token=abc" }, "abc"],
    [{ protocol: "http:", search: "" }, null],
    [{ protocol: "quorlet:", search: "?token=abc" }, null],
  ])("%o gives %s", (location, token) => {
    expect(developmentToken(location)).toBe(token);
  });
});
