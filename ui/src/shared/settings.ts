// The pages' side of the settings: normalisation of what the core returns, and saving the
// whole record on every change. The record and its defaults are declared from the core's own
// settings table.

import type { Core } from "./core";
import { SETTINGS_DEFAULTS, type Settings } from "../generated/settings";

export interface ProviderConfig {
  apiKey?: string;
  endpoint?: string;
  model?: string;
}

export { SETTINGS_DEFAULTS, type Settings };

const RENAMED_STYLES: Readonly<Record<string, string>> = { conversation: "concise", professional: "formal" };

export function normalizeSettings(loaded: unknown): Settings {
  const record: Settings = { ...SETTINGS_DEFAULTS, ...(isObject(loaded) ? (loaded as Partial<Settings>) : {}) };
  record.transcriptionMode = "cloud";
  record.polishStyle = RENAMED_STYLES[record.polishStyle] ?? record.polishStyle;
  if (record.polishProvider === "ollama") record.polishProvider = "cloud";
  return record;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// The provider's own entry of polishConfig, empty when missing or not an object.
export function providerConfig(settings: Settings, provider: string): ProviderConfig {
  const config = settings.polishConfig;
  if (!isObject(config)) return {};
  const entry = config[provider];
  return isObject(entry) ? (entry as ProviderConfig) : {};
}

export function withProviderField(
  settings: Settings,
  provider: string,
  field: keyof ProviderConfig,
  value: string,
): unknown {
  const config = isObject(settings.polishConfig) ? settings.polishConfig : {};
  return { ...config, [provider]: { ...providerConfig(settings, provider), [field]: value } };
}

export type SettingsIpc = Pick<Core, "invoke">;

export class SettingsStore {
  private current: Settings = { ...SETTINGS_DEFAULTS };
  private done = false;
  private changes = 0;
  private readonly subscribers = new Set<() => void>();

  constructor(private readonly ipc: SettingsIpc) {}

  get settings(): Settings {
    return this.current;
  }

  get loaded(): boolean {
    return this.done;
  }

  // Counts every change, so a late subscriber can tell it missed one.
  get version(): number {
    return this.changes;
  }

  subscribe(callback: () => void): () => void {
    this.subscribers.add(callback);
    return () => {
      this.subscribers.delete(callback);
    };
  }

  async load(): Promise<void> {
    try {
      this.current = normalizeSettings(await this.ipc.invoke("load_settings"));
    } catch (error) {
      console.error("load_settings failed, using defaults:", error);
    }
    this.done = true;
    this.publish();
  }

  update<K extends keyof Settings>(member: K, value: Settings[K]): Promise<void> {
    this.current = { ...this.current, [member]: value };
    this.publish();
    return this.ipc.invoke("save_settings", { settings: this.current }).then(
      () => undefined,
      (error) => console.error("save_settings failed:", error),
    );
  }

  private publish(): void {
    this.changes++;
    for (const subscriber of [...this.subscribers]) subscriber();
  }
}
