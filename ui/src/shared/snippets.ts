// The Snippets page's own rules for triggers: the comparison key that refuses
// duplicates, and the form a trigger is stored in.

export interface Snippet {
  id: string;
  trigger: string;
  content: string;
}

export function cleanTrigger(trigger: string): string {
  return trigger.trim().replace(/\s+/g, " ");
}

export function triggerKey(trigger: string): string {
  return cleanTrigger(trigger).toLowerCase();
}

export function duplicateTrigger(snippets: readonly Snippet[], id: string, trigger: string): boolean {
  const key = triggerKey(trigger);
  return key !== "" && snippets.some((snippet) => snippet.id !== id && triggerKey(snippet.trigger) === key);
}

export function moveSnippet(snippets: readonly Snippet[], index: number, offset: -1 | 1): Snippet[] {
  const other = index + offset;
  if (index < 0 || other < 0 || other >= snippets.length) return [...snippets];
  const moved = [...snippets];
  [moved[index], moved[other]] = [moved[other], moved[index]];
  return moved;
}
