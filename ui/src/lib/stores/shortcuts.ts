// The window's keyboard shortcuts.

import { get, writable } from 'svelte/store';
import { nextBuiltInThemeId } from '../themes';
import type { AppearanceConfig } from '../settings';
import { ShortcutRegistry, type ShortcutOptions } from '../shortcuts';
import { patchSettings, settings, toggleSidebar } from './settings';

export const shortcutRegistry = new ShortcutRegistry();

/** Counts the requests to focus the bottom bar's spotlight field; the field follows it. */
export const spotlightFocusRequests = writable(0);

const MIN_FONT_SIZE = 12;
const MAX_FONT_SIZE = 32;

export function registerShortcut(key: string, handler: () => void, options?: ShortcutOptions): void {
  shortcutRegistry.register(key, handler, options);
}

export function handleShortcutKey(event: KeyboardEvent): void {
  shortcutRegistry.handle(event);
}

function changeAppearance(change: (appearance: AppearanceConfig) => Partial<AppearanceConfig>): void {
  const appearance = get(settings).appearance;
  void patchSettings({ appearance: { ...appearance, ...change(appearance) } });
}

export function registerDefaultShortcuts(): void {
  registerShortcut('\\', () => void toggleSidebar('left_sidebar_visible'));
  registerShortcut('\\', () => void toggleSidebar('right_sidebar_visible'), { shift: true });
  registerShortcut('k', () => spotlightFocusRequests.update((n) => n + 1));
  registerShortcut('=', () => changeAppearance((a) => ({ font_size: Math.min(MAX_FONT_SIZE, a.font_size + 1) })));
  registerShortcut('-', () => changeAppearance((a) => ({ font_size: Math.max(MIN_FONT_SIZE, a.font_size - 1) })));
  registerShortcut('t', () => changeAppearance((a) => ({ theme: nextBuiltInThemeId(a.theme) })), { shift: true });
  window.addEventListener('keydown', handleShortcutKey);
}

/** Stops listening; the registry keeps its entries. */
export function unregisterShortcuts(): void {
  window.removeEventListener('keydown', handleShortcutKey);
}
