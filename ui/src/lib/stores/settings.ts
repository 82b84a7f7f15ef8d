// The page's one copy of the settings and the only ways to change it.
//
// Every change goes to the store first (the page reacts at once) and then, whole, to the back
// end with `update_settings`. Calls go out one at a time: while one is under way, later records
// wait, and only the latest of them is sent, so the file always ends with the last change.
// Nothing is sent before `get_settings` has answered ok, so a settings file the back end could
// not read is never replaced by the page's defaults. When no command can be called at all
// (a page outside the desktop program), the record lives in browser storage instead.

import { PageState } from '../pageState.svelte';
import { watchColorScheme, prefersDark } from '../colorScheme';
import { commandBindings } from '../generated/commands';
import {
  boardOpacity,
  copyOfDefaults,
  defaultSettings,
  drawnSetting,
  fontStack,
  hasDirectory,
  mergeSettings,
  parseStoredSettings,
  systemBoardColors,
  type AppearanceConfig,
  type DorozeConfig,
  type LayoutConfig,
} from '../settings';
import { sidebarToggled, type SidebarFlag } from '../layout';
import { activeTheme, applyTheme, systemDefaultTheme } from './themes';

export { defaultSettings };

export const BROWSER_STORAGE_KEY = 'zovozu2-settings';

export const settings = new PageState<DorozeConfig>(defaultSettings);

// Told of every record the store takes, as it takes it (see `followSystemBoard`).
const recordFollowers = new Set<(record: DorozeConfig) => void>();

function setRecord(record: DorozeConfig): void {
  settings.set(record);
  for (const follow of [...recordFollowers]) follow(record);
}

export const isMac = typeof navigator !== 'undefined' && navigator.platform.includes('Mac');

// Where changes go: nowhere until the load has settled; the back end after it answered ok;
// browser storage when it could not be called; nowhere after it answered an error.
type Destination = 'unsettled' | 'backend' | 'browser' | 'nowhere';
let destination: Destination = 'unsettled';

interface PendingWrite {
  record: DorozeConfig;
  keepInBrowser: boolean; // only `patchSettings` falls back to browser storage
  settled: (() => void)[];
}
let pending: PendingWrite | null = null;
let draining = false;

function root(): HTMLElement {
  return document.documentElement;
}

function writeBrowserCopy(record: DorozeConfig): void {
  try {
    localStorage.setItem(BROWSER_STORAGE_KEY, JSON.stringify(record));
  } catch {
    // Storage full or unavailable: the store still holds the change.
  }
}

function readBrowserCopy(): DorozeConfig | null {
  try {
    return parseStoredSettings(localStorage.getItem(BROWSER_STORAGE_KEY));
  } catch {
    return null;
  }
}

async function deliver(write: PendingWrite): Promise<void> {
  if (destination === 'browser') {
    if (write.keepInBrowser) writeBrowserCopy(write.record);
    return;
  }
  try {
    await commandBindings.updateSettings(write.record); // an error answer leaves the store as it is
  } catch {
    if (write.keepInBrowser) writeBrowserCopy(write.record);
  }
}

async function drain(): Promise<void> {
  draining = true;
  while (pending) {
    const write = pending;
    pending = null;
    await deliver(write);
    for (const done of write.settled) done();
  }
  draining = false;
}

/** Sends `record`; resolves once it, or a later record that replaced it, has been answered. */
function send(record: DorozeConfig, keepInBrowser: boolean): Promise<void> {
  if (destination !== 'backend' && destination !== 'browser') return Promise.resolve();
  return new Promise((resolve) => {
    if (pending) {
      pending.record = record;
      pending.keepInBrowser ||= keepInBrowser;
      pending.settled.push(resolve);
    } else {
      pending = { record, keepInBrowser, settled: [resolve] };
    }
    if (!draining) void drain();
  });
}

/** Fills the store once at start and applies its appearance. */
export async function loadSettings(): Promise<void> {
  let record: DorozeConfig | null = null;
  try {
    const reply = await commandBindings.getSettings();
    if (reply.status === 'ok') {
      record = reply.data;
      // Before onboarding the page follows the system's scheme; the file learns it with the next change.
      if (!record.onboarded) record = { ...record, appearance: { ...record.appearance, theme: systemDefaultTheme().id } };
      destination = 'backend';
    } else {
      destination = 'nowhere';
    }
  } catch {
    destination = 'browser';
    record = readBrowserCopy();
    if (!record) {
      const fallback = copyOfDefaults();
      record = { ...fallback, appearance: { ...fallback.appearance, theme: systemDefaultTheme().id } };
    }
  }
  if (record) {
    setRecord(record);
    applyAppearance(record.appearance);
  } else {
    // The back end answered an error: keep the defaults, shown in the system's theme, and send nothing.
    applyAppearance({ ...defaultSettings.appearance, theme: systemDefaultTheme().id });
  }
}

