import { describe, expect, it, vi } from 'vitest';
import { Overlays } from './overlays.svelte';
import type { KeyPress } from './shortcuts';
import { WindowKeys } from './windowKeys';

import { linkNotice } from './externalLinks';

type Flag = 'settings' | 'quickSelector' | 'share' | 'addSource';

function press(key: string, mods: { ctrl?: boolean; shift?: boolean; code?: string } = {}): KeyPress & { prevented: boolean } {
  const event = {
    key,
    code: mods.code,
    ctrlKey: mods.ctrl ?? false,
    metaKey: false,
    shiftKey: mods.shift ?? false,
    prevented: false,
    preventDefault() {
      event.prevented = true;
    },
  };
  return event;
}

function overlaysWith(open: Flag[]) {
  const settingsOpened = vi.fn();
  const overlays = new Overlays({ settingsOpened });
  for (const flag of open) overlays[flag] = true;
  const flags = () => (['settings', 'quickSelector', 'share', 'addSource'] as Flag[]).filter((flag) => overlays[flag]);
  return { overlays, settingsOpened, flags };
}

describe('the overlay flags', () => {
  it.each<[string, Flag[], (o: Overlays) => void, Flag[], number]>([
    ['opening the settings closes the quick selector', ['quickSelector', 'share'], (o) => o.toggleSettings(), ['settings', 'share'], 1],
    ['closing the settings leaves the rest', ['settings', 'addSource'], (o) => o.toggleSettings(), ['addSource'], 0],
    ['the quick selector opens over the settings', ['settings'], (o) => o.toggleQuickSelector(), ['settings', 'quickSelector'], 0],
    ['Share toggles alone', ['quickSelector'], (o) => o.toggleShare(), ['quickSelector', 'share'], 0],
    ['Add Source toggles alone', ['addSource', 'share'], (o) => o.toggleAddSource(), ['share'], 0],
  ])('%s', (_, open, act, after, feedLoads) => {
    const { overlays, settingsOpened, flags } = overlaysWith(open);
    act(overlays);
    expect(flags()).toEqual(after);
    expect(settingsOpened).toHaveBeenCalledTimes(feedLoads);
  });

  it('asks every spotlight field for the focus until it stops listening', () => {
    const { overlays } = overlaysWith([]);
    const focus = vi.fn();
    const stop = overlays.onSpotlightFocus(focus);
    overlays.focusSpotlight();
    stop();
    overlays.focusSpotlight();
    expect(focus).toHaveBeenCalledTimes(1);
  });
});

describe('the window key listener', () => {
  // The shell's wiring: two shortcuts, the layers' Escape and the Add Source popover's own.
  function shell(open: Flag[]) {
    const { overlays, flags } = overlaysWith(open);
    const keys = new WindowKeys();
    const ran: string[] = [];
    keys.shortcuts.register('\\', () => ran.push('left sidebar'));
    keys.shortcuts.register('k', () => ran.push('spotlight'));
    keys.onEscape(overlays.escape);
    keys.onEscape(() => ran.push('add source'));
    return { keys, flags, ran };
  }

  it.each<[string, Flag[], ReturnType<typeof press>[], Flag[], string[], boolean]>([
    ['a shortcut runs and no Escape handler does', ['share'], [press('\\', { ctrl: true, code: 'Backslash' })], ['share'], ['left sidebar'], true],
    ['Escape closes the Share popover first', ['share', 'quickSelector', 'settings'], [press('Escape')], ['settings', 'quickSelector'], ['add source'], true],
    ['then the quick selector', ['quickSelector', 'settings'], [press('Escape')], ['settings'], ['add source'], true],
    ['then the settings view', ['settings', 'addSource'], [press('Escape')], ['addSource'], ['add source'], true],
    ['one layer per press', ['share', 'settings'], [press('Escape'), press('Escape'), press('Escape')], [], ['add source', 'add source', 'add source'], false],
    ['Escape with nothing open keeps its default', [], [press('Escape')], [], ['add source'], false],
    ['a key without Ctrl is no shortcut', [], [press('k', { code: 'KeyK' })], [], [], false],
  ])('%s', (_, open, events, after, ran, lastPrevented) => {
    const view = shell(open);
    for (const event of events) view.keys.handle(event);
    expect(view.flags()).toEqual(after);
    expect(view.ran).toEqual(ran);
    expect(events[events.length - 1].prevented).toBe(lastPrevented);
  });

  it('closes a link notice first, one press for it and the next for a layer', () => {
    const view = shell(['settings']);
    linkNotice.set('http://example.invalid/');
    const first = press('Escape');
    view.keys.handle(first);
    expect(linkNotice.current).toBeNull();
    expect(view.flags()).toEqual(['settings']);
    expect(first.prevented).toBe(true);
    view.keys.handle(press('Escape'));
    expect(view.flags()).toEqual([]);
  });

  it('listens once however often it is started, and stops with the shortcuts kept', () => {
    const listeners = new Set<(event: KeyboardEvent) => void>();
    const source = {
      addEventListener: (_: 'keydown', listener: (event: KeyboardEvent) => void) => void listeners.add(listener),
      removeEventListener: (_: 'keydown', listener: (event: KeyboardEvent) => void) => void listeners.delete(listener),
    };
    const { keys, ran } = shell([]);
    keys.listen(source);
    keys.listen(source);
    expect(listeners.size).toBe(1);
    for (const listener of listeners) listener(press('k', { ctrl: true, code: 'KeyK' }) as unknown as KeyboardEvent);
    keys.stop();
    expect(listeners.size).toBe(0);
    expect(ran).toEqual(['spotlight']);
    expect(keys.shortcuts.entries).toHaveLength(2);
  });
});
