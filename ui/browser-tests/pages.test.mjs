// The main window's pages in chromium against the real core: each scenario starts from a fresh
// profile and checks the files the core keeps, not only what the page shows.

import assert from "node:assert/strict";
import { after, afterEach, before, describe, it } from "node:test";

import { fileSettles, launchBrowser, openMainWindow, startBridge } from "./harness.mjs";

describe("main window", () => {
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

  it("walks a new profile through the onboarding to the dashboard", async () => {
    bridge = await startBridge();
    window = await openMainWindow(browser, bridge, { onboarded: false });
    const { tab } = window;
    const dialog = tab.getByRole("dialog");
    await dialog.getByText("Welcome to Quorlet").waitFor();
    await dialog.getByRole("button", { name: "Get Started" }).click();
    for (const heading of ["Set Up Permissions", "Cloud Transcription", "Set Your Shortcuts"]) {
      await dialog.getByText(heading).waitFor();
      await dialog.getByRole("button", { name: "Continue" }).click();
    }
    await dialog.getByRole("button", { name: "Start Using Quorlet" }).click();
    await dialog.waitFor({ state: "detached" });
    await tab.getByRole("heading", { name: "Dashboard" }).waitFor();
    const settings = await fileSettles(bridge, "settings.json", (s) => s.hasCompletedOnboarding);
    assert.equal(settings.hasCompletedOnboarding, true);
  });

  it("saves a changed setting to settings.json at once", async () => {
    bridge = await startBridge();
    window = await openMainWindow(browser, bridge);
    await window.go("General");
    const autoPaste = window.tab.getByRole("switch", { name: "Auto-paste transcription" });
    const before = (await autoPaste.getAttribute("aria-checked")) === "true";
    await autoPaste.click();
    const settings = await fileSettles(bridge, "settings.json", (s) => s.autoPaste === !before);
    assert.equal(settings.autoPaste, !before);
    assert.equal(settings.hasCompletedOnboarding, true, "the rest of the record is kept");
  });

  it("records a new hotkey from a key press", async () => {
    bridge = await startBridge();
    window = await openMainWindow(browser, bridge);
    await window.go("Hotkeys");
    const button = window.tab.getByRole("button", { name: "Transcribe", exact: true });
    await button.click();
    await window.tab.getByText("Press keys…").waitFor();
    await window.tab.keyboard.press("Control+Alt+KeyK");
    const settings = await fileSettles(bridge, "settings.json", (s) => s.transcribeHotkey.key === "KeyK");
    assert.deepEqual(settings.transcribeHotkey, { keyCode: 0, modifiers: 0, ctrl: true, alt: true, shift: false, key: "KeyK" });
    await window.tab.getByText("Press keys…").waitFor({ state: "detached" });
  });

  it("creates, finds, edits and deletes a note", async () => {
    bridge = await startBridge();
    window = await openMainWindow(browser, bridge);
    const { tab } = window;
    await window.go("Notes");
    await tab.getByRole("button", { name: "New", exact: true }).first().click();
    await tab.getByRole("textbox", { name: "Title" }).fill("Groceries");
    await tab.getByRole("textbox", { name: "Note" }).fill("Oat milk and lemons");
    await tab.getByRole("textbox", { name: "Tags" }).fill("home, errands");
    await tab.getByRole("button", { name: "Save", exact: true }).click();
    let notes = await fileSettles(bridge, "notes.json", (list) => list.some((n) => n.title === "Groceries"));
    const created = notes.find((n) => n.title === "Groceries");
    assert.deepEqual(created.tags, ["home", "errands"]);
    await tab.getByText("Saved", { exact: true }).waitFor();
    // "Saved" stands where "Close" was; Escape closes the editor.
    await tab.getByRole("textbox", { name: "Title" }).focus();
    await tab.keyboard.press("Escape");
    await tab.getByRole("dialog").waitFor({ state: "detached" });

    const search = tab.getByRole("searchbox", { name: "Search" });
    await search.fill("lemons");
    await tab.locator(".note-card", { hasText: "Groceries" }).waitFor();
    assert.equal(await tab.locator(".note-card").count(), 1);
    await search.fill("no such words");
    await tab.getByText("No matching notes").waitFor();
    await search.fill("oat");

    await tab.locator(".note-card", { hasText: "Groceries" }).click();
    await tab.getByRole("textbox", { name: "Note" }).fill("Oat milk, lemons and coffee");
    await tab.getByRole("button", { name: "Save", exact: true }).click();
    notes = await fileSettles(bridge, "notes.json", (list) => list.some((n) => n.plainText.includes("coffee")));
    assert.equal(notes.find((n) => n.id === created.id).plainText, "Oat milk, lemons and coffee");

    tab.once("dialog", (dialog) => void dialog.accept());
    await tab.getByRole("button", { name: "Delete", exact: true }).click();
    notes = await fileSettles(bridge, "notes.json", (list) => !list.some((n) => n.id === created.id));
    assert.ok(!notes.some((n) => n.id === created.id));
  });

  it("adds snippets, reorders them and refuses a trigger already in use", async () => {
    bridge = await startBridge();
    window = await openMainWindow(browser, bridge);
    const { tab } = window;
    await window.go("Snippets");
    const trigger = tab.getByLabel("Trigger (e.g. signature)");
    const expansion = tab.getByLabel("Expansion");
    const add = tab.getByRole("button", { name: "Add", exact: true });
    for (const [word, text] of [
      ["address", "221B Baker Street"],
      ["signoff", "Best regards, Alex"],
    ]) {
      await trigger.fill(word);
      await expansion.fill(text);
      await add.click();
      await tab.getByText("Snippet added").waitFor();
    }
    let snippets = await fileSettles(bridge, "snippets.json", (list) => list.length === 2);
    assert.deepEqual(snippets.map((s) => s.trigger), ["address", "signoff"]);

    await tab.locator(".snippet-row").nth(1).getByRole("button", { name: "Move up" }).click();
    snippets = await fileSettles(bridge, "snippets.json", (list) => list[0]?.trigger === "signoff");
    assert.deepEqual(snippets.map((s) => s.trigger), ["signoff", "address"]);

    await trigger.fill("address");
    await expansion.fill("somewhere else");
    await tab.getByText("Another snippet already uses this trigger.").waitFor();
    assert.equal(await add.isDisabled(), true);
    assert.equal(bridge.readJson("snippets.json").length, 2);
  });

  it("copies a history entry to the clipboard and deletes another", async () => {
    const now = Math.floor(Date.now() / 1000);
    const entry = (id, text, age) => ({ id, text, timestamp: now - age, wasTranslated: false, targetLanguage: null, durationMs: 2100 });
    bridge = await startBridge({
      files: { "history.json": [entry("h1", "Meet at the station at nine.", 60), entry("h2", "Call the dentist tomorrow.", 7200)] },
    });
    window = await openMainWindow(browser, bridge);
    const { tab } = window;
    await window.go("History");
    const rows = tab.locator(".history-row");
    await rows.first().waitFor();
    await rows.nth(0).getByRole("button", { name: "Copy" }).click();
    await tab.waitForFunction(async () => (await navigator.clipboard.readText()) === "Meet at the station at nine.");
    await rows.nth(1).getByRole("button", { name: "Delete" }).click();
    const history = await fileSettles(bridge, "history.json", (list) => list.length === 1);
    assert.deepEqual(history.map((e) => e.id), ["h1"]);
    // The file is written before the command's answer reaches the page.
    await tab.waitForFunction(() => document.querySelectorAll(".history-row").length === 1);
  });

  it("switches the interface to German and then to Japanese", async () => {
    bridge = await startBridge();
    window = await openMainWindow(browser, bridge);
    const { tab } = window;
    await window.go("General");
    await tab.getByRole("combobox", { name: "Interface language" }).selectOption("de");
    await tab.getByRole("navigation").getByRole("button", { name: "Notizen" }).waitFor();
    await tab.getByRole("heading", { name: "Allgemein" }).waitFor();
    assert.equal((await fileSettles(bridge, "settings.json", (s) => s.interfaceLanguage === "de")).interfaceLanguage, "de");

    await tab.getByRole("combobox", { name: "Sprache der Oberfläche" }).selectOption("ja");
    await tab.getByRole("navigation").getByRole("button", { name: "メモ" }).waitFor();
    await tab.getByRole("combobox", { name: "表示言語" }).waitFor();
    assert.equal((await fileSettles(bridge, "settings.json", (s) => s.interfaceLanguage === "ja")).interfaceLanguage, "ja");
  });
});
