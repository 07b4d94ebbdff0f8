// The shapes the core's commands take and answer, under the names its command table gives
// them (see src/generated/commands.ts, written from that table).

export type { AskResult, TranslationLanguage } from "../ask/state";
export type { AuthState } from "../main/pages/Account";
export type { HistoryEntry } from "../main/pages/History";
export type { Usage } from "../main/usage";
export type { CoreState, OverlayState } from "../overlay/state";
export type { Platform } from "./i18n/localize";
export type { Note, NoteDraft } from "./notes";
export type { DesktopSession } from "./session";
export type { Settings } from "./settings";
export type { Snippet } from "./snippets";
export type { Update } from "./updates";
