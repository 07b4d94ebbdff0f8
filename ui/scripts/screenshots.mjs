// Renders every page of the main window, the recording overlay and the Ask and note windows
// to PNG files, with the
// same browser and bridge as the browser tests: node scripts/screenshots.mjs OUT_DIR

import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";

import { connectClient, emitUntilShown, holdCommand, launchBrowser, openPage, startBridge } from "../browser-tests/harness.mjs";

const out = resolve(process.argv[2] ?? "screenshots");
mkdirSync(out, { recursive: true });

// Sidebar labels of the main window, in their order, and the file each page is saved as.
const MAIN_PAGES = [
  ["Dashboard", "main-dashboard"],
  ["General", "main-general"],
  ["Notes", "main-notes"],
  ["Dictation", "main-dictation"],
  ["Language", "main-language"],
  ["Hotkeys", "main-shortcuts"],
  ["Snippets", "main-snippets"],
  ["History", "main-history"],
  ["Account", "main-account"],
];

const now = Math.floor(Date.now() / 1000);
const bridge = await startBridge({
  files: {
    "history.json": [
      { id: "h1", text: "Ship the release notes on Friday and ask Dana about the beta feedback.", timestamp: now - 120, wasTranslated: false, targetLanguage: null, durationMs: 4200 },
      { id: "h2", text: "Bonjour, je serai en retard de dix minutes.", timestamp: now - 5400, wasTranslated: true, targetLanguage: "French", durationMs: 2600 },
    ],
  },
});
const browser = await launchBrowser();
const saved = [];
try {
  const client = await connectClient(bridge);
  // A profile past its onboarding, with something in each list.
  const settings = await client.call("load_settings");
  await client.call("save_settings", { settings: { ...settings, hasCompletedOnboarding: true } });
  await client.call("cmd_save_note", {
    title: "Team sync",
    body: "Ship the release notes on Friday.\nAsk Dana about the beta feedback.",
    tags: ["work", "meetings"],
  });
  await client.call("cmd_save_snippets", {
    snippets: [
      { id: "8d0f5c1e-2b7a-4c39-9a53-1f6e2d7c4b10", trigger: "address", content: "221B Baker Street, London" },
      { id: "3e9b7a42-6c1d-4f85-b0e2-9a4d5c8f7e21", trigger: "signoff", content: "Best regards,\nAlex" },
    ],
  });

  const main = await openPage(browser, bridge, "index.html", { viewport: { width: 1100, height: 760 } });
  await main.tab.waitForLoadState("networkidle");
  for (const [label, name] of MAIN_PAGES) {
    const entry = main.tab.getByRole("navigation").getByText(label, { exact: true });
    if ((await entry.count()) === 0) {
      console.warn(`no sidebar entry "${label}"; skipped`);
      continue;
    }
    await entry.first().click();
    await main.tab.waitForTimeout(400);
    const file = join(out, `${name}.png`);
    await main.tab.screenshot({ path: file });
    saved.push(file);
  }
  if (saved.length === 0) {
    const file = join(out, "main.png");
    await main.tab.screenshot({ path: file });
    saved.push(file);
  }

  const overlay = await openPage(browser, bridge, "overlay.html", { viewport: { width: 460, height: 110 } });
  await overlay.tab.waitForLoadState("networkidle");
  await holdCommand(overlay.tab, "cmd_get_overlay_state");
  await emitUntilShown(client, "overlay", { state: "recording", started_at_ms: Date.now() - 4000 }, overlay.tab.getByText("Recording").first());
  await overlay.tab.waitForTimeout(300);
  const overlayFile = join(out, "overlay.png");
  await overlay.tab.screenshot({ path: overlayFile });
  saved.push(overlayFile);

  const ask = await openPage(browser, bridge, "ask.html", { viewport: { width: 520, height: 560 } });
  const note = await openPage(browser, bridge, "note.html", { viewport: { width: 520, height: 620 } });
  await ask.tab.waitForLoadState("networkidle");
  await note.tab.waitForLoadState("networkidle");
  // The core's events as a finished Ask request and a finished note recording send them.
  await emitUntilShown(client, "ask-result", {
    mode: "answer",
    instruction: "What is the capital of Australia?",
    selectedText: "",
    answer: "Canberra is the capital of Australia.",
    usedWeb: false,
    targetLanguage: "",
    targetLanguageCode: "",
    error: null,
  }, ask.tab.getByText("Canberra is the capital of Australia."));
  await emitUntilShown(client, "note-draft", {
    title: "Groceries",
    body: "Oat milk, coffee beans and lemons.",
    tags: ["home"],
  }, async () => (await note.tab.locator("textarea").first().inputValue()).includes("Oat milk"));
  for (const [window, name] of [
    [ask, "ask"],
    [note, "note"],
  ]) {
    const file = join(out, `${name}.png`);
    await window.tab.screenshot({ path: file });
    saved.push(file);
  }
  client.close();
} finally {
  await browser.close();
  await bridge.stop();
}
for (const file of saved) console.log(file);
