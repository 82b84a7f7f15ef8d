// The settings record as the page holds it: the defaults (the program's own, generated) and the
// pure rules of merging, whole numbers and the appearance's style values.

import { defaultSettings as programDefaults } from './generated/defaults';
import type { AppearanceConfig, DirectoryConfig, DorozeConfig, LayoutConfig } from './generated/types';

export type { AppearanceConfig, DirectoryConfig, DorozeConfig, LayoutConfig };

export const defaultSettings: DorozeConfig = Object.freeze(programDefaults) as DorozeConfig;

/**
 * The ranges the page draws the numeric settings within. The file may hold any value of the
 * field's width (a hand-edited or older file), so a value outside its range is drawn at the
 * nearest end, and one that is no number at all at its default; what is stored stays as it is.
 */
export const SETTING_RANGES = {
  left_sidebar_width: { min: 160, max: 400, fallback: 240 },
  right_sidebar_width: { min: 160, max: 400, fallback: 260 },
  bottom_bar_height: { min: 28, max: 80, fallback: 36 },
  sheet_radius: { min: 7, max: 28, fallback: 10 },
  sidebar_footer_height: { min: 200, max: 350, fallback: 260 },
  font_size: { min: 12, max: 32, fallback: 18 },
  board_opacity: { min: 0, max: 1, fallback: 0.8 },
} as const;

export type RangedSetting = keyof typeof SETTING_RANGES;

/** `value` as drawn: within the setting's range, its default when it is missing or no number. */
export function drawnSetting(key: RangedSetting, value: unknown): number {
  const { min, max, fallback } = SETTING_RANGES[key];
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, value));
}

export function copyOfDefaults(): DorozeConfig {
  return structuredClone(defaultSettings) as DorozeConfig;
}

const INTEGER_LAYOUT_KEYS = [
  'left_sidebar_width',
  'right_sidebar_width',
  'bottom_bar_height',
  'sheet_radius',
  'sidebar_footer_height',
] as const;

const wholeNumber = (value: unknown) =>
  typeof value === 'number' && Number.isFinite(value) ? Math.round(value) : value;

/**
 * The record with every integer field a whole number: the back end refuses a number with a
 * fraction, and a dragged width can be fractional.
 */
export function withWholeNumbers(config: DorozeConfig): DorozeConfig {
  const layout = { ...config.layout } as LayoutConfig & Record<string, unknown>;
  for (const key of INTEGER_LAYOUT_KEYS) {
    if (key in layout) layout[key] = wholeNumber(layout[key]) as never;
  }
  const appearance = { ...config.appearance, font_size: wholeNumber(config.appearance?.font_size) as number };
  return { ...config, appearance, layout };
}

/** The current record with the partial record's top-level members laid over it. */
export function mergeSettings(current: DorozeConfig, partial: Partial<DorozeConfig>): DorozeConfig {
  return withWholeNumbers({ ...current, ...partial });
}

export function hasDirectory(config: DorozeConfig, path: string): boolean {
  return config.directories.some((d) => d.path === path);
}

export function fontStack(font: string): string {
  if (font === 'sans') return 'var(--font-sans)';
  if (font === 'mono') return 'var(--font-mono)';
  return 'var(--font-serif)';
}

export function boardOpacity(appearance: AppearanceConfig): string {
  return appearance.vibrancy ? String(drawnSetting('board_opacity', appearance.board_opacity)) : '1';
}

export function systemBoardColors(dark: boolean): { bg: string; text: string } {
  return dark ? { bg: '#1a1a1a', text: '#cccccc' } : { bg: '#f0f0f0', text: '#333333' };
}

/** A record read back from browser storage, or null when the text is absent or no JSON object. */
export function parseStoredSettings(text: string | null): DorozeConfig | null {
  if (text === null) return null;
  try {
    const value = JSON.parse(text) as unknown;
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as DorozeConfig) : null;
  } catch {
    return null;
  }
}
