// The decorative waveform of the recording view: five sine layers, flat at both ends.

export const WAVE_WIDTH = 260;
export const WAVE_HEIGHT = 60;
const STEP = 2;

export interface WaveLayer {
  color: string;
  freq: number;
  amp: number;
  speed: number;
  phase: number;
}

export const WAVE_LAYERS: readonly WaveLayer[] = [
  { color: "#6366f1", freq: 0.03, amp: 13, speed: 2, phase: 0 },
  { color: "#8b5cf6", freq: 0.025, amp: 10, speed: 2.5, phase: 1.2 },
  { color: "#ec4899", freq: 0.035, amp: 11, speed: 1.8, phase: 2.5 },
  { color: "#a78bfa", freq: 0.02, amp: 9, speed: 3, phase: 3.8 },
  { color: "#f472b6", freq: 0.04, amp: 7, speed: 2.2, phase: 5 },
];

export function waveY(layer: WaveLayer, x: number, t: number, w: number, h: number): number {
  const envelope = Math.sin((Math.PI * x) / w);
  const { freq, amp, speed, phase } = layer;
  return (
    h / 2 +
    Math.sin(x * freq + t * speed + phase) * amp * envelope +
    Math.sin(x * freq * 0.5 + t * speed * 1.3 + phase) * amp * 0.4 * envelope
  );
}

// The part of CanvasRenderingContext2D the drawing uses.
export type WaveContext = Pick<
  CanvasRenderingContext2D,
  | "setTransform"
  | "clearRect"
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "stroke"
  | "strokeStyle"
  | "lineWidth"
  | "lineCap"
  | "lineJoin"
  | "globalAlpha"
  | "shadowBlur"
  | "shadowColor"
>;

// Draws one frame in CSS pixels onto a backing store scaled by the device-pixel ratio.
export function drawWaveform(ctx: WaveContext, t: number, pixelRatio: number): void {
  const w = WAVE_WIDTH;
  const h = WAVE_HEIGHT;
  ctx.setTransform(pixelRatio, 0, 0, pixelRatio, 0, 0);
  ctx.clearRect(0, 0, w, h);
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  for (const layer of WAVE_LAYERS) {
    const stroke = (width: number, alpha: number, glow: number) => {
      ctx.beginPath();
      for (let x = 0; x <= w; x += STEP) {
        const y = waveY(layer, x, t, w, h);
        if (x === 0) ctx.moveTo(x, y);
        else ctx.lineTo(x, y);
      }
      ctx.lineWidth = width;
      ctx.globalAlpha = alpha;
      ctx.strokeStyle = layer.color;
      ctx.shadowColor = layer.color;
      ctx.shadowBlur = glow;
      ctx.stroke();
    };
    stroke(3.5, 0.5, 10);
    stroke(1.4, 0.9, 0);
  }
  ctx.globalAlpha = 1;
  ctx.shadowBlur = 0;
}
