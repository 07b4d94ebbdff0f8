import { Languages, Mic } from "lucide-preact";

import { inputLanguageLabel, LANGUAGES, outputLanguageLabel } from "../../shared/catalog";
import { useI18n } from "../../shared/i18n/context";
import { useSettings, useStore } from "../../shared/page";
import { PageHeader, Row, Section, Select, Status } from "../../shared/ui/controls";

const INPUT_CHOICES = [{ value: "auto", label: "Auto-detect" }, ...LANGUAGES.map((language) => ({ value: language.code, label: inputLanguageLabel(language) }))];
const OUTPUT_CHOICES = [
  { value: "same", label: "Same as input (no translation)" },
  ...LANGUAGES.map((language) => ({ value: language.code, label: outputLanguageLabel(language) })),
];

export function LanguagePage() {
  const { t } = useI18n();
  const store = useStore();
  const settings = useSettings();
  return (
    <div class="page">
      <PageHeader title={t("section.language", "Language")} />
      <div class="page-body">
        <Section>
          <Row icon={Mic} title={t("row.input_language", "Input language")} hint={t("row.input_language.desc", "The language you speak in.")}>
            <Select
              class="wide"
              label={t("row.input_language", "Input language")}
              value={settings.inputLanguage}
              options={INPUT_CHOICES}
              onChange={(value) => void store.update("inputLanguage", value)}
            />
          </Row>
          <Row
            icon={Languages}
            title={t("row.output_language", "Output language")}
            hint={t("row.output_language.desc", "Same as input, or translate to a different language.")}
          >
            <Select
              class="wide"
              label={t("row.output_language", "Output language")}
              value={settings.outputLanguage}
              options={OUTPUT_CHOICES}
              onChange={(value) => void store.update("outputLanguage", value)}
            />
          </Row>
          {settings.outputLanguage !== "same" && (
            <Status tone="info">
              {t("row.translate.desc", "Same as Transcribe but adds translation to your output language before pasting. Requires sign-in.")}
            </Status>
          )}
        </Section>
      </div>
    </div>
  );
}
