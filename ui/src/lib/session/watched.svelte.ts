// One value of a runes class that the rest of the page also reads as a store. Runes readers see
// `current`; store readers are told inside `set` itself, as a writable store tells them, so they
// hear of the class's steps in the order it takes them (a store made with `toStore` would only
// hear at the next flush, after later steps). The value is kept raw: documents are large and are
// replaced whole, never changed in place.

import { writable, type Readable, type Writable } from 'svelte/store';

export class Watched<T> {
  #value = $state.raw<T>() as T;
  readonly #store: Writable<T>;
  /** The read-only view: only the owner of the `Watched` sets it. */
  readonly store: Readable<T>;

  constructor(initial: T) {
    this.#value = initial;
    this.#store = writable(initial);
    this.store = { subscribe: this.#store.subscribe };
  }

  get current(): T {
    return this.#value;
  }

  set(value: T): void {
    this.#value = value;
    this.#store.set(value);
  }
}
