// serve-ui under hostile clients on loopback: bodies judged by their head before any of them is
// read, and slow clients and many event streams that leave the pages and commands answered.
// Every attack is small and bounded in time.

import assert from "node:assert/strict";
import { connect } from "node:net";
import { after, before, describe, it } from "node:test";

import { connectClient, http, startBridge } from "./harness.mjs";

const ANSWER_LIMIT_MS = 3_000;
// A server that starves a test's requests fails it instead of holding up the run.
const TEST_LIMIT_MS = 30_000;

// A raw connection that sends `head` and nothing more; resolves with the answer's status line,
// or null when none came within the limit.
function statusOfHead(bridge, head, limit = ANSWER_LIMIT_MS) {
  return new Promise((resolve) => {
    const socket = connect(bridge.port, "127.0.0.1");
    let received = "";
    const done = (value) => {
      clearTimeout(timer);
      socket.destroy();
      resolve(value);
    };
    const timer = setTimeout(() => done(null), limit);
    socket.on("connect", () => socket.write(head));
    socket.on("data", (chunk) => {
      received += chunk;
      const end = received.indexOf("\r\n");
      if (end >= 0) done(received.slice(0, end));
    });
    socket.on("error", () => done(null));
    socket.on("close", () => done(received.split("\r\n")[0] || null));
  });
}

// The main page on a connection of its own, not one a kept-alive worker already serves.
function pageRequest(bridge) {
  return `GET /index.html?token=${encodeURIComponent(bridge.token)} HTTP/1.1\r\nHost: 127.0.0.1:${bridge.port}\r\n\r\n`;
}

// Connections that send a request head one byte every half second, so that no read on them
// ever waits long enough to time out. They connect one after the other, as a listener with a
// short backlog takes them.
async function slowClients(bridge, count) {
  const head = `GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:${bridge.port}\r\nX-Padding: ${"a".repeat(100)}`;
  const sockets = [];
  for (let i = 0; i < count; i++) {
    const socket = connect(bridge.port, "127.0.0.1");
    socket.on("error", () => {});
    sockets.push(socket);
    await new Promise((resolve) => {
      socket.once("connect", resolve);
      socket.once("error", resolve);
    });
  }
  let sent = 0;
  const timer = setInterval(() => {
    for (const socket of sockets) if (!socket.destroyed) socket.write(head[sent % head.length]);
    sent++;
  }, 500);
  return {
    close() {
      clearInterval(timer);
      sockets.forEach((s) => s.destroy());
    },
  };
}

function within(promise, limit = ANSWER_LIMIT_MS) {
  return Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve("no answer in time"), limit))]);
}

describe("serve-ui under attack", () => {
  let bridge;
  let client;
  before(async () => {
    bridge = await startBridge();
    client = await connectClient(bridge);
  });
  after(async () => {
    client?.close();
    await bridge?.stop();
  });

  it("judges a message by its head before reading its body", { timeout: TEST_LIMIT_MS }, async () => {
    const head = (headers) =>
      `POST /bridge?connection=${client.connection} HTTP/1.1\r\nHost: 127.0.0.1:${bridge.port}\r\n${headers}\r\n`;
    const token = `X-Quorlet-Token: ${bridge.token}\r\n`;
    const cases = [
      { name: "no token, 16 MB announced", head: head("Content-Length: 16777216\r\n"), status: 401 },
      { name: "wrong token", head: head("X-Quorlet-Token: wrong\r\nContent-Length: 16777216\r\n"), status: 401 },
      { name: "chunked", head: head(`${token}Transfer-Encoding: chunked\r\n`), status: 411 },
      { name: "compressed", head: head(`${token}Content-Encoding: gzip\r\nContent-Length: 20\r\n`), status: 415 },
      {
        name: "over 1 MB",
        head: head(`${token}Content-Length: ${1024 * 1024 + 1}\r\nExpect: 100-continue\r\n`),
        status: 413,
      },
    ];
    for (const { name, head: sent, status } of cases) {
      const line = await statusOfHead(bridge, sent);
      assert.match(line ?? "no answer", new RegExp(`^HTTP/1\\.1 ${status} `), name);
    }
  });

  it("takes a message of up to 1 MB", { timeout: TEST_LIMIT_MS }, async () => {
    const posted = await client.emit("padding", "x".repeat(1024 * 1024 - 64));
    assert.equal(posted.status, 204);
  });

  it("answers the pages while forty slow clients without a token wait", { timeout: TEST_LIMIT_MS }, async () => {
    const slow = await slowClients(bridge, 40);
    try {
      await new Promise((resolve) => setTimeout(resolve, 1_000));
      assert.match((await statusOfHead(bridge, pageRequest(bridge))) ?? "no answer", /^HTTP\/1\.1 200 /);
    } finally {
      slow.close();
    }
  });

  it("answers commands while thirty-six event streams are open", { timeout: TEST_LIMIT_MS }, async () => {
    const streams = [];
    try {
      for (let i = 0; i < 36; i++) streams.push(await connectClient(bridge));
      const answer = await within(client.call("cmd_platform"));
      assert.deepEqual(answer, { os: "linux", name: "Linux" });
      assert.match((await statusOfHead(bridge, pageRequest(bridge))) ?? "no answer", /^HTTP\/1\.1 200 /);
    } finally {
      streams.forEach((s) => s.close());
    }
  });

  it("answers the browser's icon request with the logo", { timeout: TEST_LIMIT_MS }, async () => {
    const icon = await http(bridge, { path: `/favicon.ico?token=${encodeURIComponent(bridge.token)}` });
    assert.equal(icon.status, 200);
    assert.equal(icon.headers["content-type"], "image/svg+xml");
    assert.match(icon.body, /<svg/);
  });
});
