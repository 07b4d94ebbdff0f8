import { useEffect, useState } from "preact/hooks";
import { Check, NotebookPen } from "lucide-preact";

import { useCore } from "../shared/core";
import { errorText } from "../shared/format";
import { useI18n } from "../shared/i18n/context";
import { parseTags, type NoteDraft } from "../shared/notes";
import { Button, Status, TextArea, TextField } from "../shared/ui/controls";

export const HIDE_AFTER_SAVE_MS = 450;

export function NotePage() {
  const core = useCore();
  const { t } = useI18n();
  const [title, setTitle] = useState("");
  const [body, setBody] = useState("");
  const [tags, setTags] = useState("");
  const [error, setError] = useState("");
  const [saved, setSaved] = useState(false);

  useEffect(() => {
    const show = (draft: NoteDraft | null) => {
      if (!draft) return;
      setTitle(draft.title ?? "");
      setBody(draft.body ?? "");
      setTags(Array.isArray(draft.tags) ? draft.tags.join(", ") : "");
      setError("");
      setSaved(false);
    };
    core.invoke("cmd_get_note_draft").then(show, () => {});
    return core.listen<NoteDraft>("note-draft", show);
  }, [core]);

  const save = async () => {
    setError("");
    try {
      await core.invoke("cmd_save_note", { title, body, tags: parseTags(tags, true) });
      core.emit("notes-updated");
      setSaved(true);
      setTimeout(() => void core.hideWindow(), HIDE_AFTER_SAVE_MS);
    } catch (failure) {
      setError(errorText(failure, "Save failed"));
    }
  };

  return (
    <form
      class="small-window note"
      onSubmit={(event) => {
        event.preventDefault();
        void save();
      }}
    >
      <header class="window-head">
        <span class="window-icon" aria-hidden="true">
          <NotebookPen size={18} />
        </span>
        <div class="window-titles">
          <h1>{t("row.notes", "Notes")}</h1>
          <span class="window-subtitle">Review note</span>
        </div>
        {saved && (
          <span class="badge success" role="status">
            <Check size={12} aria-hidden="true" /> {t("common.saved", "Saved")}
          </span>
        )}
      </header>
      <div class="window-body">
        <TextField class="title-field" hiddenLabel="Title" placeholder={t("note.untitled", "Untitled")} value={title} onInput={setTitle} />
        <TextArea class="body-field" hiddenLabel="Note" placeholder="Draft your note." value={body} onInput={setBody} />
        <TextField hiddenLabel="Tags" placeholder="Tags, comma separated" value={tags} onInput={setTags} />
        {error && <Status tone="danger">{error}</Status>}
      </div>
      <footer class="window-foot">
        <span class="spacer" />
        <Button variant="ghost" onClick={() => void core.hideWindow()}>
          {t("common.cancel", "Cancel")}
        </Button>
        <Button variant="primary" type="submit" disabled={body.trim() === "" && title.trim() === ""}>
          {t("common.save", "Save")}
        </Button>
      </footer>
    </form>
  );
}
