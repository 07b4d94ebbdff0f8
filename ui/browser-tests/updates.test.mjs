// Updates end to end: quorlet-server publishes a signed package, serve-ui's core checks the
// feed, downloads, verifies and hands the package to the installer.

import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { connectClient, fakeInstaller, launchBrowser, openMainWindow, startBridge, startReleaseServer } from "./harness.mjs";

// A build without quorlet-server has nothing to publish with.
const skip = process.env.QUORLET_SERVER ? false : "QUORLET_SERVER is not set";

describe("updates from a release feed", { skip }, () => {
  let releases;
  let installer;
  let browser;
  before(async () => {
    releases = await startReleaseServer();
    installer = fakeInstaller();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await releases?.stop();
    installer?.remove();
  });

  // The main window's update prompt, which checks 3 s after the window opens.
  async function promptInstall(bridge) {
    const window = await openMainWindow(browser, bridge);
    const dialog = window.tab.getByRole("dialog");
    await dialog.getByText("Quorlet 1.1.0 is available").waitFor({ timeout: 20_000 });
    await dialog.getByText("Faster start").waitFor();
    await dialog.getByRole("button", { name: "Install update" }).click();
    return { window, dialog };
  }

  const bridgeWithFeed = () =>
    startBridge({
      args: ["--update-feed", releases.feedUrl, "--update-key", releases.publicKey, "--install-program", installer.program],
    });

  it("offers, downloads and installs a package whose signature matches", async () => {
    const bridge = await bridgeWithFeed();
    const client = await connectClient(bridge);
    try {
      assert.deepEqual(await client.call("cmd_update_check"), { version: "1.1.0", body: "Faster start" });
      assert.equal(await client.call("cmd_update_install"), null);
      assert.equal(installer.installed(), releases.packageBytes);
      const started = await client.nextEvent("update-progress");
      assert.deepEqual(started.payload, {
        event: "Started",
        data: { contentLength: releases.packageBytes.length },
      });
      let received = 0;
      for (;;) {
        const { payload } = await client.nextEvent("update-progress");
        if (payload.event === "Finished") break;
        assert.equal(payload.event, "Progress");
        received += payload.data.chunkLength;
      }
      assert.equal(received, releases.packageBytes.length);
    } finally {
      client.close();
      await bridge.stop();
    }
  });

  it("installs from the main window's update prompt", async () => {
    const bridge = await bridgeWithFeed();
    try {
      installer.clear();
      const { window, dialog } = await promptInstall(bridge);
      await dialog.getByText("Update installed. Close and reopen Quorlet to finish.").waitFor();
      assert.equal(installer.installed(), releases.packageBytes);
      await window.context.close();
    } finally {
      await bridge.stop();
    }
  });

  it("deletes a package that is not the one its release signed and installs nothing", async () => {
    releases.tamper("a Debian package, altered");
    installer.clear();
    const bridge = await bridgeWithFeed();
    const client = await connectClient(bridge);
    try {
      await assert.rejects(client.call("cmd_update_install"), /not the one its release signed/);
      assert.equal(installer.installed(), null);
      const downloads = join(bridge.home, "cache", "app.quorlet.windows", "updates");
      assert.deepEqual(readdirSync(downloads), []);
    } finally {
      client.close();
      await bridge.stop();
    }
  });

  it("shows the refusal in the update prompt and lets the person try again", async () => {
    const bridge = await bridgeWithFeed();
    try {
      const { window, dialog } = await promptInstall(bridge);
      await dialog.getByText(/not the one its release signed/).waitFor();
      assert.equal(await dialog.getByRole("button", { name: "Install update" }).isEnabled(), true);
      assert.equal(await dialog.getByRole("button", { name: "Later" }).isEnabled(), true);
      assert.equal(installer.installed(), null);
      await window.context.close();
    } finally {
      await bridge.stop();
    }
  });
});
