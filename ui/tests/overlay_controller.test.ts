import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { OverlayController, type OverlayIpc } from "../src/overlay/controller";
import { formatElapsed } from "../src/overlay/state";

const START = 1_700_000_000_000;

// Answers polls with whatever the test says the core's state is.
class FakeCore implements OverlayIpc {
  polls = 0;
  answer: () => Promise<unknown> = () => Promise.resolve({ state: "idle" });
  private listeners = new Map<string, (payload: unknown) => void>();

  invoke<T>(cmd: string, ..._args: unknown[]): Promise<T> {
    expect(cmd).toBe("cmd_get_overlay_state");
    this.polls++;
    return this.answer() as Promise<T>;
  }

  listen<T>(event: string, callback: (payload: T) => void): () => void {
    this.listeners.set(event, callback as (payload: unknown) => void);
    return () => this.listeners.delete(event);
  }

  send(payload: unknown): void {
    this.listeners.get("overlay")?.(payload);
  }

  get listening(): boolean {
    return this.listeners.has("overlay");
  }
}

let core: FakeCore;
let controller: OverlayController;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
  core = new FakeCore();
  controller = new OverlayController(core);
});

afterEach(() => {
  controller.stop();
  vi.useRealTimers();
});

const shown = () => formatElapsed(controller.state.elapsedSeconds);

describe("recording view timers", () => {
  it("shows 2.9s at once for a start 2.96 s ago and 3.0s within the next 100 ms", () => {
    controller.apply({ state: "recording", started_at_ms: START - 2960 });
    expect(shown()).toBe("2.9s");
    vi.advanceTimersByTime(100);
    expect(shown()).toBe("3.0s");
  });

  it("counts from the moment a recording without start time arrived", () => {
    controller.apply({ state: "recording" });
    vi.advanceTimersByTime(1250);
    expect(shown()).toBe("1.2s");
  });

  it("cycles the dots every 500 ms", () => {
    controller.apply({ state: "recording", started_at_ms: START });
    const dots: number[] = [controller.state.dots];
    for (let i = 0; i < 4; i++) {
      vi.advanceTimersByTime(500);
      dots.push(controller.state.dots);
    }
    expect(dots).toEqual([1, 2, 3, 1, 2]);
  });

  it("stops both timers when the view changes, keeping the dots in the transcribing view", () => {
    controller.apply({ state: "recording", started_at_ms: START });
    vi.advanceTimersByTime(1000);
    controller.apply({ state: "transcribing" });
    const frozen = controller.state;
    vi.advanceTimersByTime(3000);
    expect(controller.state).toEqual(frozen);
    expect(frozen.dots).toBe(3);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("does not restart the timers when the same recording is reported again", () => {
    controller.apply({ state: "recording", started_at_ms: START });
    vi.advanceTimersByTime(400);
    controller.apply({ state: "recording", started_at_ms: START });
    vi.advanceTimersByTime(100);
    expect(controller.state.dots).toBe(2);
  });

  it("stays frozen at 0.0s and one dot until the first state arrives", () => {
    vi.advanceTimersByTime(5000);
    expect(controller.state).toMatchObject({ view: "recording", elapsedSeconds: 0, dots: 1 });
  });
});

describe("event and poll", () => {
  it("polls once at start and then every 700 ms", async () => {
    controller.start();
    expect(core.polls).toBe(1);
    await vi.advanceTimersByTimeAsync(2100);
    expect(core.polls).toBe(4);
  });

  it("lets the last state applied win and matches the core within 700 ms", async () => {
    core.answer = () => Promise.resolve({ state: "transcribing" });
    controller.start();
    await vi.advanceTimersByTimeAsync(0);
    core.send({ state: "error", message: "boom" });
    expect(controller.state.view).toBe("error");
    await vi.advanceTimersByTimeAsync(700);
    expect(controller.state.view).toBe("transcribing");
  });

  it("leaves the view unchanged when a poll fails", async () => {
    core.answer = () => Promise.reject("bridge down");
    controller.start();
    core.send({ state: "error", message: "No speech detected" });
    await vi.advanceTimersByTimeAsync(1400);
    expect(controller.state).toMatchObject({ view: "error", message: "No speech detected" });
  });

  it("ignores payloads that are not overlay states", () => {
    controller.start();
    core.send({ state: "transcribing" });
    core.send({ nonsense: true });
    expect(controller.state.view).toBe("transcribing");
  });

  it("stops listening, polling and counting when stopped", () => {
    controller.start();
    controller.apply({ state: "recording", started_at_ms: START });
    controller.stop();
    expect(core.listening).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("tells subscribers about every change", () => {
    const views: string[] = [];
    controller.subscribe((page) => views.push(page.view));
    controller.apply({ state: "recording", started_at_ms: START });
    controller.apply({ state: "done", text: "x" });
    expect(views).toEqual(["recording", "idle"]);
  });
});
