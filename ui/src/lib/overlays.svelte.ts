// What opens over the main view: the settings view, the quick selector, the Share and Add Source
// popovers, and the spotlight field's focus. The flags are independent, except that opening the
// settings view closes the quick selector; Escape closes one layer per press (lib/escape.ts
// gives the order). The Add Source popover closes itself on Escape (it may first step back).

import { layerToClose, type EscapeLayer } from './escape';
import { linkNotice } from './externalLinks';
import type { KeyPress } from './shortcuts';
import { loadFeeds } from './stores/feeds';

export interface OverlayDeps {
  /** The settings view opened (its panel lists the feeds as they are now). */
  settingsOpened(): void;
}

export class Overlays {
  settings = $state(false);
  quickSelector = $state(false);
  share = $state(false);
  addSource = $state(false);

  readonly #deps: OverlayDeps;
  readonly #spotlightFocus = new Set<() => void>();

  constructor(deps: OverlayDeps) {
    this.#deps = deps;
  }

  toggleSettings(): void {
    this.settings = !this.settings;
    if (this.settings) {
      this.quickSelector = false;
      this.#deps.settingsOpened();
    }
  }

  toggleQuickSelector(): void {
    this.quickSelector = !this.quickSelector;
  }

  toggleShare(): void {
    this.share = !this.share;
  }

  toggleAddSource(): void {
    this.addSource = !this.addSource;
  }

  /** Asks the spotlight field for the focus (Ctrl+K). */
  focusSpotlight(): void {
    for (const focus of this.#spotlightFocus) focus();
  }

  /** The spotlight field takes the focus when asked; returns the function that stops it. */
  onSpotlightFocus(focus: () => void): () => void {
    this.#spotlightFocus.add(focus);
    return () => this.#spotlightFocus.delete(focus);
  }

  /** Closes the first open layer of the Escape order; the layer closed, or null. */
  closeTopmost(): EscapeLayer | null {
    const layer = layerToClose({ share: this.share, quickSelector: this.quickSelector, settings: this.settings });
    if (layer) this[layer] = false;
    return layer;
  }

  /**
   * The window's Escape: one layer closed, and the key's default action suppressed with it. A
   * link's notice, shown over every layer, goes first.
   */
  readonly escape = (event: KeyPress): void => {
    if (linkNotice.now !== null) linkNotice.set(null);
    else if (!this.closeTopmost()) return;
    event.preventDefault();
  };
}

export const overlays = new Overlays({ settingsOpened: () => void loadFeeds() });
