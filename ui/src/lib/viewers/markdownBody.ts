// What both ways of drawing a Markdown body share: the document's data, and how a cleaned part of
// it is made ready for the sheet.

import { convertFileSrc } from '../bridge';
import type { ParsedContent } from '../generated/types';
import type { RedrawPlace } from '../sheet';
import { imageSource } from './markdown';

export type MarkdownData = Extract<ParsedContent, { format: 'Markdown' }>['data'];

/**
 * A cleaned part of the body, its images loading from the document's folder and each table in
 * a box of its own that scrolls sideways when the table is wider than the column.
 */
export function forTheSheet(fragment: DocumentFragment, path: string | null): DocumentFragment {
  for (const image of fragment.querySelectorAll('img')) {
    const src = image.getAttribute('src');
    if (src !== null) image.setAttribute('src', imageSource(src, path, convertFileSrc));
  }
  for (const table of fragment.querySelectorAll('table')) {
    const box = document.createElement('div');
    box.className = 'table-scroll';
    table.replaceWith(box);
    box.append(table);
  }
  return fragment;
}

/** What the viewer gives each way of drawing the body. */
export interface MarkdownBodyProps {
  body: HTMLElement;
  data: MarkdownData;
  path: string | null;
  /** Where the body last stood, shared by both ways of drawing it. */
  kept: RedrawPlace;
  onDrawn: (data: MarkdownData) => void;
  /** Told of the heading being read. */
  onActive: (id: string) => void;
}
