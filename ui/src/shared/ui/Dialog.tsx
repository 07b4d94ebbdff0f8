// A modal dialog on the native <dialog>: the rest of the page is inert while it shows,
// so Tab stays inside, and Escape closes it only when the dialog may be closed.

import type { ComponentChildren } from "preact";
import { useEffect, useRef } from "preact/hooks";

export interface DialogProps {
  labelledBy: string;
  // Without it the dialog cannot be dismissed.
  onClose?: () => void;
  class?: string;
  children: ComponentChildren;
}

export function Dialog({ labelledBy, onClose, class: extra, children }: DialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (!dialog.open) {
      if (typeof dialog.showModal === "function") dialog.showModal();
      else dialog.setAttribute("open", "");
    }
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      closeRef.current?.();
    };
    // The browser's own Escape handling would close the dialog behind our back.
    const onCancel = (event: Event) => event.preventDefault();
    let mounted = true;
    // Some browsers close anyway after repeated requests; a dialog that stays reopens.
    const onClosed = () => {
      if (mounted && typeof dialog.showModal === "function") dialog.showModal();
    };
    dialog.addEventListener("keydown", onKeyDown);
    dialog.addEventListener("cancel", onCancel);
    dialog.addEventListener("close", onClosed);
    return () => {
      mounted = false;
      dialog.removeEventListener("keydown", onKeyDown);
      dialog.removeEventListener("cancel", onCancel);
      dialog.removeEventListener("close", onClosed);
      if (dialog.open && typeof dialog.close === "function") dialog.close();
    };
  }, []);

  return (
    <dialog ref={ref} class={`dialog ${extra ?? ""}`} aria-labelledby={labelledBy} aria-modal="true">
      {children}
    </dialog>
  );
}
