// What the viewer on display publishes about its document: the context list of the right
// sidebar and the right rail, and the title area's document card. A viewer publishes it whole
// (without the scroll fields); the sheet's scroll handler replaces it at each scroll event with a
// copy that carries `scrollFraction`, `viewportFraction` and `onScrollTo` as well. The document
// session holds it (documentSession.svelte.ts).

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

/** The sheet's measure, which joins every context published. */
export type SheetMeasure = Pick<SidebarContext, 'scrollFraction' | 'viewportFraction' | 'onScrollTo'>;
