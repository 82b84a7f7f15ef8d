import { describe, expect, it, vi } from 'vitest';
import { layerToClose } from './escape';
import { ShortcutRegistry, type KeyPress } from './shortcuts';

function press(key: string, mods: { ctrl?: boolean; meta?: boolean; shift?: boolean; code?: string } = {}): KeyPress & { prevented: boolean } {
  const event = {
    key,
    code: mods.code,
    ctrlKey: mods.ctrl ?? false,
    metaKey: mods.meta ?? false,
    shiftKey: mods.shift ?? false,
    prevented: false,
    preventDefault() {
      event.prevented = true;
    },
  };
  return event;
}

function registry() {
  const ran: string[] = [];
  const shortcuts = new ShortcutRegistry();
  shortcuts.register('\\', () => ran.push('left'));
  shortcuts.register('\\', () => ran.push('right'), { shift: true });
  shortcuts.register('=', () => ran.push('bigger'));
  shortcuts.register('T', () => ran.push('theme'), { shift: true });
  shortcuts.register('k', () => ran.push('first k'));
  shortcuts.register('k', () => ran.push('second k'));
  return { shortcuts, ran };
}

describe('shortcuts', () => {
  it.each([
    ['Ctrl+\\', press('\\', { ctrl: true, code: 'Backslash' }), 'left'],
    ['Meta+\\', press('\\', { meta: true, code: 'Backslash' }), 'left'],
    ['Ctrl+Shift+\\ typed as "|"', press('|', { ctrl: true, shift: true, code: 'Backslash' }), 'right'],
    ['Ctrl+Shift+\\ typed as "\\"', press('\\', { ctrl: true, shift: true, code: 'Backslash' }), 'right'],
    ['Ctrl+Shift+T', press('T', { ctrl: true, shift: true, code: 'KeyT' }), 'theme'],
    ['Ctrl+=', press('=', { ctrl: true, code: 'Equal' }), 'bigger'],
    ['the first of two entries', press('k', { ctrl: true, code: 'KeyK' }), 'first k'],
    ['\\ without Ctrl', press('\\', { code: 'Backslash' }), null],
    ['Ctrl+Shift+= (no such shortcut)', press('+', { ctrl: true, shift: true, code: 'Equal' }), null],
    ['Ctrl+t without Shift', press('t', { ctrl: true, code: 'KeyT' }), null],
  ])('%s', (_, event, expected) => {
    const { shortcuts, ran } = registry();
    expect(shortcuts.handle(event)).toBe(expected !== null);
    expect(ran).toEqual(expected === null ? [] : [expected]);
    expect(event.prevented).toBe(expected !== null);
  });

  it('registers keys in lower case with Ctrl by default', () => {
    const shortcuts = new ShortcutRegistry();
    const handler = vi.fn();
    shortcuts.register('K', handler);
    expect(shortcuts.entries[0]).toMatchObject({ key: 'k', meta: true, shift: false });
  });

  it.each([
    [{ share: true, quickSelector: false, settings: true }, 'share'],
    [{ share: false, quickSelector: true, settings: true }, 'quickSelector'],
    [{ share: false, quickSelector: false, settings: true }, 'settings'],
    [{ share: false, quickSelector: false, settings: false }, null],
  ])('Escape with %j closes %s', (open, layer) => expect(layerToClose(open)).toBe(layer));
});
