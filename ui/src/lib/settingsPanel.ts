// The rules of the settings panel that do not need a page: the card masonry, the lists that the
// quick-selector toggles, the Claude sources and the format overrides send, and the texts of
// the rows.

import type { ClaudeDocsInfo, DirectoryConfig, FormatInfo } from './generated/types';

// ---- Card masonry ----

export const CARD_GAP = 10;
export const MIN_COLUMN_WIDTH = 240;
export const MAX_COLUMN_WIDTH = 340;

export interface CardPlacement {
  x: number;
  y: number;
}

export interface MasonryLayout {
  columns: number;
  columnWidth: number;
  placements: CardPlacement[];
  height: number;
}

/** How many columns a container of inner width `width` holds, and how wide each is. */
export function masonryColumns(width: number): { columns: number; columnWidth: number } {
  const first = Math.max(1, Math.floor((width + CARD_GAP) / (MIN_COLUMN_WIDTH + CARD_GAP)));
  const unclamped = (width - CARD_GAP * (first - 1)) / first;
  const wanted = Math.min(MAX_COLUMN_WIDTH, Math.max(MIN_COLUMN_WIDTH, unclamped));
  const columns = Math.max(1, Math.floor((width + CARD_GAP) / (wanted + CARD_GAP)));
  return { columns, columnWidth: (width - CARD_GAP * (columns - 1)) / columns };
}

/**
 * Places cards of the given heights (measured at the column width): the first row in order,
 * every later card in the lowest column, the leftmost of equally low ones.
 */
export function layoutSettingsCards(width: number, heights: readonly number[]): MasonryLayout {
  const { columns, columnWidth } = masonryColumns(width);
  const columnHeights = new Array<number>(columns).fill(0);
  const placements = heights.map((height, index) => {
    let column = index;
    if (index >= columns) {
      column = 0;
      for (let k = 1; k < columns; k++) if (columnHeights[k] < columnHeights[column]) column = k;
    }
    const placement = { x: column * (columnWidth + CARD_GAP), y: columnHeights[column] };
    columnHeights[column] += height + CARD_GAP;
    return placement;
  });
  const tallest = Math.max(...columnHeights);
  return { columns, columnWidth, placements, height: Math.max(0, tallest - CARD_GAP) };
}

// ---- Quick selector ----

/** Whether a theme shows in the quick selector: an empty or absent list means all do. */
export function inQuickSelector(list: readonly string[] | undefined, id: string): boolean {
  return !list || list.length === 0 || list.includes(id);
}

/**
 * The list after a click on a theme's quick-selector toggle. An empty list stands for all
 * themes; the last remaining theme stays, so the list never becomes empty again.
 */
export function toggleQuickSelectorTheme(
  list: readonly string[] | undefined,
  allIds: readonly string[],
  id: string,
): string[] {
  const next = list && list.length > 0 ? [...list] : [...allIds];
  const at = next.indexOf(id);
  if (at < 0) return [...next, id];
  if (next.length <= 1) return next;
  next.splice(at, 1);
  return next;
}

/** The themes of the quick selector, in the order of `all`. */
export function quickSelectorThemes<T extends { id: string }>(all: readonly T[], list: readonly string[] | undefined): T[] {
  return all.filter((theme) => inQuickSelector(list, theme.id));
}

// ---- Claude sources ----

export function claudeSourcePaths(info: ClaudeDocsInfo): string[] {
  return [...(info.plans_count > 0 ? [info.plans_path] : []), ...info.memories.map((m) => m.path)];
}

export function claudeSourceShown(selected: readonly string[], path: string): boolean {
  return selected.length === 0 || selected.includes(path);
}

/** The sources after a click on one: an empty list stands for all, and "all" is stored as empty. */
export function toggleClaudeSource(info: ClaudeDocsInfo, selected: readonly string[], path: string): string[] {
  const all = claudeSourcePaths(info);
  const next = selected.length === 0 ? [...all] : [...selected];
  const at = next.indexOf(path);
  if (at >= 0) next.splice(at, 1);
  else next.push(path);
  return next.length === all.length ? [] : next;
}

export function claudeSourcesLabel(info: ClaudeDocsInfo, open: boolean): string {
  const plans = info.plans_count > 0 ? 1 : 0;
  return `${open ? 'Hide sources' : 'Show sources'} (${plans} + ${info.memories.length} projects)`;
}

// ---- Formats ----

export const fallbackFormatList: readonly FormatInfo[] = Object.freeze([
  { id: 'plaintext', name: 'Plain Text', extensions: ['txt'], icon: 'file-text' },
  { id: 'markdown', name: 'Markdown', extensions: ['md'], icon: 'file-text' },
  { id: 'csv', name: 'CSV', extensions: ['csv', 'tsv'], icon: 'table' },
  { id: 'json', name: 'JSON', extensions: ['json'], icon: 'braces' },
  { id: 'yaml', name: 'YAML', extensions: ['yaml', 'yml'], icon: 'file-code' },
  { id: 'fountain', name: 'Fountain', extensions: ['fountain'], icon: 'clapperboard' },
  { id: 'ini', name: 'INI', extensions: ['ini', 'cfg'], icon: 'settings' },
  { id: 'code', name: 'Source Code', extensions: ['rs', 'js', 'py'], icon: 'code' },
]);

/** The list with `id` removed when present, appended when not. */
export function toggledFormat(list: readonly string[], id: string): string[] {
  return list.includes(id) ? list.filter((f) => f !== id) : [...list, id];
}

/** The formats a directory scans: its own list, or the global one when it has none. */
export function directoryFormats(directory: DirectoryConfig, globalFormats: readonly string[]): readonly string[] {
  return directory.enabled_formats ?? globalFormats;
}

/** The directories with one format of the entry at `index` switched; that entry keeps an explicit list. */
export function toggleDirectoryFormat(
  directories: readonly DirectoryConfig[],
  index: number,
  globalFormats: readonly string[],
  id: string,
): DirectoryConfig[] {
  return directories.map((directory, i) =>
    i === index ? { ...directory, enabled_formats: toggledFormat(directoryFormats(directory, globalFormats), id) } : directory,
  );
}

// ---- Rows ----

/** A folder's path as its row shows it: a home folder's beginning reads "~". */
export function displayDirectoryPath(path: string): string {
  return path.replace(/^\/(?:Users|home)\/[^/]+(?=\/|$)/, '~');
}

const MAX_RETENTION = 2_147_483_647; // the command interface carries 32-bit integers

/** The retention a committed field holds, or null when it is no whole number above 0. */
export function retentionValue(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isInteger(value) && value > 0 && value <= MAX_RETENTION ? value : null;
}

export const refreshIntervals: readonly { minutes: number; label: string }[] = Object.freeze([
  { minutes: 15, label: '15 min' },
  { minutes: 30, label: '30 min' },
  { minutes: 60, label: '1 hour' },
  { minutes: 120, label: '2 hours' },
  { minutes: 240, label: '4 hours' },
]);

export type VersionUpdate = { kind: 'ready'; version: string } | { kind: 'downloading' } | null;

/** What follows the version on the version line, for the update check's state. */
export function versionUpdate(status: { state: string; version?: string }): VersionUpdate {
  if (status.state === 'ready' && status.version) return { kind: 'ready', version: status.version };
  if (status.state === 'downloading') return { kind: 'downloading' };
  return null;
}
