import { render } from "preact";

import "./window_page.css";

// Names its window until the window's own page takes its place.
function WindowPage({ title, label }: { title: string; label: string }) {
  return (
    <main class="window-page">
      <h1>{title}</h1>
      <p>
        Window <code>{label}</code>
      </p>
    </main>
  );
}

render(
  <WindowPage title={document.title} label={document.body.dataset.window ?? ""} />,
  document.getElementById("root")!,
);
