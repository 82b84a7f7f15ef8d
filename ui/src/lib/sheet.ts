// The sheet's part in the view state: each scroll stores the scroll fraction (the measure that
// `scroll_position` keeps) and tells the context; once a new document's content is drawn and its
// sidecar is in, the next frame brings the sheet back to the stored fraction. Scroll events
// before that restore come from the content being swapped, not from the reader, and are not stored.
// New content for the document shown (changed on disk) comes back to the block the reader had at
// the top of the view instead; a viewer that draws it anew is put there from its first drawing
// (`redrawPlace`). Either place is held while the content settles (its images take
// their sizes), until the reader scrolls. The library view starts at its top.
// The start of a long document shown while the rest arrives (a preview) is read from its top:
// a fraction of it is no place in the document, so none is restored or stored until the whole
// document is drawn.

import { session } from './session/session';
import { currentContent, currentFile } from './stores/document';
import { anchorAt, scrollTopFor, type SheetAnchor } from './sheetAnchor';
import { setSheetMeasure } from './stores/sidebarContext';
import { currentViewState, onLeavingDocument, sidecarFetchedFor, updateViewState } from './stores/viewState';

/** The data of the content the viewer on display has drawn (set by the viewers). */
export const drawnData = session.view('drawn');

export function markDrawn(data: unknown): void {
  session.markDrawn(data);
}

/**
 * How a viewer that draws only part of its content at a time maps the sheet's place to the
 * stored fraction and back; without one the fraction is of the sheet's scrollable height.
 */
export interface SheetGeometry {
  fractionAt(): number;
  scrollToFraction(fraction: number, smooth: boolean): void;
  /** Whether the sheet puts the place back as the content settles; else the viewer keeps its own. */
  readonly heldBySheet?: boolean;
  /** The reader's place in the content drawn now, for the same document drawn anew (its own form). */
  placeAt?(): unknown;
  /** Comes back to a place `placeAt` gave for the content this replaced. */
  scrollToPlace?(place: unknown): void;
}

// Read only at the moment the sheet measures or places: nothing is drawn from it.
let geometry: SheetGeometry | null = null;

/**
 * The sheet that scrolls `element`: the `main` it is drawn in, or null outside one. No other
 * element stands in: the reader's place is followed on the sheet alone.
 */
export function sheetOf(element: Element | null | undefined): HTMLElement | null {
  const sheet = element?.closest('main');
  return sheet instanceof HTMLElement ? sheet : null;
}

/** Where the top of the sheet's viewport is on the screen. */
export function viewportTop(sheet: HTMLElement): number {
  return sheet.getBoundingClientRect().top + sheet.clientTop;
}

/** Puts `shape` in charge of the sheet's fraction until the returned function is called. */
export function useSheetGeometry(shape: SheetGeometry): () => void {
  geometry = shape;
  return () => {
    if (geometry === shape) geometry = null;
  };
}

/** The viewer's geometry in charge of the sheet's fraction, or null when the sheet's own height is. */
export function sheetGeometry(): SheetGeometry | null {
  return geometry;
}

/**
 * Where a viewer's body stood when it was last taken down, kept by the viewer: the same document
 * drawn anew (changed on disk, opened again) is drawn there from the start, before the sheet puts
 * the reader's block back exactly; another document's place is the sheet's to restore.
 */
export interface RedrawPlace {
  keep(path: string | null, fraction: number): void;
  /** The fraction kept for `path`, once; null for another document or none. */
  take(path: string | null): number | null;
}

export function redrawPlace(): RedrawPlace {
  let kept: { path: string | null; fraction: number } | null = null;
  return {
    keep: (path, fraction) => void (kept = { path, fraction }),
    take: (path) => {
      const fraction = kept?.path === path ? kept.fraction : null;
      kept = null;
      return fraction;
    },
  };
}

export function scrollFraction(top: number, scrollHeight: number, clientHeight: number): number {
  return Math.min(1, Math.max(0, top / Math.max(1, scrollHeight - clientHeight)));
}

