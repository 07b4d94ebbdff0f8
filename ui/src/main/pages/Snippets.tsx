import { useEffect, useState } from "preact/hooks";
import { ArrowDown, ArrowUp, Pencil, Plus, Trash2 } from "lucide-preact";

import { useCore } from "../../shared/core";
import { errorText } from "../../shared/format";
import { useI18n } from "../../shared/i18n/context";
import { randomUuid } from "../../shared/uuid";
import { cleanTrigger, duplicateTrigger, moveSnippet, type Snippet } from "../../shared/snippets";
import { Button, IconButton, PageHeader, Section, Status, TextArea, TextField } from "../../shared/ui/controls";

const EMPTY_FORM: Snippet = { id: "", trigger: "", content: "" };

const EXAMPLES = [
  ["intro", "Quorlet is a multilingual voice keyboard."],
  ["thanks", "Thanks, I will review this and get back to you."],
  ["followup", "Following up on this. Let me know what you think."],
];

export function SnippetsPage() {
  const core = useCore();
  const { t } = useI18n();
  const [snippets, setSnippets] = useState<Snippet[]>([]);
  const [form, setForm] = useState<Snippet>(EMPTY_FORM);
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState("");
  const [error, setError] = useState("");

  useEffect(() => {
    core.invoke("cmd_load_snippets").then(
      (list) => setSnippets(Array.isArray(list) ? list : []),
      () => {},
    );
  }, [core]);

  const editing = form.id !== "";
  const duplicate = duplicateTrigger(snippets, form.id, form.trigger);
  const ready = form.trigger.trim() !== "" && form.content.trim() !== "" && !duplicate && !saving;

  // Shows the list at once; the store may refuse it, which only the form's save reports.
  const store = (list: Snippet[]) => {
    setSnippets(list);
    return core.invoke("cmd_save_snippets", { snippets: list });
  };

  const submit = async () => {
    if (!ready) return;
    const snippet = { id: form.id || randomUuid(), trigger: cleanTrigger(form.trigger), content: form.content.trim() };
    const list = editing ? snippets.map((entry) => (entry.id === snippet.id ? snippet : entry)) : [...snippets, snippet];
    setSaving(true);
    setMessage("");
    setError("");
    try {
      await store(list);
      setForm(EMPTY_FORM);
      setMessage(editing ? "Snippet updated" : "Snippet added");
    } catch (failure) {
      setError(errorText(failure, "Save failed"));
    } finally {
      setSaving(false);
    }
  };

  const remove = (snippet: Snippet) => {
    if (form.id === snippet.id) setForm(EMPTY_FORM);
    store(snippets.filter((entry) => entry.id !== snippet.id)).catch(() => {});
  };
  const move = (index: number, offset: -1 | 1) => void store(moveSnippet(snippets, index, offset)).catch(() => {});
  const edit = (snippet: Snippet) => {
    setMessage("");
    setError("");
    setForm({ ...snippet });
  };

  return (
    <div class="page">
      <PageHeader
        title={t("settings.snippets.title", "Snippets")}
        subtitle="Say only the trigger word during recording and Quorlet expands it before pasting."
      />
      <div class="page-body snippets-layout">
        <Section title={`${t("section.your_snippets", "Your snippets")} (${snippets.length})`} class="snippet-list">
          {snippets.length === 0 ? (
            <div class="empty-inline">
              <p>{t("snippet.empty", "No snippets yet. Add one above; saying the trigger during recording will auto-expand it.")}</p>
              <p class="muted">Snippets work best when the trigger is short and unique.</p>
            </div>
          ) : (
            <ul class="snippet-rows">
              {snippets.map((snippet, index) => (
                <li key={snippet.id} class={`snippet-row${snippet.id === form.id ? " editing" : ""}`} onClick={() => edit(snippet)}>
                  <div class="snippet-text">
                    <div class="snippet-head">
                      <code class="trigger-chip">{snippet.trigger}</code>
                      {snippet.id === form.id && <span class="badge info">Editing</span>}
                    </div>
                    <div class="snippet-content">{snippet.content}</div>
                  </div>
                  <div class="snippet-actions" onClick={(event) => event.stopPropagation()}>
                    <IconButton icon={ArrowUp} label="Move up" disabled={index === 0} onClick={() => move(index, -1)} />
                    <IconButton icon={ArrowDown} label="Move down" disabled={index === snippets.length - 1} onClick={() => move(index, 1)} />
                    <IconButton icon={Pencil} label="Edit" onClick={() => edit(snippet)} />
                    <IconButton icon={Trash2} label={t("common.delete", "Delete")} onClick={() => remove(snippet)} />
                  </div>
                </li>
              ))}
            </ul>
          )}
        </Section>
        <div class="snippet-side">
          <Section title={editing ? "Edit snippet" : t("section.add_new", "Add new")}>
            <form
              class="snippet-form"
              onSubmit={(event) => {
                event.preventDefault();
                void submit();
              }}
            >
              <TextField
                label={t("snippet.trigger.placeholder", "Trigger (e.g. signature)")}
                placeholder="signature"
                value={form.trigger}
                onInput={(trigger) => setForm({ ...form, trigger })}
                spellcheck={false}
              />
              <TextArea label="Expansion" placeholder="Best regards," rows={6} value={form.content} onInput={(content) => setForm({ ...form, content })} />
              {duplicate && <Status tone="warning">Another snippet already uses this trigger.</Status>}
              {error ? <Status tone="danger">{error}</Status> : message && <Status tone="success">{message}</Status>}
              <div class="button-line end">
                {editing && (
                  <Button variant="ghost" onClick={() => setForm(EMPTY_FORM)}>
                    {t("common.cancel", "Cancel")}
                  </Button>
                )}
                <Button variant="primary" type="submit" icon={editing ? undefined : Plus} disabled={!ready}>
                  {saving ? "Saving" : editing ? "Save" : t("button.add", "Add")}
                </Button>
              </div>
            </form>
          </Section>
          <Section title="Examples">
            <ul class="examples">
              {EXAMPLES.map(([trigger, content]) => (
                <li key={trigger}>
                  <code class="trigger-chip">{trigger}</code>
                  <span aria-hidden="true">→</span>
                  <span>{content}</span>
                </li>
              ))}
            </ul>
          </Section>
        </div>
      </div>
    </div>
  );
}
