// The sheet's part in the view state: each scroll stores the scroll fraction (the measure that
// `scroll_position` keeps) and tells the context; once a new document's content is drawn and its
// sidecar is in, the next frame brings the sheet back to the stored fraction. Scroll events
// before that restore come from the content being swapped, not from the reader, and are not stored.
// The start of a long document shown while the rest arrives (a preview) is read from its top:
// a fraction of it is no place in the document, so none is restored or stored until the whole
// document is drawn.

import { get, writable } from 'svelte/store';
import { session } from './session/session';
import { currentContent, currentFile } from './stores/document';
import { setSheetMeasure } from './stores/sidebarContext';
import { currentViewState, onLeavingDocument, sidecarFetchedFor, updateViewState } from './stores/viewState';

/** The data of the content the viewer on display has drawn (set by the viewers). */
export const drawnData = session.stores.drawn;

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
}

const geometry = writable<SheetGeometry | null>(null);

/** Puts `shape` in charge of the sheet's fraction until the returned function is called. */
export function useSheetGeometry(shape: SheetGeometry): () => void {
  geometry.set(shape);
  return () => {
    if (get(geometry) === shape) geometry.set(null);
  };
}

export function scrollFraction(top: number, scrollHeight: number, clientHeight: number): number {
  return Math.min(1, Math.max(0, top / Math.max(1, scrollHeight - clientHeight)));
}

export function followSheet(sheet: HTMLElement): () => void {
  let restoredFor: string | null = null;
  let shownContent: unknown = null;
  let frame = 0;

  const unsettle = () => {
    restoredFor = null;
    delete sheet.dataset.restoredFor;
    delete sheet.dataset.previewFor;
  };

  const scrollTo = (fraction: number, smooth = true) => {
    const shape = get(geometry);
    if (shape) return shape.scrollToFraction(fraction, smooth);
    const top = fraction * Math.max(1, sheet.scrollHeight - sheet.clientHeight);
    sheet.scrollTo({ top, behavior: smooth ? 'smooth' : 'instant' });
  };
  const measure = () => {
    const fraction = get(geometry)?.fractionAt() ?? scrollFraction(sheet.scrollTop, sheet.scrollHeight, sheet.clientHeight);
    setSheetMeasure({
      scrollFraction: fraction,
      viewportFraction: Math.min(1, sheet.clientHeight / Math.max(1, sheet.scrollHeight)),
      onScrollTo: scrollTo,
    });
    return fraction;
  };

  const onScroll = () => {
    const path = get(currentFile);
    if (path === null || restoredFor !== path) return;
    const fraction = measure();
    if (fraction !== currentViewState().scroll_position) updateViewState({ scroll_position: fraction });
  };

  const tryRestore = () => {
    const path = get(currentFile);
    if (path === null) {
      restoredFor = null;
      return;
    }
    const content = get(currentContent);
    if (content && session.isPreview(content) && get(drawnData) === content.data) {
      sheet.dataset.previewFor = path; // drawn, not yet in place
      return;
    }
    if (restoredFor === path || get(sidecarFetchedFor) !== path || !content || get(drawnData) !== content.data) return;
    cancelAnimationFrame(frame);
    const place = (fraction: number) => {
      const shape = get(geometry);
      if (shape) shape.scrollToFraction(fraction, false);
      else sheet.scrollTop = fraction * Math.max(1, sheet.scrollHeight - sheet.clientHeight);
    };
    frame = requestAnimationFrame(() => {
      if (get(currentFile) !== path) return;
      const fraction = currentViewState().scroll_position;
      place(fraction);
      // The scroll can resize the sheet (the title above it folds away as it leaves the top):
      // once it has, the place is set again in the sheet as it now stands.
      const height = sheet.clientHeight;
      frame = requestAnimationFrame(() => {
        if (get(currentFile) !== path) return;
        if (sheet.clientHeight !== height) place(fraction);
        restoredFor = path;
        sheet.dataset.restoredFor = path; // the view is settled: the reader's scrolls count from here
        measure();
      });
    });
  };

  const stops = [
    // A scroll just before a switch has its event still due: the position is read as the document is left.
    onLeavingDocument((path) => (restoredFor === path ? { scroll_position: measure() } : null)),
    currentFile.subscribe((path) => {
      if (path !== restoredFor) unsettle();
      tryRestore();
    }),
    // New content for the same document (opened again, or changed on disk) is drawn anew: the
    // scrolls of the swap are not the reader's, and the place is brought back once it is drawn.
    currentContent.subscribe((content) => {
      if (content !== shownContent) {
        shownContent = content;
        // The old content is still in the page: a scroll whose event is still due is read now.
        if (restoredFor !== null && restoredFor === get(currentFile)) onScroll();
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
    sheet.removeEventListener('scroll', onScroll);
    for (const stop of stops) stop();
  };
}
