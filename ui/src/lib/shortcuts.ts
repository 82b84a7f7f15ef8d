// Keyboard shortcuts: a registry matched in registration order against each key-down of the
// window. Ctrl and Meta count alike; Alt is not looked at; text fields do not stop them.

export interface Shortcut {
  key: string; // lower case, as typed without Shift
  meta: boolean;
  shift: boolean;
  handler: () => void;
}

export interface ShortcutOptions {
  meta?: boolean;
  shift?: boolean;
}

export interface KeyPress {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  preventDefault(): void;
}

// What a key of a US layout types without Shift, for the keys whose shifted text differs.
const UNSHIFTED_BY_CODE: Record<string, string> = {
  Backslash: '\\',
  IntlBackslash: '\\',
  Equal: '=',
  Minus: '-',
  BracketLeft: '[',
  BracketRight: ']',
  Semicolon: ';',
  Quote: "'",
  Comma: ',',
  Period: '.',
  Slash: '/',
  Backquote: '`',
};

/**
 * The key as typed without Shift: with Shift held, "|" comes from the "\" key, so the key's
 * position (its code) names it; letters and digits by their code, others by the table above.
 */
export function unshiftedKey(event: Pick<KeyPress, 'key' | 'code' | 'shiftKey'>): string {
  const key = event.key.toLowerCase();
  if (!event.shiftKey || !event.code) return key;
  const letter = /^Key([A-Z])$/.exec(event.code);
  if (letter) return letter[1].toLowerCase();
  const digit = /^Digit(\d)$/.exec(event.code);
  if (digit) return digit[1];
  return UNSHIFTED_BY_CODE[event.code] ?? key;
}

export class ShortcutRegistry {
  readonly entries: Shortcut[] = [];

  register(key: string, handler: () => void, options: ShortcutOptions = {}): void {
    this.entries.push({ key: key.toLowerCase(), meta: options.meta ?? true, shift: options.shift ?? false, handler });
  }

  /** Runs the first matching shortcut and suppresses the key's default action; true when one ran. */
  handle(event: KeyPress): boolean {
    const modifier = event.ctrlKey || event.metaKey;
    const typed = event.key.toLowerCase();
    const unshifted = unshiftedKey(event);
    const match = this.entries.find(
      (s) => s.meta === modifier && s.shift === event.shiftKey && (s.key === typed || s.key === unshifted),
    );
    if (!match) return false;
    event.preventDefault();
    match.handler();
    return true;
  }
}
