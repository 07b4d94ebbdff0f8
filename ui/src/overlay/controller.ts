// Keeps the overlay's page state in step with the core: the "overlay" event, a poll of
// cmd_get_overlay_state every 700 ms (covering events sent before the page listened or
// while it was hidden), and the elapsed-time and dots timers of the recording view.

import type { Core } from "../shared/core";
import {
  INITIAL_PAGE_STATE,
  applyOverlayState,
  elapsedSeconds,
  isOverlayState,
  nextDots,
  type PageState,
} from "./state";

export const POLL_INTERVAL_MS = 700;
export const ELAPSED_INTERVAL_MS = 100;
export const DOTS_INTERVAL_MS = 500;

export type OverlayIpc = Pick<Core, "invoke" | "listen">;

export class OverlayController {
  private page: PageState = INITIAL_PAGE_STATE;
  private readonly subscribers = new Set<(page: PageState) => void>();
  private timers: ReturnType<typeof setInterval>[] = [];
  private poller: ReturnType<typeof setInterval> | undefined;
  private unlisten: (() => void) | undefined;

  constructor(private readonly ipc: OverlayIpc) {}

  get state(): PageState {
    return this.page;
  }

  subscribe(callback: (page: PageState) => void): () => void {
    this.subscribers.add(callback);
    return () => {
      this.subscribers.delete(callback);
    };
  }

  start(): void {
    this.unlisten = this.ipc.listen("overlay", (payload) => this.apply(payload));
    this.poll();
    this.poller = setInterval(() => this.poll(), POLL_INTERVAL_MS);
  }

  stop(): void {
    this.unlisten?.();
    this.unlisten = undefined;
    clearInterval(this.poller);
    this.poller = undefined;
    this.stopTimers();
  }

  apply(payload: unknown): void {
    if (!isOverlayState(payload)) return;
    const before = this.page;
    this.page = applyOverlayState(before, payload, Date.now());
    if (this.page.view !== before.view || this.page.startMs !== before.startMs) this.restartTimers();
    this.publish();
  }

  private poll(): void {
    this.ipc.invoke("cmd_get_overlay_state").then(
      (state) => this.apply(state),
      () => {},
    );
  }

  private restartTimers(): void {
    this.stopTimers();
    const { view, startMs } = this.page;
    if (view !== "recording" || startMs === null) return;
    this.timers.push(
      setInterval(() => this.update({ elapsedSeconds: elapsedSeconds(startMs, Date.now()) }), ELAPSED_INTERVAL_MS),
      setInterval(() => this.update({ dots: nextDots(this.page.dots) }), DOTS_INTERVAL_MS),
    );
  }

  private stopTimers(): void {
    for (const timer of this.timers) clearInterval(timer);
    this.timers = [];
  }

  private update(change: Partial<PageState>): void {
    this.page = { ...this.page, ...change };
    this.publish();
  }

  private publish(): void {
    for (const subscriber of [...this.subscribers]) subscriber(this.page);
  }
}
