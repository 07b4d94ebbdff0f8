// The first-run steps. They cannot be skipped or dismissed: only the last step's button
// marks the onboarding as done.

import { useEffect, useRef, useState } from "preact/hooks";
import type { LucideIcon } from "lucide-preact";
import { Check, ClipboardCheck, Cloud, Mic } from "lucide-preact";

import { useI18n } from "../shared/i18n/context";
import { useStore } from "../shared/page";
import { Button } from "../shared/ui/controls";
import { Dialog } from "../shared/ui/Dialog";
import { Logo } from "./Sidebar";

const STEPS = ["Welcome", "Permissions", "Cloud", "Shortcuts", "Ready"];

function Progress({ step }: { step: number }) {
  return (
    <ol class="steps">
      {STEPS.map((name, index) => (
        <li key={name} class={index < step ? "done" : index === step ? "current" : ""} aria-current={index === step ? "step" : undefined}>
          <span class="step-circle">{index < step ? "OK" : index + 1}</span>
          <span class="step-name">{name}</span>
        </li>
      ))}
    </ol>
  );
}

function PermissionRow({ icon: Icon, title, hint }: { icon: LucideIcon; title: string; hint: string }) {
  return (
    <div class="permission">
      <span class="permission-icon" aria-hidden="true">
        <Icon size={18} />
      </span>
      <div class="permission-text">
        <div class="permission-title">{title}</div>
        <div class="permission-hint">{hint}</div>
      </div>
      <span class="ok-badge">OK</span>
    </div>
  );
}

const SHORTCUTS = [
  { name: "Transcribe", keys: ["Ctrl", "Shift", "Space"] },
  { name: "Translate", keys: ["Ctrl", "Alt", "Shift", "Space"] },
  { name: "Hold to Speak", keys: ["F6"] },
];

export function Onboarding() {
  const { w } = useI18n();
  const store = useStore();
  const [step, setStep] = useState(0);
  const bodyRef = useRef<HTMLDivElement>(null);
  // Each step's button takes the focus, so Enter walks through the steps.
  useEffect(() => bodyRef.current?.querySelector<HTMLElement>(".button.primary")?.focus(), [step]);
  const next = () => setStep(step + 1);
  const body = [
    <>
      <div class="onboarding-hero">
        <Logo size={64} />
      </div>
      <h2 id="onboarding-title">Welcome to Quorlet</h2>
      <p class="lead">Speak once. Quorlet types where your cursor is.</p>
      <ul class="points">
        <li>
          <Check size={16} aria-hidden="true" />
          {w("Cloud transcription on Windows")}
        </li>
      </ul>
      <Button variant="primary" onClick={next}>
        Get Started
      </Button>
    </>,
    <>
      <h2 id="onboarding-title">Set Up Permissions</h2>
      <p class="lead">{w("Quorlet needs microphone and clipboard access. Windows grants these through normal app permissions.")}</p>
      <div class="permissions">
        <PermissionRow icon={Mic} title="Microphone" hint={w("Captures your default Windows input device")} />
        <PermissionRow icon={ClipboardCheck} title="Clipboard" hint="Pastes the final text into the active app" />
      </div>
      <Button variant="primary" onClick={next}>
        Continue
      </Button>
    </>,
    <>
      <div class="onboarding-hero">
        <Cloud size={40} aria-hidden="true" />
      </div>
      <h2 id="onboarding-title">Cloud Transcription</h2>
      <p class="lead">{w("Windows uses Quorlet Cloud only. Local speech models are not part of this build.")}</p>
      <Button variant="primary" onClick={next}>
        Continue
      </Button>
    </>,
    <>
      <h2 id="onboarding-title">Set Your Shortcuts</h2>
      <p class="lead">Use these shortcuts anywhere on your PC.</p>
      <div class="shortcut-boxes">
        {SHORTCUTS.map(({ name, keys }) => (
          <div class="shortcut-box" key={name}>
            <div class="shortcut-name">{name}</div>
            <div class="key-caps">
              {keys.map((key, index) => (
                <span key={key}>
                  {index > 0 && <span class="key-plus">+</span>}
                  <kbd class="key-cap">{key}</kbd>
                </span>
              ))}
            </div>
          </div>
        ))}
      </div>
      <p class="note-line">Hold to Speak records while the key is held and transcribes on release.</p>
      <p class="note-line">Translate mode uses the output language you choose in Language settings.</p>
      <Button variant="primary" onClick={next}>
        Continue
      </Button>
    </>,
    <>
      <div class="onboarding-hero ready">
        <Check size={36} aria-hidden="true" />
      </div>
      <h2 id="onboarding-title">Ready</h2>
      <p class="lead">Quorlet is ready to use.</p>
      <ol class="ready-steps">
        <li>Press Ctrl+Shift+Space to start recording</li>
        <li>Speak naturally</li>
        <li>Press again to transcribe and paste</li>
      </ol>
      <Button variant="primary" onClick={() => void store.update("hasCompletedOnboarding", true)}>
        Start Using Quorlet
      </Button>
    </>,
  ][step];
  return (
    <Dialog labelledBy="onboarding-title" class="onboarding">
      <Progress step={step} />
      <div class="onboarding-body" key={step} ref={bodyRef}>
        {body}
      </div>
    </Dialog>
  );
}
