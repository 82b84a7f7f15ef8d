// Whether the content under an edge strip wants the pointer: the strips lie over the sheet's
// edges, and a click meant for what the sheet holds there must reach it.

/** The cursors that say nothing of their own: the content under them is no target. */
const PLAIN_CURSORS = new Set(['auto', 'default', '']);

/**
 * Whether the topmost element at (x, y) below `strip` (the strip and what it holds passed over)
 * is one the pointer means: it sets a cursor of its own there, as a link, a button, a sortable
 * header or a field does (cursors are inherited, so one look at the element suffices).
 */
export function contentWantsPointer(strip: Element, x: number, y: number): boolean {
  const below = document.elementsFromPoint(x, y).find((element) => !strip.contains(element) && !element.contains(strip));
  if (!below) return false;
  return !PLAIN_CURSORS.has(getComputedStyle(below).cursor);
}
