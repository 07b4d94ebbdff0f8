import { useEffect, useState } from "preact/hooks";
import { Copy, History as HistoryIcon, Trash2 } from "lucide-preact";

import { copyText } from "../../shared/clipboard";
import { useCore } from "../../shared/core";
import { historyAge, nowSeconds } from "../../shared/format";
import { useI18n } from "../../shared/i18n/context";
import { Button, IconButton, PageHeader } from "../../shared/ui/controls";

export interface HistoryEntry {
  id: string;
  text: string;
  timestamp: number;
  wasTranslated: boolean;
}

export function HistoryPage() {
  const core = useCore();
  const { t } = useI18n();
  const [entries, setEntries] = useState<HistoryEntry[]>([]);

  useEffect(() => {
    core.invoke("cmd_load_history").then(
      (list) => setEntries(Array.isArray(list) ? list : []),
      () => {},
    );
  }, [core]);

  const clearAll = () => {
    if (!window.confirm("This will delete all transcription history. This cannot be undone.")) return;
    core.invoke("cmd_clear_history").then(
      () => setEntries([]),
      () => {},
    );
  };
  const remove = (entry: HistoryEntry) =>
    core.invoke("cmd_delete_history_entry", { id: entry.id }).then(
      (list) => setEntries(Array.isArray(list) ? list : []),
      () => {},
    );
  const now = nowSeconds();

  return (
    <div class="page">
      <PageHeader title={t("sidebar.history", "History")}>
        {entries.length > 0 && (
          <Button variant="danger" icon={Trash2} onClick={clearAll}>
            {`${t("common.delete", "Delete")} All`}
          </Button>
        )}
      </PageHeader>
      <div class="page-body">
        {entries.length === 0 ? (
          <div class="empty-box">
            <HistoryIcon size={28} aria-hidden="true" />
            <div class="empty-title">No transcriptions yet</div>
            <div class="empty-hint">Your history will appear here after you start speaking.</div>
          </div>
        ) : (
          <ul class="history card">
            {entries.map((entry) => (
              <li key={entry.id} class="history-row">
                <div class="history-meta">
                  <span class="muted">{historyAge(entry.timestamp, now)}</span>
                  {entry.wasTranslated && <span class="badge info">{t("row.translate", "Translate")}</span>}
                  <span class="history-actions">
                    <IconButton icon={Copy} label={t("common.copy", "Copy")} onClick={() => void copyText(entry.text).catch(() => {})} />
                    <IconButton icon={Trash2} label={t("common.delete", "Delete")} onClick={() => void remove(entry)} />
                  </span>
                </div>
                <p class="history-text">{entry.text}</p>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
