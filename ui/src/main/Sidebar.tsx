import { useI18n } from "../shared/i18n/context";
import { NAV_ENTRIES, type Navigate, type PageKey } from "./navigation";

export function Logo({ size }: { size: number }) {
  return <img class="logo" src="./quorlet.svg" width={size} height={size} alt="" />;
}

export function Sidebar({ current, onNavigate }: { current: PageKey; onNavigate: Navigate }) {
  const { t } = useI18n();
  return (
    <nav class="sidebar" aria-label="Quorlet">
      <div class="brand">
        <Logo size={32} />
        <div>
          <div class="brand-name">Quorlet</div>
          <div class="brand-tagline">voice to text</div>
        </div>
      </div>
      <ul>
        {NAV_ENTRIES.map(({ key, labelKey, label, icon: Icon }) => (
          <li key={key}>
            <button
              type="button"
              class={`nav-entry${key === current ? " current" : ""}`}
              aria-current={key === current ? "page" : undefined}
              onClick={() => onNavigate(key)}
            >
              <Icon size={18} aria-hidden="true" />
              <span>{t(labelKey, label)}</span>
            </button>
          </li>
        ))}
      </ul>
    </nav>
  );
}
