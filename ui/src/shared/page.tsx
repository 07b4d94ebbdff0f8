// Everything a window's page shares: the core, its settings store, and the language
// and platform words that follow the store.

import { createContext, render, type ComponentChildren, type VNode } from "preact";
import { useContext, useEffect, useMemo, useState } from "preact/hooks";

import { CoreContext, guessPlatform, loadPlatform, type Core } from "./core";
import { I18nContext, makeI18n } from "./i18n/context";
import { resolveLanguage } from "./i18n/languages";
import type { Platform } from "./i18n/localize";
import { cachedTable, loadTable } from "./i18n/tables";
import { SettingsStore, type Settings } from "./settings";

export const StoreContext = createContext<SettingsStore | null>(null);

export function useStore(): SettingsStore {
  const store = useContext(StoreContext);
  if (!store) throw new Error("no settings store");
  return store;
}

// Renders the component again on every change of the store, including one that came
// between the first render and the subscription.
function useStoreVersion(store: SettingsStore): void {
  const [, setVersion] = useState(store.version);
  useEffect(() => {
    const unsubscribe = store.subscribe(() => setVersion(store.version));
    setVersion(store.version);
    return unsubscribe;
  }, [store]);
}

export function useSettings(): Settings {
  const store = useStore();
  useStoreVersion(store);
  return store.settings;
}

export function useLoaded(): boolean {
  const store = useStore();
  useSettings();
  return store.loaded;
}

export interface PageRootProps {
  core: Core;
  store: SettingsStore;
  platform: Platform;
  children: ComponentChildren;
}

export function PageRoot({ core, store, platform, children }: PageRootProps) {
  useStoreVersion(store);
  const language = resolveLanguage(store.settings.interfaceLanguage);
  const [table, setTable] = useState(() => ({ language, messages: cachedTable(language) }));
  useEffect(() => {
    if (table.language === language) return;
    let current = true;
    void loadTable(language).then((messages) => {
      if (current) setTable({ language, messages });
    });
    return () => {
      current = false;
    };
  }, [language]);
  // Until the new table is in, the previous language stays on screen.
  const i18n = useMemo(() => makeI18n(table.language, table.messages, platform), [table, platform]);
  useEffect(() => {
    document.documentElement.lang = table.language;
  }, [table.language]);
  return (
    <CoreContext.Provider value={core}>
      <StoreContext.Provider value={store}>
        <I18nContext.Provider value={i18n}>{children}</I18nContext.Provider>
      </StoreContext.Provider>
    </CoreContext.Provider>
  );
}

const FIRST_PAINT_WAIT_MS = 1500;

// Renders once the settings, their language table and the platform are known, or after
// a short wait, so a page does not flash English before its own language.
export async function startPage(core: Core, page: () => VNode, root: HTMLElement): Promise<SettingsStore> {
  const store = new SettingsStore(core);
  let platform = guessPlatform(navigator.userAgent);
  const ready = Promise.all([
    loadPlatform(core).then((answer) => {
      platform = answer;
    }),
    store.load().then(() => loadTable(resolveLanguage(store.settings.interfaceLanguage))),
  ]);
  await Promise.race([ready, new Promise((resolve) => setTimeout(resolve, FIRST_PAINT_WAIT_MS))]);
  const draw = () =>
    render(
      <PageRoot core={core} store={store} platform={platform}>
        {page()}
      </PageRoot>,
      root,
    );
  draw();
  void ready.then(draw);
  return store;
}
