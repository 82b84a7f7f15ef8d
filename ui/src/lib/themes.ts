// The colour themes of the page: the record, the four built-ins and the pure functions on them.
// Every colour key reaches the page as the root custom property "--<key>".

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
] as const;

export type ThemeColorKey = (typeof THEME_COLOR_KEYS)[number];

export interface UiTheme {
  id: string;
  name: string;
  mode: ThemeMode;
  builtin: boolean;
  colors: Record<string, string>;
}

// One row per key: midnight, ember, parchment, daylight.
const PALETTE: Record<ThemeColorKey, [string, string, string, string]> = {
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

function builtIn(column: number, id: string, name: string, mode: ThemeMode): UiTheme {
  const colors: Record<string, string> = {};
  for (const key of THEME_COLOR_KEYS) colors[key] = PALETTE[key][column];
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

/**
 * Reads a theme from its JSON text: null when the text is no JSON or lacks an id, a name or
 * colours. The result is never built-in, and only colour values that `isColor` accepts are kept,
 * so an imported file cannot smuggle other CSS into the root's custom properties.
 */
export function parseThemeJson(text: string, isColor: (value: string) => boolean): UiTheme | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  return themeFromRecord(value, isColor);
}

function themeFromRecord(value: unknown, isColor: (value: string) => boolean): UiTheme | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (!record.id || !record.name || !record.colors) return null;
  const colors: Record<string, string> = {};
  if (typeof record.colors === 'object') {
    for (const [key, color] of Object.entries(record.colors as Record<string, unknown>)) {
      if (typeof color === 'string' && isColor(color)) colors[key] = color;
    }
  }
  return { ...(record as unknown as UiTheme), builtin: false, colors };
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
 * such list gives none, and an entry without a text id, with a built-in's id or with an id seen
 * before in the list is left out.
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
    const theme = themeFromRecord(item, isColor);
    if (!theme || typeof theme.id !== 'string' || typeof theme.name !== 'string') continue;
    if (builtInThemes.some((t) => t.id === theme.id) || themes.some((t) => t.id === theme.id)) continue;
    themes.push({ id: theme.id, name: theme.name, mode: theme.mode === 'light' ? 'light' : 'dark', builtin: false, colors: theme.colors });
  }
  return themes;
}

export function themeCardColors(theme: UiTheme): { bg: string; sidebar: string; text: string; accent: string; border: string } {
  const c = theme.colors;
  return { bg: c['content-bg'], sidebar: c['chrome-bg-solid'], text: c['content-text'], accent: c['accent'], border: c['chrome-border'] };
}
