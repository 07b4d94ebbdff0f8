// What the pages need from the core, as one object so tests can hand in a fake.

import { createContext } from "preact";
import { useContext } from "preact/hooks";

import { emit, hideCurrentWindow, invoke, listen, openUrl, type CommandAnswer, type CommandArgs, type CommandName } from "../ipc";
import type { Platform } from "./i18n/localize";

export interface Core {
  invoke<C extends CommandName>(cmd: C, ...args: CommandArgs<C>): Promise<CommandAnswer<C>>;
  listen<T = unknown>(event: string, callback: (payload: T) => void): () => void;
  emit(event: string, payload?: unknown): void;
  hideWindow(): Promise<void>;
  openUrl(url: string): Promise<void>;
}

export const nativeCore: Core = { invoke, listen, emit, hideWindow: hideCurrentWindow, openUrl };

export const CoreContext = createContext<Core>(nativeCore);

export function useCore(): Core {
  return useContext(CoreContext);
}

// What the page can tell on its own, for the moment before the core has answered.
export function guessPlatform(userAgent: string): Platform {
  if (/Windows/.test(userAgent)) return { os: "windows", name: "Windows" };
  if (/Macintosh|Mac OS X/.test(userAgent)) return { os: "macos", name: "macOS" };
  return { os: "linux", name: "Linux" };
}

function isPlatform(value: unknown): value is Platform {
  const candidate = value as Platform | null;
  return typeof candidate?.os === "string" && typeof candidate?.name === "string" && candidate.name !== "";
}

export async function loadPlatform(core: Core): Promise<Platform> {
  const guess = guessPlatform(typeof navigator === "undefined" ? "" : navigator.userAgent);
  try {
    const answer = await core.invoke("cmd_platform");
    return isPlatform(answer) ? answer : guess;
  } catch {
    return guess;
  }
}
