import { describe, expect, it } from "vitest";

import {
  INITIAL_PAGE_STATE,
  applyOverlayState,
  elapsedSeconds,
  formatElapsed,
  isOverlayState,
  nextDots,
  type OverlayState,
  type PageState,
} from "../src/overlay/state";

const NOW = 1_700_000_000_000;

describe("elapsed time", () => {
  it.each([
    { sinceStart: 0, shown: "0.0s" },
    { sinceStart: 99, shown: "0.0s" },
    { sinceStart: 2960, shown: "2.9s" },
    { sinceStart: 3470, shown: "3.4s" },
    { sinceStart: 3000, shown: "3.0s" },
    { sinceStart: 125_990, shown: "125.9s" },
    { sinceStart: -500, shown: "0.0s" },
  ])("$sinceStart ms after the start shows $shown", ({ sinceStart, shown }) => {
    expect(formatElapsed(elapsedSeconds(NOW - sinceStart, NOW))).toBe(shown);
  });

  it("cycles the dots 1, 2, 3, 1", () => {
    expect([nextDots(1), nextDots(2), nextDots(3)]).toEqual([2, 3, 1]);
  });
});

describe("applying a core state", () => {
  const recording: PageState = { view: "recording", startMs: NOW - 1000, elapsedSeconds: 1, dots: 2, message: "" };

  it.each<{ name: string; from: PageState; state: OverlayState; expected: Partial<PageState> }>([
    {
      name: "recording with a start time",
      from: INITIAL_PAGE_STATE,
      state: { state: "recording", started_at_ms: NOW - 2960 },
      expected: { view: "recording", startMs: NOW - 2960, elapsedSeconds: 2.9 },
    },
    {
      name: "recording without a start time counts from now",
      from: INITIAL_PAGE_STATE,
      state: { state: "recording" },
      expected: { view: "recording", startMs: NOW, elapsedSeconds: 0 },
    },
    {
      name: "transcribing keeps the dots",
      from: recording,
      state: { state: "transcribing" },
      expected: { view: "transcribing", dots: 2 },
    },
    {
      name: "done shows the empty panel, not the text",
      from: recording,
      state: { state: "done", text: "hello" },
      expected: { view: "idle", startMs: null },
    },
    {
      name: "copied shows its notice, not the text",
      from: recording,
      state: { state: "copied", text: "hello" },
      expected: { view: "copied", startMs: null },
    },
    {
      name: "idle forgets the start time",
      from: recording,
      state: { state: "idle" },
      expected: { view: "idle", startMs: null },
    },
    {
      name: "error shows its message",
      from: recording,
      state: { state: "error", message: "Microphone not available" },
      expected: { view: "error", message: "Microphone not available" },
    },
  ])("$name", ({ from, state, expected }) => {
    expect(applyOverlayState(from, state, NOW)).toMatchObject(expected);
  });

  it.each([null, "recording", {}, { state: "paused" }, { state: 3 }])("rejects %j as a core state", (value) => {
    expect(isOverlayState(value)).toBe(false);
  });
});
