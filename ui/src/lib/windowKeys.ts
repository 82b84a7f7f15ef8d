// The window's one key-down listener. Every key goes to the shortcuts first; Escape then goes to
// each handler that closes something (the layers over the main view, the Add Source popover).

import { ShortcutRegistry, type KeyPress } from './shortcuts';

export type KeyHandler = (event: KeyPress) => void;

interface KeySource {
  addEventListener(type: 'keydown', listener: (event: KeyboardEvent) => void): void;
  removeEventListener(type: 'keydown', listener: (event: KeyboardEvent) => void): void;
}

export class WindowKeys {
  readonly shortcuts = new ShortcutRegistry();
  readonly #escapes = new Set<KeyHandler>();
  #source: KeySource | null = null;
  readonly #listener = (event: KeyboardEvent) => this.handle(event);

  /** Adds a handler of Escape; returns the function that removes it. */
  onEscape(handler: KeyHandler): () => void {
    this.#escapes.add(handler);
    return () => this.#escapes.delete(handler);
  }

  handle(event: KeyPress): void {
    if (this.shortcuts.handle(event)) return;
    if (event.key === 'Escape') for (const handler of [...this.#escapes]) handler(event);
  }

  /** Starts listening to `source` (the window); listening twice still hears each key once. */
  listen(source: KeySource): void {
    if (this.#source) return;
    this.#source = source;
    source.addEventListener('keydown', this.#listener);
  }

  /** Stops listening; the shortcuts and handlers stay. */
  stop(): void {
    this.#source?.removeEventListener('keydown', this.#listener);
    this.#source = null;
  }
}

export const windowKeys = new WindowKeys();
