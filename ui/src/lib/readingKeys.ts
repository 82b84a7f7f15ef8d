// The reading keys of the document sheet, as a browser's reading view has them: the arrows, Page
// Up and Page Down, Space and Shift+Space, Home and End (with or without Ctrl) scroll the sheet
// whenever nothing else takes them: with the focus on the sheet or on what it holds, on nothing
// at all (the element that had it was taken out of the page, as windowed viewers do), on the
// left sidebar's card of the document shown, or on an entry of its contents in the right sidebar. The sheet scrolls itself rather than leave it to the
// engine, which scrolls only a box that holds the focus, and whose End stops at the end of what
// a windowed viewer has drawn so far.

import { sheetGeometry } from './sheet';

export const LINE_PX = 40;
/** What a page step leaves of the view it leaves, so the reader keeps the line they were on. */
export const PAGE_OVERLAP_PX = 40;
/** How many frames End keeps the sheet at its end while a windowed viewer measures what it drew. */
const END_FRAMES = 30;

export type ReadingMove = 'lineUp' | 'lineDown' | 'pageUp' | 'pageDown' | 'start' | 'end';

export interface ReadingKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The move a key asks for, or null for a key that is not a reading key. */
export function readingMove(event: ReadingKey): ReadingMove | null {
  if (event.altKey) return null;
  const modified = event.ctrlKey || event.metaKey;
  switch (event.key) {
    case 'Home':
      return event.shiftKey ? null : 'start';
    case 'End':
      return event.shiftKey ? null : 'end';
    case 'ArrowUp':
      return modified || event.shiftKey ? null : 'lineUp';
    case 'ArrowDown':
      return modified || event.shiftKey ? null : 'lineDown';
    case 'PageUp':
      return modified || event.shiftKey ? null : 'pageUp';
    case 'PageDown':
      return modified || event.shiftKey ? null : 'pageDown';
    case ' ':
      return modified ? null : event.shiftKey ? 'pageUp' : 'pageDown';
    default:
      return null;
  }
}

const EDITABLE = 'input, textarea, select, [contenteditable]:not([contenteditable="false"])';
// What a Space (or Enter) activates: the key is theirs.
const ACTIVATED = 'button, a[href], summary, [role="button"], [role="treeitem"], [role="checkbox"], [role="switch"]';

/**
 * Whether the sheet takes a reading key whose event reached the window with the focus on
 * `focused`. `openPath` is the document shown.
 */
export function sheetTakesKey(sheet: HTMLElement, focused: Element | null, space: boolean, openPath: string | null): boolean {
  if (!focused || focused === document.body || focused === document.documentElement) return true;
  if (focused.closest(EDITABLE)) return false;
  if (sheet.contains(focused)) return !(space && focused !== sheet && focused.closest(ACTIVATED));
  // An entry of the document's own contents (the right sidebar) keeps the keys the document's.
  if (focused.closest('.context-item')) return true;
  // The sidebar's card of the document shown: Space reads on instead of opening it again.
  const card = focused.closest<HTMLElement>('.file-card[data-path]');
  return card !== null && openPath !== null && card.dataset.path === openPath;
}

/** Carries out `move` on the sheet. */
export function moveSheet(sheet: HTMLElement, move: ReadingMove): void {
  const page = Math.max(LINE_PX, sheet.clientHeight - PAGE_OVERLAP_PX);
  const shape = sheetGeometry();
  switch (move) {
    case 'lineUp':
      return sheet.scrollBy({ top: -LINE_PX, behavior: 'instant' });
    case 'lineDown':
      return sheet.scrollBy({ top: LINE_PX, behavior: 'instant' });
    case 'pageUp':
      return sheet.scrollBy({ top: -page, behavior: 'instant' });
    case 'pageDown':
      return sheet.scrollBy({ top: page, behavior: 'instant' });
    case 'start':
      if (shape) shape.scrollToFraction(0, false);
      else sheet.scrollTop = 0;
      return;
    case 'end':
      return holdEnd(sheet);
  }
}

// The end as the sheet stands now, then again at each frame while what a windowed viewer draws
// there is measured and the sheet grows; a scroll of the reader's own (away from the end) ends it.
function holdEnd(sheet: HTMLElement): void {
  const toEnd = () => {
    const shape = sheetGeometry();
    if (shape) shape.scrollToFraction(1, false);
    else sheet.scrollTop = sheet.scrollHeight;
  };
  toEnd();
  let frames = END_FRAMES;
  let placed = sheet.scrollTop;
  const step = () => {
    if (sheet.scrollTop < placed - 1) return; // the reader went up
    if (sheet.scrollTop + sheet.clientHeight < sheet.scrollHeight - 1) toEnd();
    placed = sheet.scrollTop;
    if (--frames > 0) requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}

/** Starts hearing the reading keys for `sheet`; returns the function that stops it. */
export function listenReadingKeys(sheet: HTMLElement, openPath: () => string | null, blocked: () => boolean): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (event.defaultPrevented || blocked()) return;
    const move = readingMove(event);
    if (!move) return;
    if (!sheetTakesKey(sheet, document.activeElement, event.key === ' ', openPath())) return;
    event.preventDefault();
    moveSheet(sheet, move);
  };
  window.addEventListener('keydown', onKey);
  return () => window.removeEventListener('keydown', onKey);
}

/** Gives the sheet the keyboard, as opening a document from the sidebar or the spotlight does. */
export function focusSheet(): void {
  document.querySelector<HTMLElement>('main.content-sheet')?.focus({ preventScroll: true });
}
