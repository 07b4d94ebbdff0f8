import type { LucideIcon } from "lucide-preact";
import { CircleUser, History, Keyboard, Languages, LayoutDashboard, Mic, NotebookPen, Settings, TextQuote } from "lucide-preact";

export type PageKey =
  | "dashboard"
  | "general"
  | "notes"
  | "models"
  | "language"
  | "shortcut"
  | "snippets"
  | "history"
  | "account";

export interface NavEntry {
  key: PageKey;
  labelKey: string;
  label: string;
  icon: LucideIcon;
}

export const NAV_ENTRIES: readonly NavEntry[] = [
  { key: "dashboard", labelKey: "sidebar.dashboard", label: "Dashboard", icon: LayoutDashboard },
  { key: "general", labelKey: "settings.tab.general", label: "General", icon: Settings },
  { key: "notes", labelKey: "sidebar.notes", label: "Notes", icon: NotebookPen },
  { key: "models", labelKey: "settings.tab.dictation", label: "Dictation", icon: Mic },
  { key: "language", labelKey: "section.language", label: "Language", icon: Languages },
  { key: "shortcut", labelKey: "section.hotkeys", label: "Shortcuts", icon: Keyboard },
  { key: "snippets", labelKey: "settings.tab.snippets", label: "Snippets", icon: TextQuote },
  { key: "history", labelKey: "sidebar.history", label: "History", icon: History },
  { key: "account", labelKey: "settings.tab.account", label: "Account", icon: CircleUser },
];

export type Navigate = (page: PageKey) => void;
