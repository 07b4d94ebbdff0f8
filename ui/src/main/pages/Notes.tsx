import { useEffect, useMemo, useState } from "preact/hooks";
import { Copy, NotebookPen, Plus, Search, Trash2 } from "lucide-preact";

import { copyText } from "../../shared/clipboard";
import { useCore } from "../../shared/core";
import { errorText, noteAge, nowSeconds } from "../../shared/format";
import { useI18n } from "../../shared/i18n/context";
import { orderTags, parseTags, titleFromBody, visibleNotes, type Note } from "../../shared/notes";
import { Button, PageHeader, Status, TextArea, TextField } from "../../shared/ui/controls";
import { Dialog } from "../../shared/ui/Dialog";

export const NOTES_UPDATED = "notes-updated";
const TAG_COLOURS = 5;

function tagClass(tag: string, order: readonly string[]): string {
  const index = order.indexOf(tag);
  return `tag tag-${(index < 0 ? 0 : index) % TAG_COLOURS}`;
}

function updatedText(seconds: number): string {
  return new Date(seconds * 1000).toLocaleString(undefined, { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
}

interface EditorProps {
  note: Note | null;
  presetTag: string;
  onSaved: (note: Note) => void;
  onDeleted: (notes: Note[]) => void;
  onClose: () => void;
}

function NoteEditor({ note: initial, presetTag, onSaved, onDeleted, onClose }: EditorProps) {
  const core = useCore();
  const { t } = useI18n();
  const [note, setNote] = useState(initial);
  const [title, setTitle] = useState(initial?.title ?? "");
  const [body, setBody] = useState(initial?.plainText ?? "");
  const [tags, setTags] = useState(initial ? initial.tags.join(", ") : presetTag);
  const [saving, setSaving] = useState(false);
  const [status, setStatus] = useState("");
  const [error, setError] = useState("");

  const blank = title.trim() === "" && body.trim() === "";
  const copy = () => {
    setError("");
    copyText(body).then(
      () => setStatus("Copied"),
      (failure) => setError(errorText(failure, "Copy failed")),
    );
  };
  const save = async () => {
    setSaving(true);
    setError("");
    setStatus("");
    const args = { title: title.trim() || titleFromBody(body), body, tags: parseTags(tags) };
    try {
      const saved = note
        ? await core.invoke("cmd_update_note", { id: note.id, ...args })
        : await core.invoke("cmd_save_note", args);
      setNote(saved);
      setStatus("Saved");
      onSaved(saved);
      core.emit(NOTES_UPDATED);
    } catch (failure) {
      setError(errorText(failure, "Save failed"));
    } finally {
      setSaving(false);
    }
  };
  const remove = async () => {
    if (!note || !window.confirm("Delete this note?")) return;
    setError("");
    try {
      onDeleted(await core.invoke("cmd_delete_note", { id: note.id }));
      core.emit(NOTES_UPDATED);
    } catch (failure) {
      setError(errorText(failure, "Delete failed"));
    }
  };

  return (
    <Dialog labelledBy="note-editor-title" onClose={onClose} class="note-editor">
      <div class="editor-head">
        <h2 id="note-editor-title">{note ? "Open note" : "New note"}</h2>
        <div class="button-line">
          <Button size="small" icon={Copy} onClick={copy} disabled={body.trim() === ""}>
            {t("common.copy", "Copy")}
          </Button>
          {note && (
            <Button size="small" variant="danger" icon={Trash2} onClick={() => void remove()}>
              {t("common.delete", "Delete")}
            </Button>
          )}
          <Button size="small" variant="primary" onClick={() => void save()} disabled={saving || blank}>
            {saving ? "Saving" : t("common.save", "Save")}
          </Button>
        </div>
      </div>
      <div class="editor-fields">
        <TextField class="title-field" hiddenLabel="Title" placeholder="Untitled" value={title} onInput={setTitle} />
        <TextArea class="body-field" hiddenLabel="Note" placeholder="Write your note..." value={body} onInput={setBody} />
        <TextField hiddenLabel="Tags" placeholder="Tags, comma separated" value={tags} onInput={setTags} />
      </div>
      <div class="editor-foot">
        <span class="muted">{note ? `Updated ${updatedText(note.updatedAt)}` : "Draft"}</span>
        {error ? (
          <Status tone="danger">{error}</Status>
        ) : status ? (
          <Status tone="success">{status}</Status>
        ) : (
          <Button size="small" variant="ghost" onClick={onClose}>
            {t("common.close", "Close")}
          </Button>
        )}
      </div>
    </Dialog>
  );
}

type Editing = { note: Note | null } | null;

export function NotesPage() {
  const core = useCore();
  const { t } = useI18n();
  const [notes, setNotes] = useState<Note[]>([]);
  const [search, setSearch] = useState("");
  const [tag, setTag] = useState<string | null>(null);
  const [editing, setEditing] = useState<Editing>(null);

  const reload = () =>
    core.invoke("cmd_load_notes").then(
      (list) => setNotes(Array.isArray(list) ? list : []),
      () => {},
    );
  useEffect(() => {
    void reload();
    return core.listen(NOTES_UPDATED, () => void reload());
  }, [core]);

  const tags = useMemo(() => orderTags(notes), [notes]);
  const shown = visibleNotes(notes, tag, search);
  const filtering = tag !== null || search.trim() !== "";
  const now = nowSeconds();
  const openNew = () => setEditing({ note: null });

  return (
    <div class="page">
      <PageHeader title={t("sidebar.notes", "Notes")}>
        <div class="search">
          <Search size={16} aria-hidden="true" />
          <input type="search" aria-label="Search" placeholder="Search" value={search} onInput={(event) => setSearch(event.currentTarget.value)} />
        </div>
        <Button variant="primary" icon={Plus} onClick={openNew}>
          New
        </Button>
      </PageHeader>
      <div class="page-body">
        <div class="chips" role="group" aria-label="Tags">
          <button type="button" class={`chip${tag === null ? " selected" : ""}`} aria-pressed={tag === null} onClick={() => setTag(null)}>
            All
          </button>
          {tags.map((name) => (
            <button
              type="button"
              key={name}
              class={`chip ${tagClass(name, tags)}${tag === name ? " selected" : ""}`}
              aria-pressed={tag === name}
              onClick={() => setTag(name)}
            >
              {name}
            </button>
          ))}
        </div>
        {shown.length === 0 ? (
          <div class="empty-box">
            <NotebookPen size={28} aria-hidden="true" />
            {filtering ? (
              <>
                <div class="empty-title">No matching notes</div>
                <div class="empty-hint">Try another search or tag.</div>
              </>
            ) : (
              <>
                <div class="empty-title">No notes yet</div>
                <div class="empty-hint">Create a note or record one with the Notes shortcut.</div>
                <Button variant="primary" icon={Plus} onClick={openNew}>
                  New
                </Button>
              </>
            )}
          </div>
        ) : (
          <div class="note-grid">
            {shown.map((note) => (
              <button type="button" key={note.id} class="note-card card" onClick={() => setEditing({ note })}>
                <span class="note-title">{note.title || "Untitled"}</span>
                <span class="note-body">{note.plainText.trim() || "Empty note"}</span>
                <span class="note-foot">
                  <span class="muted">{noteAge(note.updatedAt, now)}</span>
                  {note.tags.length > 0 && <span class={tagClass(note.tags[0], tags)}>{note.tags[0]}</span>}
                </span>
              </button>
            ))}
          </div>
        )}
      </div>
      {editing && (
        <NoteEditor
          key={editing.note?.id ?? "new"}
          note={editing.note}
          presetTag={tag ?? ""}
          onSaved={() => void reload()}
          onDeleted={(remaining) => {
            setNotes(remaining);
            setEditing(null);
          }}
          onClose={() => setEditing(null)}
        />
      )}
    </div>
  );
}
