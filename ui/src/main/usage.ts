import type { Core } from "../shared/core";

export interface Usage {
  isSignedIn: boolean;
  email: string | null;
  totalTranscriptions: number;
  totalTranslations: number;
  totalDurationMs: number;
}

export const EMPTY_USAGE: Usage = {
  isSignedIn: false,
  email: null,
  totalTranscriptions: 0,
  totalTranslations: 0,
  totalDurationMs: 0,
};

const count = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

export async function loadUsage(core: Core): Promise<Usage> {
  const answer = (await core.invoke("cmd_usage_state")) ?? {};
  return {
    isSignedIn: answer.isSignedIn === true,
    email: typeof answer.email === "string" ? answer.email : null,
    totalTranscriptions: count(answer.totalTranscriptions),
    totalTranslations: count(answer.totalTranslations),
    totalDurationMs: count(answer.totalDurationMs),
  };
}
