import { useEffect, useRef, useState } from "preact/hooks";
import { Check, Copy, CornerDownLeft, Globe, Languages, NotebookPen, Sparkles } from "lucide-preact";

import { useCore } from "../shared/core";
import { errorText } from "../shared/format";
import { useI18n } from "../shared/i18n/context";
import { Button, Spinner, Status } from "../shared/ui/controls";
import {
  askView,
  asLanguages,
  languageLabel,
  pendingTranslation,
  selectedLanguageCode,
  translationNoteTitle,
  type AskResult,
  type TranslationLanguage,
} from "./state";

export const FLAG_MS = 1200;

// A flag that switches itself off again after a moment.
function useFlash(): [boolean, () => void, () => void] {
  const [on, setOn] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const flash = () => {
    clearTimeout(timer.current);
    setOn(true);
    timer.current = setTimeout(() => setOn(false), FLAG_MS);
  };
  const clear = () => {
    clearTimeout(timer.current);
    setOn(false);
  };
  useEffect(() => () => clearTimeout(timer.current), []);
  return [on, flash, clear];
}

export function AskPage() {
  const core = useCore();
  const { t } = useI18n();
  const [result, setResult] = useState<AskResult | null>(null);
  const [languages, setLanguages] = useState<TranslationLanguage[]>([]);
  const [translating, setTranslating] = useState(false);
  const [error, setError] = useState("");
  const [copied, flashCopied, clearCopied] = useFlash();
  const [saved, flashSaved, clearSaved] = useFlash();

  useEffect(() => {
    core.invoke("cmd_get_ask_result").then(
      (answer) => {
        if (answer) setResult(answer);
      },
      () => {},
    );
    core.invoke("cmd_get_translation_languages").then(
      (list) => setLanguages(asLanguages(list)),
      () => setLanguages([]),
    );
    return core.listen<AskResult>("ask-result", (payload) => {
      setResult(payload);
      setError("");
      clearCopied();
      clearSaved();
    });
  }, [core]);

  const view = askView(result, translating);
  const act = async (action: () => Promise<void>) => {
    setError("");
    try {
      await action();
    } catch (failure) {
      setError(errorText(failure, "Something went wrong"));
    }
  };
  const copy = () => act(async () => {
    await core.invoke("cmd_copy_ask_result");
    flashCopied();
  });
  const insert = () => act(async () => {
    await core.invoke("cmd_insert_ask_result");
    await core.hideWindow();
  });
  const saveNote = () => act(async () => {
    await core.invoke("cmd_save_note", { title: translationNoteTitle(result), body: view.answer, tags: ["translation"] });
    core.emit("notes-updated");
    flashSaved();
  });
  const chooseLanguage = async (code: string) => {
    clearCopied();
    clearSaved();
    setError("");
    setResult(pendingTranslation(result, code, languages));
    setTranslating(true);
    try {
      setResult(await core.invoke("cmd_translate_ask_result", { targetLanguage: code }));
    } catch (failure) {
      setError(errorText(failure, "Translate failed"));
    } finally {
      setTranslating(false);
    }
  };

  const waiting = view.translate ? view.busy : view.loading;
  const answerBox = (
    <div class={`box answer-box${waiting ? " waiting" : ""}`} aria-live="polite" aria-busy={waiting}>
      {waiting ? (
        <span class="thinking">
          <Spinner /> {t("ask.thinking", "Thinking…")}
        </span>
      ) : result?.error ? (
        <p class="answer-error">{result.error}</p>
      ) : view.answer ? (
        <p class="answer-text">{view.answer}</p>
      ) : (
        <span class="thinking centered">{t("ask.thinking", "Thinking…")}</span>
      )}
    </div>
  );

  return (
    <div class="small-window ask">
      <header class="window-head">
        <span class="window-icon" aria-hidden="true">
          {view.translate ? <Languages size={18} /> : <Sparkles size={18} />}
        </span>
        <h1>{view.translate ? t("translate.header", "Translate with Quorlet") : t("ask.window_title", "Ask Quorlet")}</h1>
        {result?.usedWeb && (
          <span class="web-note">
            <Globe size={14} aria-hidden="true" /> {t("ask.searching_web", "Searching the web…")}
          </span>
        )}
      </header>
      <div class="window-body">
        {view.translate ? (
          <>
            <div class="box-label">{t("translate.original", "Original")}</div>
            <div class="box original-box">{result?.selectedText || t("translate.no_selection", "(no text selected)")}</div>
            <div class="translation-head">
              <div class="box-label" id="translation-label">
                {t("translate.translation", "Translation")}
              </div>
              {languages.length > 0 && (
                <select
                  class="select"
                  aria-labelledby="translation-label"
                  value={selectedLanguageCode(result, languages)}
                  disabled={view.busy}
                  onChange={(event) => void chooseLanguage(event.currentTarget.value)}
                >
                  {languages.map((language) => (
                    <option key={language.code} value={language.code}>
                      {languageLabel(language)}
                    </option>
                  ))}
                </select>
              )}
            </div>
            {answerBox}
            <p class="help-line">{t("translate.insert.help", "Replace the selected text in your previous app with the translation")}</p>
          </>
        ) : (
          <>
            <div class="box-label">{t("ask.you_said", "You said")}</div>
            <div class="box said-box">{result?.instruction || "..."}</div>
            {result?.selectedText && (
              <>
                <div class="box-label">Selection</div>
                <div class="box selection-box">{result.selectedText}</div>
              </>
            )}
            <div class="box-label">{t("ask.answer", "Answer")}</div>
            {answerBox}
          </>
        )}
        {error && <Status tone="danger">{error}</Status>}
      </div>
      <footer class="window-foot">
        <Button icon={copied ? Check : Copy} onClick={() => void copy()} disabled={!view.actionsEnabled}>
          {copied ? t("common.copied", "Copied") : t("common.copy", "Copy")}
        </Button>
        <Button variant="primary" icon={CornerDownLeft} onClick={() => void insert()} disabled={!view.actionsEnabled}>
          {t("common.insert", "Insert")}
        </Button>
        {view.translate && (
          <Button icon={saved ? Check : NotebookPen} onClick={() => void saveNote()} disabled={!view.actionsEnabled}>
            {saved ? t("common.saved", "Saved") : t("translate.save_notes", "Save to Notes")}
          </Button>
        )}
        <span class="spacer" />
        <Button variant="ghost" onClick={() => void core.hideWindow()}>
          {t("common.close", "Close")}
        </Button>
      </footer>
    </div>
  );
}
