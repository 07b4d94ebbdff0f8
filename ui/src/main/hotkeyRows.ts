import type { LucideIcon } from "lucide-preact";
import { AudioLines, Languages, Mic, MessageCircleQuestion, NotebookPen } from "lucide-preact";

import type { Settings } from "../shared/settings";

export type HotkeyMember = "transcribeHotkey" | "translateHotkey" | "holdHotkey" | "notesHotkey" | "askHotkey";

export interface HotkeyRow {
  member: HotkeyMember;
  icon: LucideIcon;
  titleKey: string;
  title: string;
  hintKey: string;
  hint: string;
}

export const HOTKEY_ROWS: readonly HotkeyRow[] = [
  { member: "transcribeHotkey", icon: Mic, titleKey: "row.transcribe", title: "Transcribe", hintKey: "row.transcribe.desc", hint: "Press once to start recording, press again to transcribe and paste." },
  {
    member: "translateHotkey",
    icon: Languages,
    titleKey: "row.translate",
    title: "Translate",
    hintKey: "row.translate.desc",
    hint: "Same as Transcribe but adds translation to your output language before pasting. Requires sign-in.",
  },
  { member: "holdHotkey", icon: AudioLines, titleKey: "row.hold_to_speak", title: "Hold to speak", hintKey: "row.hold_to_speak.desc", hint: "Records while you hold the key and transcribes when you let go." },
  { member: "notesHotkey", icon: NotebookPen, titleKey: "row.notes", title: "Notes", hintKey: "row.notes.desc", hint: "Record a quick voice note and review it before saving." },
  {
    member: "askHotkey",
    icon: MessageCircleQuestion,
    titleKey: "row.ask_quorlet",
    title: "Ask Quorlet",
    hintKey: "row.ask_quorlet.desc",
    hint: "Ask a question, or say what to do with the selected text.",
  },
];

export const hotkeyOf = (settings: Settings, row: HotkeyRow) => settings[row.member];
