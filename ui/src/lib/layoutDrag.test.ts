import { describe, expect, it } from 'vitest';
import type { DragKind } from './layout';
import { LayoutDrag } from './layoutDrag.svelte';

// A pointer that the test moves by hand, in place of the window's.
function pointer() {
  let handlers: { move: (e: MouseEvent) => void; release: (e: MouseEvent) => void } | null = null;
  const follow = (move: (e: MouseEvent) => void, release: (e: MouseEvent) => void) => {
    handlers = { move, release };
    return () => (handlers = null);
  };
  const at = (x: number, y: number) => ({ clientX: x, clientY: y, preventDefault() {} }) as MouseEvent;
  const release = () => {
    const held = handlers;
    handlers = null; // as the window's pointer: it stops following before it tells of the release
    held?.release(at(0, 0));
  };
  return { follow, at, release, move: (x: number, y: number) => handlers?.move(at(x, y)), following: () => handlers !== null };
}

describe('a drag of the layout', () => {
  it.each<[DragKind, number, [number, number][], boolean, [DragKind, number][]]>([
    // kind, value at the press, pointer moves from (100, 100), resizing while held, stored on release
    ['left', 240, [[103, 100]], false, []],
    ['left', 240, [[110, 100], [140, 100]], true, [['left', 280]]],
    ['right', 260, [[80, 100]], true, [['right', 280]]],
    ['bar', 36, [[100, 80], [300, 90]], true, [['bar', 46]]], // only the vertical position counts
  ])('%s from %i', (kind, start, moves, resizing, stored) => {
    const p = pointer();
    const writes: [DragKind, number][] = [];
    const drag = new LayoutDrag((k, value) => writes.push([k, value]), p.follow);
    drag.start(kind, p.at(100, 100), start);
    for (const [x, y] of moves) p.move(x, y);
    expect(drag.resizing).toBe(resizing);
    expect(drag.values[kind] !== undefined).toBe(resizing);
    p.release();
    expect([drag.resizing, drag.values, p.following()]).toEqual([false, {}, false]);
    expect(writes).toEqual(stored);
  });

  it('a drag cut off when the view goes stores nothing', () => {
    const p = pointer();
    const writes: unknown[] = [];
    const drag = new LayoutDrag((k, value) => writes.push([k, value]), p.follow);
    drag.start('left', p.at(100, 100), 240);
    p.move(200, 100);
    drag.cancel();
    expect([p.following(), writes]).toEqual([false, []]);
  });
});
