import { describe, expect, it } from "vitest";

import { WAVE_HEIGHT, WAVE_LAYERS, WAVE_WIDTH, drawWaveform, waveY, type WaveContext } from "../src/overlay/waveform";

interface Stroke {
  color: string;
  width: number;
  alpha: number;
  glow: number;
  points: [number, number][];
}

// Records the polylines as they are stroked.
function recordingContext() {
  const strokes: Stroke[] = [];
  let points: [number, number][] = [];
  const transforms: number[][] = [];
  const ctx = {
    strokeStyle: "",
    lineWidth: 0,
    lineCap: "butt",
    lineJoin: "miter",
    globalAlpha: 1,
    shadowBlur: 0,
    shadowColor: "",
    setTransform: (...m: number[]) => transforms.push(m),
    clearRect: () => {},
    beginPath: () => {
      points = [];
    },
    moveTo: (x: number, y: number) => points.push([x, y]),
    lineTo: (x: number, y: number) => points.push([x, y]),
    stroke: () =>
      strokes.push({
        color: ctx.strokeStyle as string,
        width: ctx.lineWidth,
        alpha: ctx.globalAlpha,
        glow: ctx.shadowBlur,
        points,
      }),
  };
  return { ctx: ctx as unknown as WaveContext, strokes, transforms };
}

describe("waveform", () => {
  it("strokes each layer twice: a wide glowing pass, then a thin sharp one", () => {
    const { ctx, strokes } = recordingContext();
    drawWaveform(ctx, 1.25, 1);
    expect(strokes.map(({ color, width, alpha, glow }) => [color, width, alpha, glow])).toEqual(
      WAVE_LAYERS.flatMap((l) => [
        [l.color, 3.5, 0.5, 10],
        [l.color, 1.4, 0.9, 0],
      ]),
    );
  });

  it("samples every 2 px across the full width with flat ends", () => {
    const { ctx, strokes } = recordingContext();
    drawWaveform(ctx, 7.3, 1);
    for (const { points } of strokes) {
      expect(points.length).toBe(WAVE_WIDTH / 2 + 1);
      expect(points[0]).toEqual([0, WAVE_HEIGHT / 2]);
      expect(points[points.length - 1][0]).toBe(WAVE_WIDTH);
      expect(points[points.length - 1][1]).toBeCloseTo(WAVE_HEIGHT / 2, 9);
    }
  });

  it("stays within the canvas for any time", () => {
    for (const layer of WAVE_LAYERS) {
      for (let t = 0; t < 20; t += 0.37) {
        for (let x = 0; x <= WAVE_WIDTH; x += 2) {
          const y = waveY(layer, x, t, WAVE_WIDTH, WAVE_HEIGHT);
          expect(y).toBeGreaterThanOrEqual(0);
          expect(y).toBeLessThanOrEqual(WAVE_HEIGHT);
        }
      }
    }
  });

  it("scales the drawing to the backing store of the device-pixel ratio", () => {
    const { ctx, transforms } = recordingContext();
    drawWaveform(ctx, 0, 2);
    expect(transforms).toEqual([[2, 0, 0, 2, 0, 0]]);
  });
});
