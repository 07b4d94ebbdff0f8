import { useEffect, useState } from "preact/hooks";
import { Cloud, Eraser, KeyRound, Sparkles, Wand } from "lucide-preact";

import { useCore } from "../../shared/core";
import { PROVIDERS } from "../../shared/catalog";
import { useI18n } from "../../shared/i18n/context";
import { useSettings, useStore } from "../../shared/page";
import { providerConfig, withProviderField, type ProviderConfig } from "../../shared/settings";
import { IconButton, PageHeader, RadioList, Row, Section, Segmented, Select, Status, Switch, TextField } from "../../shared/ui/controls";
import { X } from "lucide-preact";
import { loadUsage } from "../usage";

const STYLES = [
  { value: "concise", title: "Concise", hint: "Tightens phrasing while preserving meaning" },
  { value: "vibeCoding", title: "Vibe Coding", hint: "Software developer tone + engineering terminology" },
  { value: "formal", title: "Formal", hint: "Professional register for reports and official communication" },
];

function ProviderFields({ provider }: { provider: (typeof PROVIDERS)[number] }) {
  const store = useStore();
  const settings = useSettings();
  const entry = providerConfig(settings, provider.id);
  const set = (field: keyof ProviderConfig, value: string) =>
    void store.update("polishConfig", withProviderField(store.settings, provider.id, field, value));
  const key = entry.apiKey ?? "";
  return (
    <div class="provider-fields">
      {provider.id === "custom" && (
        <TextField label="Endpoint" value={entry.endpoint || provider.endpoint} placeholder={provider.endpoint || "https://"} onInput={(value) => set("endpoint", value)} spellcheck={false} />
      )}
      <TextField label="Model" value={entry.model || provider.model} placeholder={provider.model || "model name"} onInput={(value) => set("model", value)} spellcheck={false} />
      <div class="field-with-action">
        <TextField label="API Key" type="password" value={key} placeholder="sk-..." autoComplete="off" onInput={(value) => set("apiKey", value)} />
        {key !== "" && <IconButton icon={X} label="Clear" onClick={() => set("apiKey", "")} />}
      </div>
      {key !== "" ? (
        <Status tone="success">API configured. This provider uses your own key.</Status>
      ) : (
        <Status tone="info">Enter your API key to enable this AI polish provider.</Status>
      )}
    </div>
  );
}

export function DictationPage() {
  const core = useCore();
  const { t, w } = useI18n();
  const store = useStore();
  const settings = useSettings();
  const [signedIn, setSignedIn] = useState(false);
  useEffect(() => {
    loadUsage(core).then(
      (usage) => setSignedIn(usage.isSignedIn),
      () => {},
    );
  }, [core]);

  const cleanupOff = !settings.polishCleanupEnabled;
  const provider = PROVIDERS.find((entry) => entry.id === settings.polishProvider) ?? PROVIDERS[0];
  const cleanupSwitches = [
    { member: "polishPunctuationEnabled", title: t("row.punctuation", "Punctuation") },
    { member: "polishFillerEnabled", title: t("row.fillers", "Filler words") },
    { member: "polishStutterEnabled", title: t("row.stutters", "Stutters & repeats") },
    { member: "polishCjkSpacingEnabled", title: "CJK spacing" },
  ] as const;

  return (
    <div class="page">
      <PageHeader title={t("settings.tab.dictation", "Dictation")} subtitle={w("Windows uses Quorlet Cloud for transcription.")} />
      <div class="page-body">
        <Section title={t("row.transcription_model", "Transcription model")}>
          <Row icon={Cloud} title="Quorlet Cloud">
            <span class="badge success">Active</span>
          </Row>
          {!signedIn && <Status tone="warning">Sign in from Account before recording.</Status>}
        </Section>
        <div class="section-group">
          <div class="section-head">
            <h2>{t("settings.ai.title", "AI")}</h2>
            <p>{t("settings.ai.subtitle", "Cleanup and AI rewrite that run after transcription.")}</p>
          </div>
          <Section title={t("section.cleanup", "Cleanup")}>
            <Row icon={Eraser} title={t("row.enable_cleanup", "Enable Cleanup")} hint={t("row.enable_cleanup.desc.on", "Rule-based cleanup runs before AI polish.")}>
              <Switch label={t("row.enable_cleanup", "Enable Cleanup")} checked={settings.polishCleanupEnabled} onChange={(on) => void store.update("polishCleanupEnabled", on)} />
            </Row>
            {cleanupSwitches.map(({ member, title }) => (
              <Row key={member} title={title} indent dim={cleanupOff}>
                <Switch label={title} checked={settings[member]} onChange={(on) => void store.update(member, on)} />
              </Row>
            ))}
          </Section>
          <Section title={t("section.enhancement", "Enhancement")}>
            <Row icon={Sparkles} title={t("section.enhancement", "Enhancement")}>
              <Segmented
                label={t("section.enhancement", "Enhancement")}
                value={settings.enhancementLevel}
                onChange={(value) => void store.update("enhancementLevel", value)}
                options={[
                  { value: "none", label: t("level.off", "Off") },
                  { value: "soft", label: t("level.soft", "Soft") },
                  { value: "medium", label: t("level.medium", "Medium") },
                  { value: "high", label: t("level.high", "High") },
                ]}
              />
            </Row>
            {settings.enhancementLevel !== "none" && (
              <>
                <div class="row stacked">
                  <div class="row-title">{t("row.style", "Style")}</div>
                  <RadioList label={t("row.style", "Style")} value={settings.polishStyle} options={STYLES} onChange={(value) => void store.update("polishStyle", value)} />
                </div>
                <Row icon={Wand} title={t("row.provider", "Provider")}>
                  <Select
                    label={t("row.provider", "Provider")}
                    value={provider.id}
                    options={PROVIDERS.map(({ id, name }) => ({ value: id, label: name }))}
                    onChange={(value) => void store.update("polishProvider", value)}
                  />
                </Row>
                {provider.id !== "cloud" && (
                  <div class="row stacked">
                    <div class="row-title">
                      <KeyRound size={16} aria-hidden="true" /> {provider.name}
                    </div>
                    <ProviderFields provider={provider} key={provider.id} />
                  </div>
                )}
              </>
            )}
          </Section>
        </div>
      </div>
    </div>
  );
}
