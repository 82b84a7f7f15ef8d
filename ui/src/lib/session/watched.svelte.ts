// One value of a runes class that the rest of the page also reads as a store. Runes readers see
// `current`, and depend on it; store readers are told inside `set` itself, as a writable store
// tells them, so they hear of the class's steps in the order it takes them (a store made with
// `toStore` would only hear at the next flush, after later steps). The owner's own logic reads
// `value`, which no reader comes to depend on: its methods run inside the viewers' effects, and
// an effect that read what it goes on to set would run again at every change it makes. The value
// is kept raw: documents are large and are replaced whole, never changed in place.

import { writable, type Readable, type Writable } from 'svelte/store';

export class Watched<T> {
  #value: T;
  #signal = $state.raw<T>() as T;
  readonly #store: Writable<T>;
  /** The read-only view: only the owner of the `Watched` sets it. */
  readonly store: Readable<T>;

  constructor(initial: T) {
    this.#value = initial;
    this.#signal = initial;
    this.#store = writable(initial);
    this.store = { subscribe: this.#store.subscribe };
  }

  /** The value for runes readers, which are drawn again when it changes. */
  get current(): T {
    return this.#signal;
  }

  /** The value for the owner's own steps, depended on by nothing. */
  get value(): T {
    return this.#value;
  }

  set(value: T): void {
    this.#value = value;
    this.#signal = value;
    this.#store.set(value);
  }
}
