// The desktop session the program runs in, as cmd_desktop_session describes it.

export type HotkeyWay = "keys" | "portal" | "gnome" | "bindings";

export interface ActionTrigger {
  action: string;
  trigger: string;
}

export interface DesktopSession {
  session: "x11" | "wayland";
  desktop: string;
  hotkeys: HotkeyWay;
  automaticPaste: boolean;
  holdWorks: boolean;
  gnomeOffer: boolean;
  gnomeShortcutsAdded: boolean;
  triggers: ActionTrigger[];
}

// The names `quorlet --action` takes, in the order of the Shortcuts page's rows.
export const ACTION_NAMES = ["transcribe", "translate", "hold", "notes", "ask"] as const;