/** Lays the partial record's top-level members over the store and sends the whole record. */
export function patchSettings(partial: Partial<DorozeConfig>): Promise<void> {
  const record = mergeSettings(settings.now, partial);
  setRecord(record);
  if (partial.appearance) applyAppearance(record.appearance);
  return send(record, true);
}

/** Fields of a nested member to change, or a function of the member as it stands that gives them. */
export type MemberChange<T> = Partial<T> | ((current: T) => Partial<T>);

function patchMember<K extends 'appearance' | 'layout'>(key: K, change: MemberChange<DorozeConfig[K]>): Promise<void> {
  const current = settings.now[key];
  const fields = typeof change === 'function' ? change(current) : change;
  return patchSettings({ [key]: { ...current, ...fields } });
}

/** Changes fields of the appearance: the merge is shallow, so the whole appearance is sent with them. */
export function patchAppearance(change: MemberChange<AppearanceConfig>): Promise<void> {
  return patchMember('appearance', change);
}

/** Changes fields of the layout, sent with the whole layout. */
export function patchLayout(change: MemberChange<LayoutConfig>): Promise<void> {
  return patchMember('layout', change);
}

/**
 * Shows or hides one sidebar as the window draws it: one drawn is hidden, one not drawn is shown,
 * and where the window has room for only one of them, the other is hidden to make the room.
 */
export function toggleSidebar(flag: SidebarFlag, windowWidth = typeof window === 'undefined' ? Infinity : window.innerWidth): Promise<void> {
  return patchLayout((layout) => sidebarToggled(layout, flag, windowWidth));
}

export function addDirectory(path: string): Promise<void> {
  const current = settings.now;
  if (hasDirectory(current, path)) return Promise.resolve();
  const record: DorozeConfig = { ...current, directories: [...current.directories, { path, enabled_formats: null }] };
  setRecord(record);
  return send(record, false);
}

export function removeDirectory(path: string): Promise<void> {
  const current = settings.now;
  const record: DorozeConfig = { ...current, directories: current.directories.filter((d) => d.path !== path) };
  setRecord(record);
  return send(record, false);
}

/** Applies the theme, reading font and size, board and window frame of `appearance`. */
export function applyAppearance(appearance: AppearanceConfig): void {
  // A theme the page does not know (a custom one from an earlier run) shows as the system's default.
  if (!applyTheme(appearance.theme)) applyTheme(systemDefaultTheme().id);
  const theme = activeTheme.now;
  if (theme) {
    commandBindings.setWindowTheme(theme.mode === 'light' ? 'light' : 'dark').catch(() => {});
  }
  const style = root().style;
  style.setProperty('--font-size', `${drawnSetting('font_size', appearance.font_size)}px`);
  style.setProperty('--active-font', fontStack(appearance.font));
  style.setProperty('--board-opacity', boardOpacity(appearance));
  if (isMac) commandBindings.setVibrancy(appearance.vibrancy).catch(() => {});
  applyBoardFollows(appearance.board_follows ?? 'theme');
}

/** With "system", the board takes the system's colours; otherwise the theme's stay. */
export function applyBoardFollows(mode: string): void {
  if (mode !== 'system') return;
  const { bg, text } = systemBoardColors(prefersDark());
  const style = root().style;
  style.setProperty('--board-bg', bg);
  style.setProperty('--board-text', text);
}

/**
 * While the settings' board follows the system, re-applies the board colours at every change of
 * the system's scheme. Returns the function that stops following.
 */
export function followSystemBoard(): () => void {
  let stopWatching: (() => void) | null = null;
  const follow = (record: DorozeConfig) => {
    stopWatching?.();
    stopWatching = null;
    if (record.appearance?.board_follows === 'system') {
      stopWatching = watchColorScheme(() => applyBoardFollows('system'));
    }
  };
  follow(settings.now);
  recordFollowers.add(follow);
  return () => {
    recordFollowers.delete(follow);
    stopWatching?.();
  };
}
