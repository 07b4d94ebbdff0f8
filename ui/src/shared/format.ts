// Texts made from numbers and times: relative ages, download progress, error texts.

function plural(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many} ago`;
}

// The age of a note, from seconds since 1970.
export function noteAge(thenSeconds: number, nowSeconds: number): string {
  const s = Math.max(0, nowSeconds - thenSeconds);
  if (s < 60) return "just now";
  if (s < 3600) return plural(Math.floor(s / 60), "minute", "minutes");
  if (s < 86400) return plural(Math.floor(s / 3600), "hour", "hours");
  return plural(Math.floor(s / 86400), "day", "days");
}

// The shorter age of a history row.
export function historyAge(thenSeconds: number, nowSeconds: number): string {
  const d = nowSeconds - thenSeconds;
  if (d < 60) return "just now";
  if (d < 3600) return `${Math.floor(d / 60)} min ago`;
  if (d < 86400) return `${Math.floor(d / 3600)} hr ago`;
  return `${Math.floor(d / 86400)} d ago`;
}

export function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

export function megabytes(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return "0 MB";
  return `${(bytes / 1048576).toFixed(1)} MB`;
}

export interface DownloadProgress {
  received: number;
  total: number | null;
}

export const NO_PROGRESS: DownloadProgress = { received: 0, total: null };

export function progressText({ received, total }: DownloadProgress): string {
  if (total !== null && total > 0) {
    const percent = Math.min(100, Math.round((received / total) * 100));
    return `${percent}% - ${megabytes(received)} of ${megabytes(total)}`;
  }
  return `${megabytes(received)} downloaded`;
}

// Width of the progress bar, 0 to 1; 35 % while the size is unknown.
export function progressFraction({ received, total }: DownloadProgress): number {
  if (total === null || total <= 0) return 0.35;
  return Math.min(1, Math.max(0, received / total));
}

// An error's display text without a leading "Error:", or the fallback when nothing is left.
export function errorText(error: unknown, fallback: string): string {
  const text = String(error instanceof Error ? error.message : (error ?? "")).replace(/^\s*error:\s*/i, "").trim();
  return text || fallback;
}
