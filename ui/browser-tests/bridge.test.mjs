// The development bridge itself: who it answers, and that pages reach the real core through it.

import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { connectClient, emitUntilShown, holdCommand, http, launchBrowser, openPage, startBridge } from "./harness.mjs";

describe("serve-ui", () => {
  let bridge;
  let browser;
  before(async () => {
    bridge = await startBridge();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await bridge?.stop();
  });

  it("answers nobody without the token and nothing addressed to another host or origin", async () => {
    const good = `?token=${encodeURIComponent(bridge.token)}`;
    const cases = [
      { path: "/index.html", status: 401 },
      { path: "/index.html?token=wrong", status: 401 },
      { path: `/index.html${good}`, headers: { Host: `evil.example:${bridge.port}` }, status: 403 },
      { path: `/index.html${good}`, headers: { Host: "127.0.0.1:1" }, status: 403 },
      { path: `/index.html${good}`, headers: { Origin: "http://evil.example" }, status: 403 },
      { path: `/events?token=wrong&connection=c&page=index.html`, status: 401 },
      { method: "POST", path: "/bridge?connection=c", body: "{}", status: 401 },
      {
        method: "POST",
        path: "/bridge?connection=c",
        headers: { "X-Quorlet-Token": bridge.token, Origin: `http://evil.example` },
        body: "{}",
        status: 403,
      },
      { path: `/index.html${good}`, status: 200 },
      { path: `/index.html${good}`, headers: { Host: `localhost:${bridge.port}` }, status: 200 },
    ];
    for (const { status, ...request } of cases) {
      const answer = await http(bridge, request);
      assert.equal(answer.status, status, JSON.stringify(request));
    }
  });

  it("lets a page's own files in by the cookie of its first load, and nothing more", async () => {
    const first = await http(bridge, { path: `/index.html?token=${encodeURIComponent(bridge.token)}` });
    assert.equal(first.status, 200);
    const cookie = first.headers["set-cookie"][0].split(";")[0];
    assert.match(first.headers["set-cookie"][0], /HttpOnly; SameSite=Strict/);
    assert.ok(!cookie.includes(bridge.token), "the page cookie is not the token");
    const script = first.body.match(/src="([^"]+\.js)"/)[1];
    assert.equal((await http(bridge, { path: script })).status, 401);
    assert.equal((await http(bridge, { path: script, headers: { Cookie: cookie } })).status, 200);
    const events = await http(bridge, { path: "/events?connection=c&page=index.html", headers: { Cookie: cookie } });
    assert.equal(events.status, 401);
  });

  it("loads every page without an error in the console, its icon included", async () => {
    for (const page of ["index.html", "overlay.html", "ask.html", "note.html"]) {
      const { tab, context, problems } = await openPage(browser, bridge, page);
      try {
        await tab.waitForLoadState("networkidle");
        assert.deepEqual(problems, [], page);
        const icon = await tab.evaluate(() => document.querySelector("link[rel=icon]")?.href);
        assert.ok(icon, `${page} names its icon`);
        assert.equal((await tab.request.get(icon)).status(), 200, `${page}'s icon`);
      } finally {
        await context.close();
      }
    }
  });

  it("answers the desktop program's commands from the real stores", async () => {
    const client = await connectClient(bridge);
    try {
      assert.deepEqual(await client.call("cmd_platform"), { os: "linux", name: "Linux" });
      assert.deepEqual(await client.call("cmd_get_overlay_state"), { state: "idle" });
      assert.equal(await client.call("cmd_update_check"), null);
      const usage = await client.call("cmd_usage_state");
      assert.equal(usage.isSignedIn, false);
      const note = await client.call("cmd_save_note", { title: "Groceries", body: "oat milk", tags: ["home"] });
      const stored = bridge.readJson("notes.json").find((n) => n.id === note.id);
      assert.deepEqual([stored.title, stored.plainText, stored.tags], ["Groceries", "oat milk", ["home"]]);
      await assert.rejects(client.call("cmd_update_note", { id: "nope", title: "", body: "", tags: [] }), /^Note not found$/);
      await assert.rejects(client.call("cmd_no_such_thing"), /unknown command/);
      await assert.rejects(client.call("cmd_delete_note", {}), /missing required key id/);
    } finally {
      client.close();
    }
  });

  it("relays a page's event to every window and the core's overlay state to the overlay page", async () => {
    const { tab, context, problems } = await openPage(browser, bridge, "overlay.html", {
      viewport: { width: 460, height: 110 },
    });
    const other = await connectClient(bridge, "note.html");
    try {
      await holdCommand(tab, "cmd_get_overlay_state");
      await emitUntilShown(other, "overlay", { state: "recording", started_at_ms: Date.now() }, tab.getByText("Recording").first());
      await other.emit("overlay", { state: "error", message: "Microphone unavailable" });
      await tab.getByText("Microphone unavailable").waitFor();
      // The sender is one of every window.
      assert.equal((await other.nextEvent("overlay")).payload.state, "recording");
    } catch (error) {
      throw new Error(`${error}\npage errors: ${problems.join("\n")}`);
    } finally {
      other.close();
      await context.close();
    }
  });
});
