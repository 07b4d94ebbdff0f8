// The Shortcuts page in the desktop sessions serve-ui is told of through its environment: what
// the page says there, and GNOME's custom shortcuts written through GSettings' keyfile backend
// in the bridge's private configuration folder. QUORLET_UI_SHOTS names a folder to keep PNGs of
// the pages in.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, before, describe, it } from "node:test";

import { connectClient, launchBrowser, openMainWindow, startBridge } from "./harness.mjs";

const KEYFILE = "glib-2.0/settings/keyfile";
const CUSTOM = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings";
// The person's own shortcut, there before Quorlet adds any.
const PERSONS_KEYFILE = `[org/gnome/settings-daemon/plugins/media-keys]
custom-keybindings=['${CUSTOM}/custom0/']

[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0]
name='Terminal'
command='gnome-terminal'
binding='<Super>t'
`;

function session(desktop) {
  return { WAYLAND_DISPLAY: "wayland-test", XDG_SESSION_TYPE: "wayland", XDG_CURRENT_DESKTOP: desktop, GSETTINGS_BACKEND: "keyfile" };
}

function table(code) {
  return JSON.parse(readFileSync(new URL(`../src/shared/i18n/locales/${code}.json`, import.meta.url), "utf8"));
}

describe("Shortcuts page in a desktop session", () => {
  let browser;
  let bridge;
  let window;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });
  afterEach(async () => {
    await window?.context.close();
    await bridge?.stop();
    if (window?.problems.length) assert.fail(`page errors: ${window.problems.join("\n")}`);
    window = undefined;
    bridge = undefined;
  });

  async function openShortcuts() {
    window = await openMainWindow(browser, bridge);
    await window.go("Hotkeys");
    await window.tab.getByRole("heading", { name: "Hotkeys" }).waitFor();
    return window.tab;
  }

  async function shoot(tab, name) {
    if (!process.env.QUORLET_UI_SHOTS) return;
    await tab.screenshot({ path: join(process.env.QUORLET_UI_SHOTS, `${name}.png`), fullPage: true });
  }

  it("says nothing of sessions on X11", async () => {
    bridge = await startBridge({ env: { DISPLAY: ":0", XDG_SESSION_TYPE: "x11" } });
    const tab = await openShortcuts();
    await tab.getByText("How it works").waitFor();
    assert.equal(await tab.getByText("In this Wayland session").count(), 0);
  });

  it("offers GNOME's shortcuts, adds them with the settings' bindings and removes exactly those", async () => {
    bridge = await startBridge({
      env: session("ubuntu:GNOME"),
      configFiles: { [KEYFILE]: PERSONS_KEYFILE },
      files: { "settings.json": { notesHotkey: { keyCode: 0, modifiers: 0, ctrl: true, alt: true, key: "KeyN" } } },
    });
    const tab = await openShortcuts();
    const box = tab.locator(".session-box");
    await box.getByText("GNOME can run Quorlet's actions").waitFor();
    await box.getByText("Hold to speak works as a toggle here").waitFor();
    await box.getByText("press Ctrl+V to paste it").waitFor();
    await box.getByText("quorlet --action hold").waitFor();
    await shoot(tab, "gnome-offer");

    await box.getByRole("button", { name: "Add GNOME shortcuts" }).click();
    await box.getByText("Quorlet's shortcuts are in GNOME's keyboard settings.").waitFor();
    await shoot(tab, "gnome-added");
    const added = bridge.readConfig(KEYFILE);
    assert.match(added, new RegExp(`custom-keybindings=\\['${CUSTOM}/custom0/', '${CUSTOM}/quorlet-transcribe/'`));
    for (const name of ["transcribe", "translate", "hold", "notes", "ask"]) {
      assert.match(added, new RegExp(`\\[${CUSTOM.slice(1)}/quorlet-${name}\\]`), name);
      assert.match(added, new RegExp(`command="'[^']*quorlet' --action ${name}"`), name);
    }
    assert.match(added, /binding='<Control><Shift>space'/);
    assert.match(added, /binding='<Control><Alt>n'/, "the notes binding of the settings");

    await box.getByRole("button", { name: "Remove GNOME shortcuts" }).click();
    await box.getByRole("button", { name: "Add GNOME shortcuts" }).waitFor();
    const removed = bridge.readConfig(KEYFILE);
    assert.match(removed, new RegExp(`custom-keybindings=\\['${CUSTOM}/custom0/'\\]`));
    assert.doesNotMatch(removed, /quorlet --action/);
    assert.match(removed, /command='gnome-terminal'/);
  });

  it("shows a desktop without GNOME how to bind quorlet --action", async () => {
    bridge = await startBridge({ env: session("sway") });
    const tab = await openShortcuts();
    const box = tab.locator(".session-box");
    await box.getByText("Bind these commands to keys in your desktop's own settings:").waitFor();
    for (const name of ["transcribe", "translate", "hold", "notes", "ask"]) {
      await box.getByText(`quorlet --action ${name}`, { exact: true }).waitFor();
    }
    assert.equal(await box.getByRole("button").count(), 0, "nothing to add on sway");
    await box.getByText("Hold to speak works as a toggle here").waitFor();
    await shoot(tab, "sway");
  });

  it("speaks every interface language", async () => {
    bridge = await startBridge({ env: session("GNOME") });
    const client = await connectClient(bridge);
    const codes = ["de", "en", "es", "fr", "id", "it", "ja", "ko", "pt", "ru", "th", "vi", "zh-Hans", "zh-Hant"];
    for (const code of codes) {
      const settings = await client.call("load_settings");
      await client.call("save_settings", { settings: { ...settings, hasCompletedOnboarding: true, interfaceLanguage: code } });
      await window?.context.close();
      window = await openMainWindow(browser, bridge, { onboarded: false });
      const texts = table(code);
      await window.go(texts["section.hotkeys"]);
      const box = window.tab.locator(".session-box");
      await box.getByText(texts["shortcuts.gnome.desc"]).waitFor();
      await box.getByText(texts["shortcuts.hold_toggles"]).waitFor();
      await box.getByRole("button", { name: texts["shortcuts.gnome.add"] }).waitFor();
      if (code === "ja") await shoot(window.tab, "gnome-ja");
    }
    client.close();
  });
});
