// Runs `quorlet-cli serve-ui` on the real core with a private home folder, and Debian's
// chromium through playwright-core against it. Each bridge is stopped and its home removed by
// the test that started it.

import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";

import { chromium } from "playwright-core";

const STARTUP_LIMIT_MS = 30_000;

export function requireEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must name the program to test`);
  return value;
}

// A serve-ui process on a port the system chooses. `args` are added to its command line;
// `files` are written into the data folder first (name → JSON value), `configFiles` into the
// configuration folder (path → text). `env` may describe a desktop session; there is none
// otherwise.
export async function startBridge({ args = [], env = {}, files = {}, configFiles = {} } = {}) {
  const home = mkdtempSync(join(tmpdir(), "quorlet-ui-"));
  mkdirSync(join(home, "data", "Quorlet"), { recursive: true });
  for (const [name, value] of Object.entries(files)) {
    writeFileSync(join(home, "data", "Quorlet", name), JSON.stringify(value, null, 2));
  }
  for (const [path, text] of Object.entries(configFiles)) {
    mkdirSync(dirname(join(home, "config", path)), { recursive: true });
    writeFileSync(join(home, "config", path), text);
  }
  const childEnv = { ...process.env };
  // Nothing of the person's own session: no keyring, no display, no launch at login.
  for (const name of ["DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"]) {
    delete childEnv[name];
  }
  Object.assign(childEnv, {
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    ...env,
  });
  const child = spawn(requireEnv("QUORLET_CLI"), ["serve-ui", "--listen", "127.0.0.1:0", ...args], {
    env: childEnv,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let errors = "";
  child.stderr.on("data", (chunk) => (errors += chunk));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve(code ?? signal)));

  const firstLine = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`serve-ui did not start: ${errors}`)), STARTUP_LIMIT_MS);
    createInterface({ input: child.stdout }).once("line", (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    exited.then((code) => reject(new Error(`serve-ui ended (${code}): ${errors}`)));
  });
  const address = new URL(firstLine);
  const token = address.searchParams.get("token");
  const dataDir = join(home, "data", "Quorlet");
  return {
    origin: address.origin,
    port: Number(address.port),
    token,
    home,
    dataDir,
    errors: () => errors,
    pageUrl: (page = "index.html") => `${address.origin}/${page}?token=${encodeURIComponent(token)}`,
    readJson: (name) => JSON.parse(readFileSync(join(dataDir, name), "utf8")),
    readConfig: (path) => readFileSync(join(home, "config", path), "utf8"),
    async stop() {
      child.kill("SIGTERM");
      const code = await exited;
      rmSync(home, { recursive: true, force: true });
      return code;
    },
  };
}

export const BROWSER_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--no-first-run",
  "--disable-sync",
];

export function launchBrowser() {
  return chromium.launch({ executablePath: "/usr/bin/chromium", args: BROWSER_ARGS });
}

// A page of the bridge in a fresh browser context that may use the clipboard.
export async function openPage(browser, bridge, page = "index.html", { viewport } = {}) {
  const context = await browser.newContext({ viewport: viewport ?? { width: 1100, height: 760 } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: bridge.origin });
  const tab = await context.newPage();
  const problems = [];
  tab.on("pageerror", (error) => problems.push(String(error)));
  // A resource the page or the browser asks for and does not get is logged as an error too.
  tab.on("console", (message) => {
    if (message.type() === "error") problems.push(`console: ${message.text()} (${message.location().url})`);
  });
  await tab.goto(bridge.pageUrl(page));
  return { tab, context, problems };
}

// The main window of a profile whose onboarding is done (or not, with `onboarded: false`).
export async function openMainWindow(browser, bridge, { onboarded = true } = {}) {
  if (onboarded) {
    const client = await connectClient(bridge);
    const settings = await client.call("load_settings");
    await client.call("save_settings", { settings: { ...settings, hasCompletedOnboarding: true } });
    client.close();
  }
  const window = await openPage(browser, bridge, "index.html");
  window.go = (label) => window.tab.getByRole("navigation").getByRole("button", { name: label, exact: true }).click();
  return window;
}

// Waits until `check` holds for the JSON file, which the core writes a moment after the page
// changed; the last value read when it never does.
export async function fileSettles(bridge, name, check, limit = 10_000) {
  const deadline = Date.now() + limit;
  for (;;) {
    let value;
    try {
      value = bridge.readJson(name);
      if (check(value)) return value;
    } catch {
      // not written yet
    }
    if (Date.now() > deadline) return value;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Calls of the command `name` from this page reach the core no more and stay unanswered, so
// that a state the test sends by event is not replaced by the core's own (the overlay asks for
// the core's state every 700 ms).
export async function holdCommand(tab, name) {
  await tab.route("**/bridge?*", (route) => {
    const body = route.request().postData() ?? "";
    if (body.includes(`"cmd":"${name}"`)) return route.fulfill({ status: 204 });
    return route.continue();
  });
}

// Sends an event until `shown` (a locator, or a function that tells) is visible: a page that
// has only just loaded may not have opened its event stream yet, and an event reaches only the
// streams open when it is sent.
export async function emitUntilShown(client, event, payload, shown, limit = 20_000) {
  const deadline = Date.now() + limit;
  const isShown =
    typeof shown === "function" ? shown : () => shown.waitFor({ timeout: 500 }).then(() => true, () => false);
  for (;;) {
    await client.emit(event, payload);
    if (await isShown()) return;
    if (Date.now() > deadline) throw new Error(`${event} was not shown`);
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
}

// One raw HTTP exchange, with any headers (Host included). A body goes with its length, as a
// browser sends it: serve-ui refuses chunked bodies.
export function http(bridge, { method = "GET", path, headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const length = body === undefined ? {} : { "Content-Length": Buffer.byteLength(body) };
    const req = request(
      {
        host: "127.0.0.1",
        port: bridge.port,
        method,
        path,
        headers: { Host: `127.0.0.1:${bridge.port}`, ...length, ...headers },
      },
      (res) => {
        let text = "";
        res.on("data", (chunk) => (text += chunk));
        res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body: text }));
      },
    );
    req.on("error", reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

// The bridge's protocol from the test's side: a connection of its own, as a page of `page`
// would have, for calls and events the test makes or waits for.
export async function connectClient(bridge, page = "index.html") {
  const connection = `test${Math.random().toString(36).slice(2)}`;
  const pending = new Map();
  const events = [];
  const waiters = [];
  let nextId = 1;
  const stream = await new Promise((resolve, reject) => {
    const query = new URLSearchParams({ token: bridge.token, connection, page });
    const req = request(
      { host: "127.0.0.1", port: bridge.port, path: `/events?${query}`, headers: { Host: `127.0.0.1:${bridge.port}` } },
      (res) => {
        if (res.statusCode !== 200) return reject(new Error(`event stream refused: ${res.statusCode}`));
        let buffered = "";
        res.setEncoding("utf8");
        res.on("data", (chunk) => {
          buffered += chunk;
          let end;
          while ((end = buffered.indexOf("\n\n")) >= 0) {
            const block = buffered.slice(0, end);
            buffered = buffered.slice(end + 2);
            const data = block.split("\n").filter((l) => l.startsWith("data: ")).map((l) => l.slice(6)).join("\n");
            if (!data) continue;
            const message = JSON.parse(data);
            if ("id" in message) {
              pending.get(message.id)?.(message);
              pending.delete(message.id);
            } else {
              events.push(message);
              for (const waiter of waiters.splice(0)) waiter();
            }
          }
        });
        resolve(req);
      },
    );
    req.on("error", reject);
    req.end();
  });

  const post = (message) =>
    http(bridge, {
      method: "POST",
      path: `/bridge?connection=${connection}`,
      headers: { "X-Quorlet-Token": bridge.token, "Content-Type": "text/plain" },
      body: JSON.stringify(message),
    });

  return {
    connection,
    events,
    // Resolves with the result; rejects with the error text.
    async call(cmd, args = {}) {
      const id = nextId++;
      const answer = new Promise((resolve) => pending.set(id, resolve));
      const posted = await post({ id, cmd, args });
      if (posted.status !== 204) throw new Error(`bridge refused the call: ${posted.status}`);
      const message = await answer;
      if ("error" in message) throw message.error;
      return message.result;
    },
    emit: (event, payload = null) => post({ emit: event, payload }),
    // The first event named `name` that arrived or arrives within `limit` ms.
    async nextEvent(name, limit = 10_000) {
      const deadline = Date.now() + limit;
      for (;;) {
        const index = events.findIndex((e) => e.event === name);
        if (index >= 0) return events.splice(index, 1)[0];
        if (Date.now() > deadline) throw new Error(`no ${name} event`);
        await new Promise((resolve) => {
          waiters.push(resolve);
          setTimeout(resolve, 200);
        });
      }
    },
    close: () => stream.destroy(),
  };
}

// A quorlet-server with a release key and one published package, serving its release feed.
export async function startReleaseServer({ version = "1.1.0", notes = "Faster start", bytes = "a Debian package" } = {}) {
  const server = requireEnv("QUORLET_SERVER");
  const dir = mkdtempSync(join(tmpdir(), "quorlet-releases-"));
  const data = join(dir, "data");
  const run = (args) =>
    new Promise((resolve, reject) => {
      const child = spawn(server, args, { stdio: ["ignore", "pipe", "pipe"] });
      let out = "";
      let err = "";
      child.stdout.on("data", (c) => (out += c));
      child.stderr.on("data", (c) => (err += c));
      child.on("exit", (code) => (code === 0 ? resolve(out.trim()) : reject(new Error(`${args[0]}: ${err}`))));
    });
  const publicKey = await run(["release-key", "--data", data]);
  const packageFile = join(dir, "quorlet.deb");
  writeFileSync(packageFile, bytes);
  await run(["publish", packageFile, "--version", version, "--notes", notes, "--data", data]);

  const child = spawn(server, ["serve", "--data", data, "--listen", "127.0.0.1:0"], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  const base = await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once("line", resolve);
    child.on("exit", (code) => reject(new Error(`quorlet-server ended (${code})`)));
  });
  const releases = join(data, "releases");
  return {
    publicKey,
    feedUrl: `${base}/releases/latest.json`,
    packageBytes: bytes,
    // Replaces the published package's bytes, as an attacker on the download path would.
    tamper(replacement) {
      for (const name of readdirSync(releases)) {
        if (name.endsWith(".deb")) writeFileSync(join(releases, name), replacement);
      }
    },
    async stop() {
      const exited = new Promise((resolve) => child.on("exit", resolve));
      child.kill("SIGTERM");
      await exited;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A stand-in for `pkexec apt-get install -y`: keeps a copy of the package it was given.
export function fakeInstaller() {
  const dir = mkdtempSync(join(tmpdir(), "quorlet-installer-"));
  const program = join(dir, "install");
  const installed = join(dir, "installed.deb");
  writeFileSync(program, `#!/bin/sh\ncp "$1" "${installed}"\n`, { mode: 0o755 });
  return {
    program,
    installed: () => (existsSync(installed) ? readFileSync(installed, "utf8") : null),
    clear: () => rmSync(installed, { force: true }),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}
