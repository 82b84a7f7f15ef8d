// What the viewer on display publishes about its document: the context list of the right
// sidebar and the right rail, and the title area's document card. A viewer publishes it whole
// (without the scroll fields); the sheet's scroll handler replaces it at each scroll event with a
// copy that carries `scrollFraction`, `viewportFraction` and `onScrollTo` as well. The document
// session holds it; these are its view and the ways to change it.

import type { SheetMeasure } from '../session/documentSession.svelte';
import { session } from '../session/session';

export interface SidebarItem {
  id: string;
  label: string;
  /** Indentation level; absent means 0. */
  level?: number;
  /** Short text drawn at the right; absent or empty means none. */
  badge?: string;
}

export interface SidebarContext {
  /** "File Info", "Table of Contents", "Columns", "Keys", "Documents", "Scenes" or "Sections". */
  title: string;
  filePath?: string;
  /** The document's title (Markdown viewer). */
  documentTitle?: string;
  /** `parentFolderLabel` of the path, or the format's word without a current document. */
  formatId: string;
  /** Metadata rows of the document card's back, in insertion order (Markdown viewer). */
  documentMeta?: Map<string, string>;
  /** Id of the item being read (Markdown viewer), else null or absent. */
  activeId?: string | null;
  items: SidebarItem[];
  onSelect?: (id: string) => void;
  onScrollToTop?: () => void;
  /** The sheet's scroll fraction 0..1, the measure `scroll_position` stores. */
  scrollFraction?: number;
  /** Visible share of the sheet's content: min(1, clientHeight / scrollHeight). */
  viewportFraction?: number;
  /** Scrolls the sheet to a fraction of its scrollable range; smooth unless told otherwise. */
  onScrollTo?: (fraction: number, smooth?: boolean) => void;
}

/** The context of the viewer on display with the sheet's measure, or null. */
export const sidebarContext = session.stores.context;

/** The context as the viewer on display published it, or null: unchanged by scrolling. */
export const publishedContext = session.stores.publishedContext;

/** Publishes a viewer's context, with the sheet's latest measure. */
export const publishSidebarContext = (owner: symbol, context: SidebarContext): void => session.publishContext(owner, context);

/** Changes fields of the context on display, if `owner` published it. */
export const reviseSidebarContext = (owner: symbol, change: Partial<SidebarContext>): void => session.reviseContext(owner, change);

/** Clears the context when its viewer goes, unless another viewer has published since. */
export const withdrawSidebarContext = (owner: symbol): void => session.withdrawContext(owner);

/** The sheet's scroll handler: the measure joins the context on display and every later one. */
export const setSheetMeasure = (measure: SheetMeasure): void => session.setSheetMeasure(measure);
