// One value of the page's state outside the document session: the settings, the themes, the
// trees, the feeds' lists and the like. It is kept once, as raw `$state`: every change replaces
// it whole, so a reader sees a new value or the same one, never one changed under it.
//
// Components and effects read `current` and are drawn again when it changes. The owner's own
// steps read `now`, on which nothing comes to depend: they may run inside a component's effect,
// and an effect that read what it goes on to set would run again at every change it makes.

import { untrack } from 'svelte';

export class PageState<T> {
  #value: T = $state.raw() as T;

  constructor(initial: T) {
    this.#value = initial;
  }

  /** The value for runes readers, which are drawn again when it changes. */
  get current(): T {
    return this.#value;
  }

  /** The value as it stands, depended on by nothing. */
  get now(): T {
    return untrack(() => this.#value);
  }

  set(value: T): void {
    this.#value = value;
  }

  update(change: (value: T) => T): void {
    this.#value = change(this.now);
  }
}
