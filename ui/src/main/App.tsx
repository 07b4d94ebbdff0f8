import { useState } from "preact/hooks";

import { useLoaded, useSettings } from "../shared/page";
import type { PageKey } from "./navigation";
import { Onboarding } from "./Onboarding";
import { AccountPage } from "./pages/Account";
import { DashboardPage } from "./pages/Dashboard";
import { DictationPage } from "./pages/Dictation";
import { GeneralPage } from "./pages/General";
import { HistoryPage } from "./pages/History";
import { LanguagePage } from "./pages/Language";
import { NotesPage } from "./pages/Notes";
import { ShortcutsPage } from "./pages/Shortcuts";
import { SnippetsPage } from "./pages/Snippets";
import { Sidebar } from "./Sidebar";
import { UpdatePrompt } from "./UpdatePrompt";

function Page({ page, navigate }: { page: PageKey; navigate: (page: PageKey) => void }) {
  switch (page) {
    case "dashboard":
      return <DashboardPage navigate={navigate} />;
    case "general":
      return <GeneralPage />;
    case "notes":
      return <NotesPage />;
    case "models":
      return <DictationPage />;
    case "language":
      return <LanguagePage />;
    case "shortcut":
      return <ShortcutsPage />;
    case "snippets":
      return <SnippetsPage />;
    case "history":
      return <HistoryPage />;
    case "account":
      return <AccountPage />;
  }
}

export function App() {
  const settings = useSettings();
  const loaded = useLoaded();
  const [page, setPage] = useState<PageKey>("dashboard");
  const onboarding = loaded && !settings.hasCompletedOnboarding;
  return (
    <div class="frame">
      <Sidebar current={page} onNavigate={setPage} />
      <main class="content" key={page}>
        <Page page={page} navigate={setPage} />
      </main>
      {onboarding && <Onboarding />}
      {loaded && !onboarding && <UpdatePrompt />}
    </div>
  );
}
