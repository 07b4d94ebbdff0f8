// The shared controls of the main, Ask and note windows.

import { Fragment, type ComponentChildren, type JSX } from "preact";
import { useId } from "preact/hooks";
import type { LucideIcon } from "lucide-preact";
import { Check, Info, TriangleAlert, CircleAlert } from "lucide-preact";

import { hotkeyParts, type Hotkey } from "../hotkey";

export function PageHeader(props: { title: string; subtitle?: string; children?: ComponentChildren }) {
  return (
    <header class="page-header">
      <div class="page-header-text">
        <h1>{props.title}</h1>
        {props.subtitle && <p>{props.subtitle}</p>}
      </div>
      {props.children && <div class="page-header-actions">{props.children}</div>}
    </header>
  );
}

export function Section(props: { title?: string; hint?: string; children: ComponentChildren; class?: string }) {
  const id = useId();
  return (
    <section class={`section ${props.class ?? ""}`} aria-labelledby={props.title ? id : undefined}>
      {props.title && (
        <div class="section-head">
          <h2 id={id}>{props.title}</h2>
          {props.hint && <p>{props.hint}</p>}
        </div>
      )}
      <div class="card">{props.children}</div>
    </section>
  );
}

export interface RowProps {
  icon?: LucideIcon;
  title: string;
  hint?: ComponentChildren;
  children?: ComponentChildren;
  dim?: boolean;
  indent?: boolean;
  titleId?: string;
}

export function Row({ icon: Icon, title, hint, children, dim, indent, titleId }: RowProps) {
  return (
    <div class={`row${dim ? " dim" : ""}${indent ? " indent" : ""}`}>
      {Icon && (
        <span class="row-icon" aria-hidden="true">
          <Icon size={18} />
        </span>
      )}
      <div class="row-text">
        <div class="row-title" id={titleId}>
          {title}
        </div>
        {hint && <div class="row-hint">{hint}</div>}
      </div>
      {children && <div class="row-control">{children}</div>}
    </div>
  );
}

export function Switch(props: { checked: boolean; onChange: (checked: boolean) => void; label: string }) {
  return (
    <button
      type="button"
      role="switch"
      class="switch"
      aria-checked={props.checked}
      aria-label={props.label}
      onClick={() => props.onChange(!props.checked)}
    >
      <span class="switch-thumb" />
    </button>
  );
}

export interface Choice {
  value: string;
  label: string;
}

export function Select(props: { value: string; options: readonly Choice[]; onChange: (value: string) => void; label: string; class?: string }) {
  return (
    <select
      class={`select ${props.class ?? ""}`}
      aria-label={props.label}
      value={props.value}
      onChange={(event) => props.onChange(event.currentTarget.value)}
    >
      {props.options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

export interface RadioChoice {
  value: string;
  title: string;
  hint: string;
}

export function RadioList(props: { value: string; options: readonly RadioChoice[]; onChange: (value: string) => void; label: string }) {
  const name = useId();
  return (
    <fieldset class="radio-list">
      <legend class="visually-hidden">{props.label}</legend>
      {props.options.map((option) => (
        <label key={option.value} class={`radio-choice${option.value === props.value ? " selected" : ""}`}>
          <input
            type="radio"
            name={name}
            value={option.value}
            checked={option.value === props.value}
            onChange={() => props.onChange(option.value)}
          />
          <span class="radio-text">
            <span class="radio-title">{option.title}</span>
            <span class="radio-hint">{option.hint}</span>
          </span>
        </label>
      ))}
    </fieldset>
  );
}

export function Segmented(props: { value: string; options: readonly Choice[]; onChange: (value: string) => void; label: string }) {
  const name = useId();
  return (
    <div class="segmented" role="radiogroup" aria-label={props.label}>
      {props.options.map((option) => (
        <label key={option.value} class={option.value === props.value ? "selected" : ""}>
          <input
            type="radio"
            name={name}
            value={option.value}
            checked={option.value === props.value}
            onChange={() => props.onChange(option.value)}
          />
          <span>{option.label}</span>
        </label>
      ))}
    </div>
  );
}

type ButtonProps = JSX.ButtonHTMLAttributes<HTMLButtonElement> & {
  variant?: "primary" | "secondary" | "ghost" | "danger";
  size?: "small" | "medium";
  icon?: LucideIcon;
};

export function Button({ variant = "secondary", size = "medium", icon: Icon, children, class: extra, ...rest }: ButtonProps) {
  return (
    <button type="button" class={`button ${variant} ${size} ${extra ?? ""}`} {...rest}>
      {Icon && <Icon size={size === "small" ? 14 : 16} aria-hidden="true" />}
      {children}
    </button>
  );
}

export function IconButton({ icon: Icon, label, ...rest }: JSX.ButtonHTMLAttributes<HTMLButtonElement> & { icon: LucideIcon; label: string }) {
  return (
    <button type="button" class="icon-button" aria-label={label} title={label} {...rest}>
      <Icon size={16} aria-hidden="true" />
    </button>
  );
}

type FieldProps = { label?: string; hiddenLabel?: string; value: string; onInput: (value: string) => void } & Omit<
  JSX.InputHTMLAttributes<HTMLInputElement>,
  "value" | "onInput" | "label"
>;

export function TextField({ label, hiddenLabel, value, onInput, class: extra, ...rest }: FieldProps) {
  const id = useId();
  return (
    <div class={`field ${extra ?? ""}`}>
      {label && <label for={id}>{label}</label>}
      <input
        id={id}
        class="text-field"
        aria-label={hiddenLabel}
        value={value}
        onInput={(event) => onInput(event.currentTarget.value)}
        {...rest}
      />
    </div>
  );
}

type AreaProps = { label?: string; hiddenLabel?: string; value: string; onInput: (value: string) => void } & Omit<
  JSX.TextareaHTMLAttributes<HTMLTextAreaElement>,
  "value" | "onInput" | "label"
>;

export function TextArea({ label, hiddenLabel, value, onInput, class: extra, ...rest }: AreaProps) {
  const id = useId();
  return (
    <div class={`field ${extra ?? ""}`}>
      {label && <label for={id}>{label}</label>}
      <textarea
        id={id}
        class="text-area"
        aria-label={hiddenLabel}
        value={value}
        onInput={(event) => onInput(event.currentTarget.value)}
        {...rest}
      />
    </div>
  );
}

export function KeyCaps({ hotkey }: { hotkey: Hotkey }) {
  const parts = hotkeyParts(hotkey);
  return (
    <span class="key-caps">
      {parts.map((part, index) => (
        <Fragment key={index}>
          {index > 0 && <span class="key-plus">+</span>}
          <kbd class="key-cap">{part}</kbd>
        </Fragment>
      ))}
    </span>
  );
}

export type Tone = "success" | "info" | "warning" | "danger";

const TONE_ICONS: Record<Tone, LucideIcon> = { success: Check, info: Info, warning: TriangleAlert, danger: CircleAlert };

export function Status({ tone, children }: { tone: Tone; children: ComponentChildren }) {
  const Icon = TONE_ICONS[tone];
  return (
    <p class={`status ${tone}`} role={tone === "danger" ? "alert" : "status"}>
      <Icon size={14} aria-hidden="true" />
      <span>{children}</span>
    </p>
  );
}

export function Spinner({ size = 16 }: { size?: number }) {
  return <span class="spinner" style={{ width: `${size}px`, height: `${size}px` }} aria-hidden="true" />;
}
