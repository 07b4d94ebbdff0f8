// Notes as the pages see them: the page-made title, tags typed as text, the tag chips'
// order and the search filter.

export interface Note {
  id: string;
  title: string;
  plainText: string;
  tags: string[];
  createdAt: number;
  updatedAt: number;
}

export interface NoteDraft {
  title?: string;
  body?: string;
  tags?: string[];
}

const TITLE_WORDS = 8;
const TITLE_LENGTH = 64;

// The title the main window sends for a note saved without one.
export function titleFromBody(body: string): string {
  const firstLine = body.trim().split("\n")[0].replace(/\r$/, "");
  const words = firstLine.split(/\s+/).filter((word) => word !== "");
  return words.slice(0, TITLE_WORDS).join(" ").slice(0, TITLE_LENGTH) || "Untitled";
}

// Tags typed as text: split at commas, trimmed, empty ones dropped; repeats dropped
// unless kept (the note window keeps them, the main window does not).
export function parseTags(text: string, keepRepeats = false): string[] {
  const tags = text
    .split(",")
    .map((tag) => tag.trim())
    .filter((tag) => tag !== "");
  return keepRepeats ? tags : [...new Set(tags)];
}

// Every tag in use, most used first; ties keep the order of first occurrence.
export function orderTags(notes: readonly Note[]): string[] {
  const counts = new Map<string, number>();
  for (const note of notes) {
    for (const tag of note.tags) counts.set(tag, (counts.get(tag) ?? 0) + 1);
  }
  // Map keeps insertion order and Array.prototype.sort is stable.
  return [...counts.keys()].sort((a, b) => counts.get(b)! - counts.get(a)!);
}

export function visibleNotes(notes: readonly Note[], tag: string | null, search: string): Note[] {
  const needle = search.trim().toLowerCase();
  return notes.filter((note) => {
    if (tag !== null && !note.tags.includes(tag)) return false;
    if (needle === "") return true;
    return (
      note.title.toLowerCase().includes(needle) ||
      note.plainText.toLowerCase().includes(needle) ||
      note.tags.some((t) => t.toLowerCase().includes(needle))
    );
  });
}
