// The one place that knows how pages talk to the core.
//
// Page → core: a JSON text posted to the web view's native channel (WebKitGTK's message
// handler "quorlet", or WebView2's window.chrome.webview):
//   {"id":N,"cmd":NAME,"args":{…}}     a command of the core's table
//   {"id":N,"shell":NAME,"args":{…}}   a request to the window shell itself
//   {"emit":NAME,"payload":…}          an event relayed to every window
// Core → page: window.__quorlet_receive(MESSAGE) (WebKitGTK), or a WebView2 "message" event
// whose data is MESSAGE, with
//   {"id":N,"result":…} or {"id":N,"error":TEXT}   the answer to call N
//   {"event":NAME,"payload":…}                     an event
//
// A page served by the development bridge (`quorlet-cli serve-ui`, loaded over http with
// ?token=… in its address) sends the same texts with POST /bridge and receives the same
// messages as server-sent events from /events.

import type { Commands } from "./generated/commands";

// A command of the core's table, the arguments a page passes it (none, or one object) and its
// answer. The table is declared from the core's own, so a name or shape the core no longer has
// fails the type check.
export type CommandName = keyof Commands;
export type CommandArgs<C extends CommandName> = Commands[C]["args"];
export type CommandAnswer<C extends CommandName> = Commands[C]["answer"];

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

// The page's half of the development bridge. The event stream carries every answer, so
// messages wait until it is open; a message the server refuses is answered with an error
// here, so that no call waits for ever.
export interface EventStream {
  onopen: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
}

export interface HttpBridgeOptions {
  token: string;
  // The page's file ("index.html"): it tells the core which window this page is.
  page: string;
  deliver: (message: unknown) => void;
  fetch?: typeof fetch;
  openEvents?: (url: string) => EventStream;
  connection?: string;
}

export class HttpBridge implements NativeBridge {
  private readonly waiting: string[] = [];
  private open = false;
  private readonly connection: string;
  private readonly fetch: typeof fetch;

  constructor(private readonly options: HttpBridgeOptions) {
    this.connection = options.connection ?? randomConnectionName();
    this.fetch = options.fetch ?? ((input, init) => fetch(input, init));
    const query = new URLSearchParams({
      token: options.token,
      connection: this.connection,
      page: options.page,
    });
    const openEvents = options.openEvents ?? ((url: string) => new EventSource(url));
    const events = openEvents(`/events?${query}`);
    events.onopen = () => {
      this.open = true;
      for (const text of this.waiting.splice(0)) this.send(text);
    };
    events.onmessage = (event) => {
      try {
        options.deliver(JSON.parse(String(event.data)));
      } catch (error) {
        console.error("unreadable message from the development bridge", error);
      }
    };
  }

  postMessage(message: string): void {
    if (this.open) {
      this.send(message);
    } else {
      this.waiting.push(message);
    }
  }

  private send(text: string): void {
    const query = new URLSearchParams({ connection: this.connection });
    this.fetch(`/bridge?${query}`, {
      method: "POST",
      headers: { "X-Quorlet-Token": this.options.token, "Content-Type": "text/plain;charset=UTF-8" },
      body: text,
    }).then(
      (response) => {
        if (!response.ok) this.fail(text);
      },
      () => this.fail(text),
    );
  }

  private fail(text: string): void {
    const id = (JSON.parse(text) as { id?: unknown }).id;
    if (typeof id === "number") this.options.deliver({ id, error: NO_BRIDGE_ERROR });
  }
}

function randomConnectionName(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

// The development bridge's token when this page was loaded from it.
export function developmentToken(location: { protocol: string; search: string }): string | null {
  if (location.protocol !== "http:" && location.protocol !== "https:") return null;
  return new URLSearchParams(location.search).get("token");
}

// WebView2's channel: the page posts texts and hears the core's messages as events.
export interface WebViewChannel {
  postMessage(message: string): void;
  addEventListener(type: "message", listener: (event: { data: unknown }) => void): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quorlet?: NativeBridge } };
    chrome?: { webview?: WebViewChannel };
    __quorlet_receive?: (message: unknown) => void;
  }
}

// The web view's own bridge, if the page runs in one; WebView2's messages go to `deliver`.
export function nativeBridge(
  host: { webkit?: Window["webkit"]; chrome?: Window["chrome"] },
  deliver: (message: unknown) => void,
): NativeBridge | undefined {
  const webkit = host.webkit?.messageHandlers?.quorlet;
  if (webkit) return webkit;
  const webview = host.chrome?.webview;
  if (!webview) return undefined;
  webview.addEventListener("message", (event) => deliver(event.data));
  return { postMessage: (message) => webview.postMessage(message) };
}

function connect(): Ipc {
  if (typeof window === "undefined") return new Ipc(undefined);
  let ipc: Ipc | undefined;
  let bridge = nativeBridge(window, (message) => ipc?.receive(message));
  const token = bridge ? null : developmentToken(window.location);
  if (token) {
    bridge = new HttpBridge({
      token,
      page: window.location.pathname.replace(/^\/+/, "") || "index.html",
      deliver: (message) => ipc?.receive(message),
    });
  }
  ipc = new Ipc(bridge);
  const connected = ipc;
  window.__quorlet_receive = (message) => connected.receive(message);
  return connected;
}

const ipc = connect();

export function invoke<C extends CommandName>(cmd: C, ...args: CommandArgs<C>): Promise<CommandAnswer<C>> {
  const [named] = args as unknown[];
  return ipc.invoke<CommandAnswer<C>>(cmd, (named ?? {}) as Record<string, unknown>);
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
