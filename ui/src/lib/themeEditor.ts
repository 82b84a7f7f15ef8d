// The theme editor's rules: which colours it offers, how a key reads as a label, when a value
// gets a colour picker, and the themes it starts from when editing or creating one.

import type { UiTheme } from './themes';

export interface ColorGroup {
  label: string;
  keys: readonly string[];
}

export const editorColorGroups: readonly ColorGroup[] = Object.freeze([
  {
    label: 'Chrome',
    keys: ['chrome-bg-solid', 'chrome-text', 'chrome-text-muted', 'chrome-border', 'chrome-hover', 'chrome-active'],
  },
  { label: 'Content', keys: ['content-bg', 'content-text', 'content-heading', 'content-link', 'content-code-bg'] },
  { label: 'Accent', keys: ['accent', 'accent-muted'] },
  { label: 'Values', keys: ['value-string', 'value-number', 'value-boolean'] },
  { label: 'Island & Icon', keys: ['island-bg', 'island-border', 'icon-bg'] },
]);

export interface FontChoice {
  id: string;
  preview: string;
  subtitle: string;
  family: string;
}

export const fontChoices: readonly FontChoice[] = Object.freeze([
  { id: 'serif', preview: 'Aa', subtitle: 'Serif', family: 'var(--font-serif)' },
  { id: 'sans', preview: 'Aa', subtitle: 'Sans', family: 'var(--font-sans)' },
  { id: 'mono', preview: 'Aa', subtitle: 'Mono', family: 'var(--font-mono)' },
]);

/** "chrome-bg-solid" reads "Chrome Bg Solid". */
export function colorKeyLabel(key: string): string {
  return key
    .split('-')
    .map((word) => word.charAt(0).toUpperCase() + word.slice(1))
    .join(' ');
}

const HEX_COLOR = /^#[0-9a-fA-F]{3,8}$/;

/** Whether a value gets a colour picker beside its text field. */
export function isHexColor(value: string): boolean {
  return HEX_COLOR.test(value);
}

/**
 * The "#rrggbb" form a colour picker can show for a hex value (the picker knows no other): short
 * forms are widened, an alpha part is left out.
 */
export function pickerValue(value: string): string {
  const digits = value.slice(1).toLowerCase();
  if (digits.length === 3 || digits.length === 4) {
    return `#${[...digits.slice(0, 3)].map((d) => d + d).join('')}`;
  }
  if (digits.length >= 6) return `#${digits.slice(0, 6)}`;
  return '#000000';
}

const copyOf = (theme: UiTheme): UiTheme => ({ ...theme, colors: { ...theme.colors } });

/** What editing `theme` works on: a built-in is edited as its custom copy, a custom theme as itself. */
export function editableCopy(theme: UiTheme): UiTheme {
  if (!theme.builtin) return copyOf(theme);
  return { ...copyOf(theme), id: `${theme.id}-custom`, name: `${theme.name} (Custom)`, builtin: false };
}

/** A new theme with the colours and mode of `base`, named by the moment it was made. */
export function newThemeFrom(base: UiTheme, nowMs: number): UiTheme {
  return { id: `custom-${nowMs}`, name: 'New Theme', mode: base.mode, builtin: false, colors: { ...base.colors } };
}
