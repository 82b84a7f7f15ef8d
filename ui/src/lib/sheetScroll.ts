// The sheet's place as the context carries it: the fraction scrolled, the share in view and the
// way to scroll it, added to the viewer's context at each scroll event of the sheet.

import type { SidebarContext } from './stores/sidebarContext';

export interface ScrollBox {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
  scrollTo(options: ScrollToOptions): void;
}

export function scrollFraction(box: ScrollBox): number {
  return Math.min(1, Math.max(0, box.scrollTop / Math.max(1, box.scrollHeight - box.clientHeight)));
}

export function withSheetScroll(context: SidebarContext, box: ScrollBox): SidebarContext {
  return {
    ...context,
    scrollFraction: scrollFraction(box),
    viewportFraction: Math.min(1, box.clientHeight / Math.max(1, box.scrollHeight)),
    onScrollTo: (fraction, smooth = true) =>
      box.scrollTo({ top: fraction * Math.max(1, box.scrollHeight - box.clientHeight), behavior: smooth ? 'smooth' : 'instant' }),
  };
}
