import { flushSync } from 'svelte';
import { describe, expect, it } from 'vitest';
import { PageState } from './pageState.svelte';

describe('a value of the page state', () => {
  it('draws its runes readers again at each new value, and an owner step inside an effect does not loop', () => {
    const list = new PageState<string[]>([]);
    const seen: string[][] = [];
    let ownerRuns = 0;
    const stop = $effect.root(() => {
      $effect(() => {
        seen.push(list.current);
      });
      $effect(() => {
        ownerRuns++;
        // As an owner's function called from a viewer's effect: it reads and sets the value.
        if (list.now.length === 0) list.update((items) => [...items, 'first']);
      });
    });
    flushSync();
    const same = list.now;
    list.set(same); // the same value again: nothing to draw
    flushSync();
    list.update((items) => [...items, 'second']);
    flushSync();
    expect(seen).toEqual([[], ['first'], ['first', 'second']]);
    expect(ownerRuns).toBe(1);
    stop();
  });
});
