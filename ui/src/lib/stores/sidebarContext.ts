// The context the viewer on display publishes, as the page reads and changes it. The document
// session holds it (session/documentSession.svelte.ts); these are its views.

import { session } from '../session/session';
import type { SheetMeasure, SidebarContext } from '../session/sidebarContext';

export type { SheetMeasure, SidebarContext, SidebarItem } from '../session/sidebarContext';

/** The context of the viewer on display with the sheet's measure, or null. */
export const sidebarContext: { readonly current: SidebarContext | null } = {
  get current() {
    return session.context;
  },
};

/** The context as the viewer on display published it, or null: unchanged by scrolling. */
export const publishedContext: { readonly current: SidebarContext | null } = {
  get current() {
    return session.publishedContext;
  },
};

/** Publishes a viewer's context, with the sheet's latest measure. */
export const publishSidebarContext = (owner: symbol, context: SidebarContext): void => session.publishContext(owner, context);

/** Changes fields of the context on display, if `owner` published it. */
export const reviseSidebarContext = (owner: symbol, change: Partial<SidebarContext>): void => session.reviseContext(owner, change);

/** Clears the context when its viewer goes, unless another viewer has published since. */
export const withdrawSidebarContext = (owner: symbol): void => session.withdrawContext(owner);

/** The sheet's scroll handler: the measure joins the context on display and every later one. */
export const setSheetMeasure = (measure: SheetMeasure): void => session.setSheetMeasure(measure);
