// @vitest-environment jsdom
import { h, render } from "preact";
import { afterEach, describe, expect, it } from "vitest";

import { OverlayView } from "../src/overlay/Overlay";
import type { PageState } from "../src/overlay/state";

const root = document.createElement("div");
document.body.appendChild(root);

afterEach(() => render(null, root));

function show(page: Partial<PageState>): HTMLElement {
  render(h(OverlayView, { page: { view: "idle", startMs: null, elapsedSeconds: 0, dots: 1, message: "", ...page } }), root);
  return root.querySelector(".panel") as HTMLElement;
}

describe("overlay views", () => {
  it.each<{ name: string; page: Partial<PageState>; text: string; canvas: boolean }>([
    { name: "recording", page: { view: "recording", elapsedSeconds: 3.4, dots: 3 }, text: "Recording...3.4s", canvas: true },
    { name: "transcribing", page: { view: "transcribing", dots: 2 }, text: "Transcribing..Getting your words…", canvas: false },
    {
      name: "error",
      page: { view: "error", message: "Microphone not available" },
      text: "Something went wrongMicrophone not available",
      canvas: false,
    },
    { name: "copied", page: { view: "copied" }, text: "Copied — press Ctrl+V to paste", canvas: false },
    { name: "idle", page: { view: "idle" }, text: "", canvas: false },
  ])("$name view", ({ name, page, text, canvas }) => {
    const panel = show(page);
    expect(panel.dataset.view).toBe(name);
    expect(panel.textContent).toBe(text);
    expect(panel.querySelector("canvas") !== null).toBe(canvas);
  });
});
