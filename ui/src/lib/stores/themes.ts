// The themes the page knows (`allThemes`) and the one on display (`activeTheme`), with the
// functions that apply, list, save, delete, import and export them. The custom themes are kept
// in the web view's browser storage, which outlives the program's runs, so that a theme made
// in the editor is still there (and applied, when the settings name it) at the next start.

import { PageState } from '../pageState.svelte';
import { prefersDark } from '../colorScheme';
import { afterFrameDrawn } from '../frames';
import {
  builtInThemes,
  checkTheme,
  customThemesText,
  findTheme,
  namedForSaving,
  parseCustomThemes,
  readThemeJson,
  themeForScheme,
  withValueColors,
  type ThemeReading,
  type UiTheme,
} from '../themes';

export { exportThemeJson } from '../themes';
export type { UiTheme } from '../themes';

export const CUSTOM_THEMES_KEY = 'zovozu2-custom-themes';

const copyOf = (theme: UiTheme): UiTheme => ({ ...theme, colors: { ...theme.colors } });

function keptCustomThemes(): UiTheme[] {
  try {
    return parseCustomThemes(localStorage.getItem(CUSTOM_THEMES_KEY), isCssColor);
  } catch {
    return []; // no browser storage here
  }
}

/** Keeps the custom themes for the next run; the error text when the storage refuses them. */
function keepCustomThemes(themes: readonly UiTheme[]): string | null {
  try {
    localStorage.setItem(CUSTOM_THEMES_KEY, customThemesText(themes));
    return null;
  } catch {
    return 'The theme is kept for this run only: the browser storage refused it.';
  }
}

export const allThemes = new PageState<UiTheme[]>([...builtInThemes.map(copyOf), ...keptCustomThemes()]);
export const activeTheme = new PageState<UiTheme | null>(null);

function root(): HTMLElement {
  return document.documentElement;
}

// A theme change fades. The theme's colours are registered as colours, and the root fades them:
// every element drawn with them follows in the same frame. Left to each element's own fade, a
// nested text would lag a fade behind its parent at every level, since a colour inherited
// mid-fade starts the child's fade anew; a background would start its own fade anew with every
// frame of the root's, and end well after it. While the root fades, the elements' own fades
// (a row's hover, a button's press) are therefore off.
const THEME_FADE = '0.18s ease';
const THEME_FADE_MS = 180;
const ROOT_FADES = ['background-color', 'border-color', 'opacity'];
const fadedColors = new Set<string>();
let fadeEnd: ReturnType<typeof setTimeout> | null = null;

function fadeAtTheRootOnly(): void {
  const html = root();
  html.dataset.themeFading = '';
  if (fadeEnd !== null) clearTimeout(fadeEnd);
  // Back once a frame has been drawn with the last colours, so that none starts a fade of its own.
  fadeEnd = setTimeout(() => {
    fadeEnd = null;
    afterFrameDrawn(() => fadeEnd === null && delete html.dataset.themeFading);
  }, THEME_FADE_MS + 50);
}

function registerFadedColor(name: string, value: string): boolean {
  if (fadedColors.has(name)) return false;
  if (!isCssColor(value) || typeof CSS.registerProperty !== 'function') return false;
  try {
    CSS.registerProperty({ name, syntax: '<color>', inherits: true, initialValue: 'transparent' });
  } catch {
    return false; // registered already, by a style sheet
  }
  fadedColors.add(name);
  return true;
}

/** Writes every key of `colors` as the root property "--<key>"; other properties stay. */
export function setThemeColors(colors: Record<string, string>): void {
  const style = root().style;
  let registered = false;
  if (activeTheme.now !== null && fadedColors.size > 0) fadeAtTheRootOnly();
  for (const [key, value] of Object.entries(colors)) {
    if (registerFadedColor(`--${key}`, value)) registered = true;
    style.setProperty(`--${key}`, value);
  }
  if (!registered) return;
  const fades = [...fadedColors, ...ROOT_FADES].map((property) => `${property} ${THEME_FADE}`).join(', ');
  // The first colours are shown as they are, not faded in from none.
  if (activeTheme.now === null) requestAnimationFrame(() => (style.transition = fades));
  else style.transition = fades;
}

/** Applies the theme with that id; false, and nothing changed, when no theme has it. */
export function applyTheme(id: string): boolean {
  const theme = findTheme(allThemes.now, id);
  if (!theme) return false;
  setThemeColors(withValueColors(theme.colors));
  activeTheme.set(theme);
  root().setAttribute('data-theme', id);
  return true;
}

/**
 * Adds a custom theme or replaces the custom theme of the same id; built-ins stay as they are.
 * The theme is checked as an import is (an empty name gets the default one). The answer holds
 * the theme as listed (none when it was refused) and what went wrong, if anything: a refusal, or
 * a storage that would not keep it for the next run.
 */
export type ThemeSave = { saved: UiTheme; problem: string | null } | { saved: null; problem: string | null };

export function saveTheme(given: UiTheme): ThemeSave {
  const reading = checkTheme(namedForSaving(given), isCssColor);
  if (!('theme' in reading)) return { saved: null, problem: reading.error };
  const theme = reading.theme;
  const themes = allThemes.now;
  const at = themes.findIndex((t) => t.id === theme.id);
  if (at >= 0 && themes[at].builtin) {
    console.warn(`Cannot overwrite built-in theme: ${theme.id}`);
    return { saved: null, problem: null };
  }
  const next = at >= 0 ? themes.map((t, i) => (i === at ? theme : t)) : [...themes, theme];
  allThemes.set(next);
  return { saved: theme, problem: keepCustomThemes(next) };
}

/** Removes a custom theme; the colours on the page and the settings are left alone. */
export function deleteTheme(id: string): boolean {
  const themes = allThemes.now;
  const theme = findTheme(themes, id);
  if (!theme || theme.builtin) return false;
  const next = themes.filter((t) => t.id !== id);
  allThemes.set(next);
  keepCustomThemes(next);
  return true;
}

export function systemDefaultTheme(): UiTheme {
  return themeForScheme(allThemes.now, prefersDark());
}

function isCssColor(value: string): boolean {
  return typeof CSS !== 'undefined' && typeof CSS.supports === 'function' && CSS.supports('color', value);
}

/** The theme of a pasted JSON text, or why it is none. */
export function readImportedTheme(text: string): ThemeReading {
  return readThemeJson(text, isCssColor);
}

export function importThemeJson(text: string): UiTheme | null {
  const reading = readImportedTheme(text);
  return 'theme' in reading ? reading.theme : null;
}
