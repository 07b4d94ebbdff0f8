import { useEffect, useState } from "preact/hooks";
import type { LucideIcon } from "lucide-preact";
import { ChevronRight, Clock, Cloud, Languages, Mic, NotebookPen, RefreshCw, TextQuote } from "lucide-preact";

import { useCore } from "../../shared/core";
import { useI18n } from "../../shared/i18n/context";
import { Button, PageHeader, Section, Status } from "../../shared/ui/controls";
import { EMPTY_USAGE, loadUsage, type Usage } from "../usage";
import type { Navigate, PageKey } from "../navigation";

function Stat({ label, value, icon: Icon }: { label: string; value: string; icon?: LucideIcon }) {
  return (
    <div class="stat card">
      <div class="stat-label">
        {Icon && <Icon size={16} aria-hidden="true" />}
        {label}
      </div>
      <div class="stat-value">{value}</div>
    </div>
  );
}

function QuickAction(props: { icon: LucideIcon; title: string; hint: string; to: PageKey; navigate: Navigate }) {
  const Icon = props.icon;
  return (
    <button type="button" class="quick-action" onClick={() => props.navigate(props.to)}>
      <span class="row-icon" aria-hidden="true">
        <Icon size={18} />
      </span>
      <span class="row-text">
        <span class="row-title">{props.title}</span>
        <span class="row-hint">{props.hint}</span>
      </span>
      <ChevronRight size={16} aria-hidden="true" class="chevron" />
    </button>
  );
}

export function DashboardPage({ navigate }: { navigate: Navigate }) {
  const core = useCore();
  const { t, w, formatNumber } = useI18n();
  const [usage, setUsage] = useState<Usage>(EMPTY_USAGE);
  const [refreshing, setRefreshing] = useState(false);

  const refresh = () => {
    setRefreshing(true);
    loadUsage(core)
      .then(setUsage, () => {})
      .finally(() => setRefreshing(false));
  };
  useEffect(refresh, [core]);

  const account = usage.isSignedIn ? usage.email || "Signed in" : "No account connected";
  return (
    <div class="page">
      <PageHeader title={t("dashboard.title", "Dashboard")}>
        <Button icon={RefreshCw} onClick={refresh} disabled={refreshing}>
          {refreshing ? "Refreshing" : "Refresh"}
        </Button>
      </PageHeader>
      <div class="page-body">
        <div class="stats">
          <Stat label={t("dashboard.stat.total", "Total transcriptions")} value={formatNumber(usage.totalTranscriptions)} />
          <Stat label={t("dashboard.stat.translations_total", "Total translations")} value={formatNumber(usage.totalTranslations)} />
        </div>
        <div class="dashboard-grid">
          <Section>
            <div class="account-card">
              <span class="account-icon" aria-hidden="true">
                <Cloud size={20} />
              </span>
              <div class="row-text">
                <div class="row-title">Quorlet Cloud</div>
                <div class="row-hint">{account}</div>
              </div>
            </div>
            {!usage.isSignedIn && <Status tone="warning">{w("Sign in before recording. Windows cloud transcription requires an account.")}</Status>}
            <div class="button-line">
              <Button variant={usage.isSignedIn ? "secondary" : "primary"} onClick={() => navigate("account")}>
                {usage.isSignedIn ? "Manage account" : "Sign in"}
              </Button>
              <Button icon={Languages} onClick={() => navigate("language")}>
                Translation language
              </Button>
            </div>
          </Section>
          <Section title="Quick actions">
            <QuickAction icon={Mic} title="Dictation" hint="Cloud model and AI cleanup" to="models" navigate={navigate} />
            <QuickAction icon={NotebookPen} title="Notes" hint="Open, edit, and search saved notes" to="notes" navigate={navigate} />
            <QuickAction icon={TextQuote} title="Snippets" hint="Edit trigger phrases" to="snippets" navigate={navigate} />
          </Section>
        </div>
        <div class="stats three">
          <Stat icon={Mic} label={t("dashboard.breakdown.transcribe", "Transcribe")} value={formatNumber(usage.totalTranscriptions)} />
          <Stat icon={Languages} label={t("dashboard.breakdown.translate", "Translate")} value={formatNumber(usage.totalTranslations)} />
          <Stat
            icon={Clock}
            label={t("dashboard.stat.time_saved_total", "Time saved (lifetime)")}
            value={`${formatNumber(Math.round(usage.totalDurationMs / 1000))}s`}
          />
        </div>
      </div>
    </div>
  );
}
