// The colour themes of the page: the record, the four built-ins and the pure functions on them.
// Every colour key reaches the page as the root custom property "--<key>".

import { readableOn } from './contrast';

export type ThemeMode = 'dark' | 'light';

export const THEME_COLOR_KEYS = [
  'chrome-bg',
  'chrome-bg-solid',
  'chrome-text',
  'chrome-text-muted',
  'chrome-border',
  'chrome-hover',
  'chrome-active',
  'content-bg',
  'content-text',
  'content-heading',
  'content-link',
  'content-code-bg',
  'content-selection',
  'accent',
  'accent-muted',
  'island-bg',
  'island-border',
  'icon-bg',
  'board-bg',
  'board-text',
  'value-string',
  'value-number',
  'value-boolean',
] as const;

export type ThemeColorKey = (typeof THEME_COLOR_KEYS)[number];

export interface UiTheme {
  id: string;
  name: string;
  mode: ThemeMode;
  builtin: boolean;
  colors: Record<string, string>;
}

type PaletteKey = Exclude<ThemeColorKey, 'value-string' | 'value-number' | 'value-boolean'>;

// One row per key: midnight, ember, parchment, daylight.
const PALETTE: Record<PaletteKey, [string, string, string, string]> = {
  'chrome-bg': ['transparent', 'transparent', 'transparent', 'transparent'],
  'chrome-bg-solid': ['#16162a', '#151210', '#e8ddd0', '#eef1f5'],
  'chrome-text': ['rgba(255, 255, 255, 0.85)', 'rgba(224, 213, 200, 0.85)', 'rgba(60, 50, 40, 0.85)', 'rgba(30, 40, 60, 0.85)'],
  'chrome-text-muted': ['rgba(255, 255, 255, 0.4)', 'rgba(224, 213, 200, 0.4)', 'rgba(60, 50, 40, 0.45)', 'rgba(30, 40, 60, 0.4)'],
  'chrome-border': ['rgba(255, 255, 255, 0.08)', 'rgba(200, 149, 106, 0.1)', 'rgba(60, 50, 40, 0.1)', 'rgba(30, 40, 60, 0.08)'],
  'chrome-hover': ['rgba(255, 255, 255, 0.06)', 'rgba(200, 149, 106, 0.08)', 'rgba(60, 50, 40, 0.06)', 'rgba(30, 40, 60, 0.05)'],
  'chrome-active': ['rgba(126, 184, 240, 0.15)', 'rgba(200, 149, 106, 0.18)', 'rgba(140, 80, 30, 0.12)', 'rgba(50, 120, 220, 0.1)'],
  'content-bg': ['#1a1a2e', '#1a1714', '#f5efe6', '#ffffff'],
  'content-text': ['#e0e0e0', '#e0d5c8', '#3c3228', '#1e2840'],
  'content-heading': ['#ffffff', '#f5efe6', '#1a1510', '#0a1020'],
  'content-link': ['#7eb8f0', '#c8956a', '#8c5020', '#3278dc'],
  'content-code-bg': ['#252540', '#231e18', '#ebe3d8', '#f4f6f8'],
  'content-selection': ['rgba(126, 184, 240, 0.3)', 'rgba(200, 149, 106, 0.25)', 'rgba(140, 80, 30, 0.2)', 'rgba(50, 120, 220, 0.2)'],
  accent: ['#7eb8f0', '#c8956a', '#8c5020', '#3278dc'],
  'accent-muted': ['rgba(126, 184, 240, 0.5)', 'rgba(200, 149, 106, 0.5)', 'rgba(140, 80, 30, 0.5)', 'rgba(50, 120, 220, 0.5)'],
  'island-bg': ['rgba(22, 22, 42, 0.85)', 'rgba(21, 18, 16, 0.88)', 'rgba(232, 221, 208, 0.9)', 'rgba(238, 241, 245, 0.9)'],
  'island-border': ['rgba(255, 255, 255, 0.1)', 'rgba(200, 149, 106, 0.12)', 'rgba(60, 50, 40, 0.12)', 'rgba(30, 40, 60, 0.1)'],
  'icon-bg': ['#16162a', '#151210', '#f0e8d6', '#eef1f5'],
  'board-bg': ['#0e0e1e', '#0f0d0b', '#ddd6ca', '#e0e4ea'],
  'board-text': ['rgba(255, 255, 255, 0.5)', 'rgba(224, 213, 200, 0.4)', 'rgba(60, 50, 40, 0.5)', 'rgba(30, 40, 60, 0.4)'],
};