export function followSheet(sheet: HTMLElement): () => void {
  let restoredFor: string | null = null;
  let shownContent: unknown = null;
  let frame = 0;
  // The reader's place in the content being replaced, for the same document drawn anew: in the
  // viewer's own terms (a Markdown body's blocks, a long text's lines), or else by its headings.
  let anchor: SheetAnchor | null = null;
  let viewerPlace: unknown = null;
  // While set, the place is put back whenever the content or the sheet changes size.
  let hold: (() => void) | null = null;
  let placedTop = 0;

  const unsettle = () => {
    restoredFor = null;
    hold = null;
    delete sheet.dataset.restoredFor;
    delete sheet.dataset.previewFor;
  };
  const resized = new ResizeObserver(() => hold?.());
  resized.observe(sheet);
  if (sheet.firstElementChild) resized.observe(sheet.firstElementChild);

  const scrollTo = (fraction: number, smooth = true) => {
    const shape = geometry;
    if (shape) return shape.scrollToFraction(fraction, smooth);
    const top = fraction * Math.max(1, sheet.scrollHeight - sheet.clientHeight);
    sheet.scrollTo({ top, behavior: smooth ? 'smooth' : 'instant' });
  };
  const measure = () => {
    const fraction = geometry?.fractionAt() ?? scrollFraction(sheet.scrollTop, sheet.scrollHeight, sheet.clientHeight);
    setSheetMeasure({
      scrollFraction: fraction,
      viewportFraction: Math.min(1, sheet.clientHeight / Math.max(1, sheet.scrollHeight)),
      onScrollTo: scrollTo,
    });
    return fraction;
  };

  const onScroll = () => {
    // A scroll to anywhere but the place put back is the reader's: the place is theirs from now.
    if (hold && Math.abs(sheet.scrollTop - placedTop) > 1) hold = null;
    const path = currentFile.current;
    if (path === null || restoredFor !== path) return;
    const fraction = measure();
    if (fraction !== currentViewState().scroll_position) updateViewState({ scroll_position: fraction });
  };

  const tryRestore = () => {
    const path = currentFile.current;
    if (path === null) {
      restoredFor = null;
      return;
    }
    const content = currentContent.current;
    if (content && session.isPreview(content) && drawnData.current === content.data) {
      sheet.dataset.previewFor = path; // drawn, not yet in place
      return;
    }
    if (restoredFor === path || sidecarFetchedFor.current !== path || !content || drawnData.current !== content.data) return;
    cancelAnimationFrame(frame);
    const kept = anchor;
    const keptPlace = viewerPlace;
    anchor = null;
    viewerPlace = null;
    const place = (fraction: number) => {
      const shape = geometry;
      const top = kept ? scrollTopFor(sheet, kept) : null;
      if (top !== null) sheet.scrollTop = top;
      else if (keptPlace !== null && shape?.scrollToPlace) shape.scrollToPlace(keptPlace);
      else if (shape) shape.scrollToFraction(fraction, false);
      else sheet.scrollTop = fraction * Math.max(1, sheet.scrollHeight - sheet.clientHeight);
      placedTop = sheet.scrollTop;
    };
    frame = requestAnimationFrame(() => {
      if (currentFile.current !== path) return;
      const fraction = currentViewState().scroll_position;
      place(fraction);
      // The scroll can resize the sheet (the title above it folds away as it leaves the top), and
      // an image may have taken its size in between: the place is set again as the sheet now stands.
      frame = requestAnimationFrame(() => {
        if (currentFile.current !== path) return;
        place(fraction);
        restoredFor = path;
        sheet.dataset.restoredFor = path; // the view is settled: the reader's scrolls count from here
        measure();
        // A viewer that draws part of its content at a time keeps its own place as it measures.
        const shape = geometry;
        if (!shape || shape.heldBySheet) hold = () => place(fraction);
      });
    });
  };

  const stops = [
    // A scroll just before a switch has its event still due: the position is read as the document is left.
    onLeavingDocument((path) => (restoredFor === path ? { scroll_position: measure() } : null)),
    currentFile.subscribe((path) => {
      if (path !== restoredFor) {
        anchor = null;
        viewerPlace = null;
        unsettle();
      }
      if (path === null) sheet.scrollTop = 0;
      tryRestore();
    }),
    // New content for the same document (opened again, or changed on disk) is drawn anew: the
    // scrolls of the swap are not the reader's, and the place is brought back once it is drawn.
    currentContent.subscribe((content) => {
      if (content !== shownContent) {
        shownContent = content;
        // The old content is still in the page: a scroll whose event is still due is read now,
        // and the reader's place in it is taken.
        const redrawn = restoredFor !== null && restoredFor === currentFile.current;
        if (redrawn) onScroll();
        viewerPlace = redrawn ? (geometry?.placeAt?.() ?? null) : null;
        anchor = redrawn && viewerPlace === null ? anchorAt(sheet) : null;
        unsettle();
        tryRestore();
      }
    }),
    sidecarFetchedFor.subscribe(tryRestore),
    drawnData.subscribe(tryRestore),
  ];
  sheet.addEventListener('scroll', onScroll, { passive: true });
  return () => {
    cancelAnimationFrame(frame);
    resized.disconnect();
    sheet.removeEventListener('scroll', onScroll);
    for (const stop of stops) stop();
  };
}
