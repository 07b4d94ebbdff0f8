// The one place that knows how pages talk to the core.
//
// Page → core: a JSON text posted to the native message handler "quorlet":
//   {"id":N,"cmd":NAME,"args":{…}}     a command of the core's table
//   {"id":N,"shell":NAME,"args":{…}}   a request to the window shell itself
//   {"emit":NAME,"payload":…}          an event relayed to every window
// Core → page: window.__quorlet_receive(MESSAGE) with
//   {"id":N,"result":…} or {"id":N,"error":TEXT}   the answer to call N
//   {"event":NAME,"payload":…}                     an event

export interface NativeBridge {
  postMessage(message: string): void;
}

export type Listener<T = unknown> = (payload: T) => void;
export type Unlisten = () => void;

interface Pending {
  resolve: (value: unknown) => void;
  reject: (error: string) => void;
}

type IncomingMessage =
  | { id: number; result?: unknown; error?: unknown }
  | { event: string; payload?: unknown };

export const NO_BRIDGE_ERROR = "Quorlet is not reachable from this page";

export class Ipc {
  private nextId = 1;
  private readonly pending = new Map<number, Pending>();
  private readonly listeners = new Map<string, Set<Listener>>();

  constructor(private readonly bridge: NativeBridge | undefined) {}

  invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.call<T>({ cmd, args });
  }

  // Requests to the window shell (hide this window, open a link in the browser).
  shell<T = unknown>(request: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.call<T>({ shell: request, args });
  }

  listen<T = unknown>(event: string, callback: Listener<T>): Unlisten {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    const listener = callback as Listener;
    set.add(listener);
    return () => {
      set.delete(listener);
    };
  }

  // Sent to every window, this one included.
  emit(event: string, payload: unknown = null): void {
    this.bridge?.postMessage(JSON.stringify({ emit: event, payload }));
  }

  // Entry point for the core's messages.
  receive(message: unknown): void {
    if (typeof message !== "object" || message === null) return;
    const incoming = message as IncomingMessage;
    if ("event" in incoming && typeof incoming.event === "string") {
      this.dispatchEvent(incoming.event, incoming.payload ?? null);
      return;
    }
    if ("id" in incoming && typeof incoming.id === "number") {
      const pending = this.pending.get(incoming.id);
      if (!pending) return;
      this.pending.delete(incoming.id);
      if ("error" in incoming) {
        pending.reject(String(incoming.error));
      } else {
        pending.resolve(incoming.result ?? null);
      }
    }
  }

  private call<T>(message: Record<string, unknown>): Promise<T> {
    if (!this.bridge) return Promise.reject(NO_BRIDGE_ERROR);
    const id = this.nextId++;
    const text = JSON.stringify({ id, ...message });
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
      try {
        this.bridge!.postMessage(text);
      } catch (error) {
        this.pending.delete(id);
        reject(String(error));
      }
    });
  }

  private dispatchEvent(event: string, payload: unknown): void {
    const set = this.listeners.get(event);
    if (!set) return;
    for (const listener of [...set]) {
      try {
        listener(payload);
      } catch (error) {
        console.error(`listener for "${event}" failed`, error);
      }
    }
  }
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quorlet?: NativeBridge } };
    __quorlet_receive?: (message: unknown) => void;
  }
}

function connect(): Ipc {
  const ipc = new Ipc(typeof window === "undefined" ? undefined : window.webkit?.messageHandlers?.quorlet);
  if (typeof window !== "undefined") window.__quorlet_receive = (message) => ipc.receive(message);
  return ipc;
}

const ipc = connect();

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return ipc.invoke<T>(cmd, args);
}

export function listen<T = unknown>(event: string, callback: Listener<T>): Unlisten {
  return ipc.listen<T>(event, callback);
}

export function emit(event: string, payload: unknown = null): void {
  ipc.emit(event, payload);
}

export function hideCurrentWindow(): Promise<void> {
  return ipc.shell<void>("hide_window");
}

export function openUrl(url: string): Promise<void> {
  return ipc.shell<void>("open_url", { url });
}