// The colours of the data viewers' values (JSON strings, numbers, booleans): these hues, each
// made as much darker or lighter as the theme's sheet needs for a contrast of 4.5:1.
const VALUE_HUES = { 'value-string': '#a8db8a', 'value-number': '#d4a0f5', 'value-boolean': '#f0a060' } as const;
export type ValueColorKey = keyof typeof VALUE_HUES;
export const VALUE_COLOR_KEYS = Object.keys(VALUE_HUES) as ValueColorKey[];

/** The value colour of `key` for a sheet of `contentBg`: its hue, readable there. */
export function valueColorFor(key: ValueColorKey, contentBg: string): string {
  return readableOn(VALUE_HUES[key], contentBg);
}

/**
 * The theme's colours with every value colour it does not set (a theme kept before it could)
 * worked out for its sheet.
 */
export function withValueColors(colors: Record<string, string>): Record<string, string> {
  const out = { ...colors };
  for (const key of VALUE_COLOR_KEYS) out[key] ??= valueColorFor(key, colors['content-bg'] ?? '');
  return out;
}

function builtIn(column: number, id: string, name: string, mode: ThemeMode): UiTheme {
  const colors: Record<string, string> = {};
  for (const key of THEME_COLOR_KEYS) {
    colors[key] = key in VALUE_HUES ? valueColorFor(key as ValueColorKey, PALETTE['content-bg'][column]) : PALETTE[key as PaletteKey][column];
  }
  return { id, name, mode, builtin: true, colors };
}

export const builtInThemes: readonly UiTheme[] = Object.freeze([
  builtIn(0, 'midnight', 'Midnight', 'dark'),
  builtIn(1, 'ember', 'Ember', 'dark'),
  builtIn(2, 'parchment', 'Parchment', 'light'),
  builtIn(3, 'daylight', 'Daylight', 'light'),
]);

// The order the theme shortcut walks; a custom theme continues at the first.
const CYCLE = ['midnight', 'ember', 'parchment', 'daylight'];

export function nextBuiltInThemeId(current: string): string {
  const at = CYCLE.indexOf(current);
  return CYCLE[(at + 1) % CYCLE.length];
}

export function findTheme(themes: readonly UiTheme[], id: string): UiTheme | undefined {
  return themes.find((t) => t.id === id);
}

/** The first theme whose mode matches the colour scheme: midnight or parchment with the built-ins first. */
export function themeForScheme(themes: readonly UiTheme[], dark: boolean): UiTheme {
  const mode: ThemeMode = dark ? 'dark' : 'light';
  return themes.find((t) => t.mode === mode) ?? themes[0];
}

export function exportThemeJson(theme: UiTheme): string {
  return JSON.stringify(
    { id: theme.id, name: theme.name, mode: theme.mode, builtin: theme.builtin, colors: theme.colors },
    null,
    2,
  );
}

// What an imported or kept theme may hold: a theme's JSON is about 1 KB, so anything far larger
// is refused before it is read, and every text is cut to a length no theme needs to pass.
export const THEME_TEXT_LIMIT = 64 * 1024;
export const THEME_FIELD_LIMIT = 200;
export const DEFAULT_THEME_NAME = 'Untitled Theme';

