import { describe, expect, it } from "vitest";

import { errorText, historyAge, megabytes, noteAge, progressFraction, progressText } from "../src/shared/format";

const NOW = 1_700_000_000;

describe("relative times", () => {
  it.each([
    [59, "just now"],
    [60, "1 min ago"],
    [3599, "59 min ago"],
    [3600, "1 hr ago"],
    [86399, "23 hr ago"],
    [86400, "1 d ago"],
  ])("a history row %i s old shows %s", (age, text) => {
    expect(historyAge(NOW - age, NOW)).toBe(text);
  });

  it.each([
    [1, "just now"],
    [-30, "just now"],
    [60, "1 minute ago"],
    [150, "2 minutes ago"],
    [3600, "1 hour ago"],
    [7300, "2 hours ago"],
    [86400, "1 day ago"],
    [2 * 86400, "2 days ago"],
  ])("a note %i s old shows %s", (age, text) => {
    expect(noteAge(NOW - age, NOW)).toBe(text);
  });
});

describe("download progress", () => {
  it.each([
    [{ received: 5242880, total: 10485760 }, "50% - 5.0 MB of 10.0 MB"],
    [{ received: 20000000, total: 10485760 }, "100% - 19.1 MB of 10.0 MB"],
    [{ received: 1, total: 10485760 }, "0% - 0.0 MB of 10.0 MB"],
    [{ received: 3145728, total: null }, "3.0 MB downloaded"],
    [{ received: 0, total: null }, "0 MB downloaded"],
    [{ received: 1048576, total: 0 }, "1.0 MB downloaded"],
  ])("%o shows %s", (progress, text) => {
    expect(progressText(progress)).toBe(text);
  });

  it.each([0, -5, Number.NaN, Number.POSITIVE_INFINITY])("%d bytes show 0 MB", (bytes) => {
    expect(megabytes(bytes)).toBe("0 MB");
  });

  it("fills the bar to 35 % while the size is unknown", () => {
    expect(progressFraction({ received: 999, total: null })).toBe(0.35);
    expect(progressFraction({ received: 5, total: 10 })).toBe(0.5);
  });
});

describe("error texts", () => {
  it.each([
    ["Error: signature mismatch", "signature mismatch"],
    ["ERROR:   no network", "no network"],
    ["error:", "fallback"],
    ["", "fallback"],
    ["Network Error: timeout", "Network Error: timeout"],
  ])("%j shows %j", (error, text) => {
    expect(errorText(error, "fallback")).toBe(text);
  });
});
