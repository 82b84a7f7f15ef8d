// The window's keyboard shortcuts, heard through the window's one key listener (lib/windowKeys.ts).

import { drawnSetting, SETTING_RANGES, type AppearanceConfig } from '../settings';
import { nextBuiltInThemeId } from '../themes';
import { overlays } from '../overlays.svelte';
import type { ShortcutOptions } from '../shortcuts';
import { windowKeys } from '../windowKeys';
import { patchAppearance, toggleSidebar } from './settings';

export const shortcutRegistry = windowKeys.shortcuts;

const { min: MIN_FONT_SIZE, max: MAX_FONT_SIZE } = SETTING_RANGES.font_size;
// A step goes from the size as drawn, so one out of range in the file moves at the first press.
const shownSize = (appearance: AppearanceConfig) => drawnSetting('font_size', appearance.font_size);

export function registerShortcut(key: string, handler: () => void, options?: ShortcutOptions): void {
  shortcutRegistry.register(key, handler, options);
}

export function handleShortcutKey(event: KeyboardEvent): void {
  windowKeys.handle(event);
}

export function registerDefaultShortcuts(): void {
  registerShortcut('\\', () => void toggleSidebar('left_sidebar_visible'));
  registerShortcut('\\', () => void toggleSidebar('right_sidebar_visible'), { shift: true });
  registerShortcut('k', () => overlays.focusSpotlight());
  registerShortcut('=', () => void patchAppearance((a) => ({ font_size: Math.min(MAX_FONT_SIZE, shownSize(a) + 1) })));
  registerShortcut('-', () => void patchAppearance((a) => ({ font_size: Math.max(MIN_FONT_SIZE, shownSize(a) - 1) })));
  registerShortcut('t', () => void patchAppearance((a) => ({ theme: nextBuiltInThemeId(a.theme) })), { shift: true });
  windowKeys.listen(window);
}

/** Stops listening; the registry keeps its entries. */
export function unregisterShortcuts(): void {
  windowKeys.stop();
}