export type ThemeReading = { theme: UiTheme } | { error: string };

const isMode = (value: unknown): value is ThemeMode => value === 'dark' || value === 'light';
const isShortText = (value: unknown): value is string =>
  typeof value === 'string' && value.trim() !== '' && value.length <= THEME_FIELD_LIMIT;

/**
 * Checks a theme record as import, the editor's save and the kept themes all must: a text id
 * and name, the mode "dark" or "light", and colours of which only the theme's own keys with
 * values `isColor` accepts are kept, so no other key ever becomes a root property. The result
 * is never built-in.
 */
export function checkTheme(value: unknown, isColor: (value: string) => boolean): ThemeReading {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return { error: 'A theme is a JSON object.' };
  const record = value as Record<string, unknown>;
  if (!isShortText(record.id)) return { error: 'The theme needs an "id" text.' };
  if (!isShortText(record.name)) return { error: 'The theme needs a "name" text.' };
  if (!isMode(record.mode)) return { error: 'The theme\'s "mode" must be "dark" or "light".' };
  if (typeof record.colors !== 'object' || record.colors === null || Array.isArray(record.colors)) {
    return { error: 'The theme needs a "colors" object.' };
  }
  const given = record.colors as Record<string, unknown>;
  const colors: Record<string, string> = {};
  for (const key of THEME_COLOR_KEYS) {
    const color = Object.hasOwn(given, key) ? given[key] : undefined;
    if (typeof color === 'string' && color.length <= THEME_FIELD_LIMIT && isColor(color)) colors[key] = color;
  }
  return { theme: { id: record.id, name: record.name, mode: record.mode, builtin: false, colors } };
}

/** Reads a theme from its JSON text, as `checkTheme` checks it; a text past the limit is not read. */
export function readThemeJson(text: string, isColor: (value: string) => boolean): ThemeReading {
  if (text.length > THEME_TEXT_LIMIT) return { error: 'This text is far too long for a theme.' };
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return { error: 'This text is not JSON.' };
  }
  return checkTheme(value, isColor);
}

/** The theme of a JSON text, or null when `readThemeJson` refuses it. */
export function parseThemeJson(text: string, isColor: (value: string) => boolean): UiTheme | null {
  const reading = readThemeJson(text, isColor);
  return 'theme' in reading ? reading.theme : null;
}

/** A theme as the editor saves it: an empty or blank name becomes the default name. */
export function namedForSaving(theme: UiTheme): UiTheme {
  return theme.name.trim() === '' ? { ...theme, name: DEFAULT_THEME_NAME } : theme;
}

/** The custom themes as they are kept between runs: a JSON list of exported themes. */
export function customThemesText(themes: readonly UiTheme[]): string {
  return `[${themes
    .filter((theme) => !theme.builtin)
    .map((theme) => exportThemeJson(theme))
    .join(',')}]`;
}

/**
 * The custom themes kept by `customThemesText`, read back as imports are: anything that is no
 * such list gives none, and an entry `checkTheme` refuses, with a built-in's id or with an id
 * seen before in the list is left out.
 */
export function parseCustomThemes(text: string | null, isColor: (value: string) => boolean): UiTheme[] {
  let value: unknown;
  try {
    value = JSON.parse(text ?? '');
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const themes: UiTheme[] = [];
  for (const item of value) {
    const reading = checkTheme(item, isColor);
    if (!('theme' in reading)) continue;
    const { theme } = reading;
    if (builtInThemes.some((t) => t.id === theme.id) || themes.some((t) => t.id === theme.id)) continue;
    themes.push(theme);
  }
  return themes;
}

export function themeCardColors(theme: UiTheme): { bg: string; sidebar: string; text: string; accent: string; border: string } {
  const c = theme.colors;
  return { bg: c['content-bg'], sidebar: c['chrome-bg-solid'], text: c['content-text'], accent: c['accent'], border: c['chrome-border'] };
}
