// The INI viewer's context, and its rows: the global entries, then each section's header and,
// while the section is open, its entries; how each row is drawn and how tall it is estimated.
// The rows are what the viewer draws a chunk at a time.

import type { IniEntry, IniSection } from '../generated/types';
import type { SidebarItem } from '../stores/sidebarContext';
import { inSlices, loopInSlices, type Sliced } from './jsonTree';
import { ROWS_PER_CHUNK, rowChunks, textElement, type RowChunks } from './rowChunks';

const sectionItem = (section: IniSection): SidebarItem => ({ id: section.name, label: `[${section.name}]`, badge: String(section.entries.length) });
const globalItems = (global: IniEntry[]): SidebarItem[] => (global.length > 0 ? [{ id: '_global', label: 'Global', badge: String(global.length) }] : []);

export function iniItems(global: IniEntry[], sections: IniSection[]): SidebarItem[] {
  const items = globalItems(global);
  for (const section of sections) items.push(sectionItem(section));
  return items;
}

/** iniItems a slice at a time: a file of a million sections does not hold the page up. */
export function iniItemsInSlices(global: IniEntry[], sections: IniSection[]): Sliced<SidebarItem[]> {
  const items = globalItems(global);
  return loopInSlices(sections.length, (s) => items.push(sectionItem(sections[s])), () => items);
}

/** In `IniRows.entry`: a section's header, the "Global" header, the space of an open section without entries. */
export const HEADER = -1;
export const GLOBAL_HEADER = -2;
export const NO_ENTRIES = -3;
/** In `IniRows.section`: the global entries. */
export const GLOBAL = -1;

export interface IniRows {
  count: number;
  /** The section of each row, or GLOBAL. */
  section: Int32Array;
  /** The entry of each row within its list, or HEADER, GLOBAL_HEADER, NO_ENTRIES. */
  entry: Int32Array;
}

/** The rows shown while the sections named in `collapsed` are folded. */
export function iniRows(global: IniEntry[], sections: IniSection[], collapsed: ReadonlySet<string>): IniRows {
  let count = global.length > 0 ? global.length + 1 : 0;
  for (const section of sections) count += 1 + (collapsed.has(section.name) ? 0 : Math.max(1, section.entries.length));
  const rows: IniRows = { count, section: new Int32Array(count), entry: new Int32Array(count) };
  let at = 0;
  const push = (section: number, entry: number) => {
    rows.section[at] = section;
    rows.entry[at++] = entry;
  };
  if (global.length > 0) {
    push(GLOBAL, GLOBAL_HEADER);
    for (let e = 0; e < global.length; e++) push(GLOBAL, e);
  }
  sections.forEach((section, s) => {
    push(s, HEADER);
    if (collapsed.has(section.name)) return;
    if (section.entries.length === 0) push(s, NO_ENTRIES);
    for (let e = 0; e < section.entries.length; e++) push(s, e);
  });
  return rows;
}

/**
 * iniRows and iniChunks a slice at a time, for the rows a file starts with: a file of a million
 * sections does not hold the page up while it is laid out.
 */
export function iniLayoutInSlices(global: IniEntry[], sections: IniSection[], collapsed: ReadonlySet<string>, sliceMs = 8): Sliced<{ rows: IniRows; chunks: RowChunks }> {
  let count = global.length > 0 ? global.length + 1 : 0;
  let rows: IniRows | null = null;
  let estimate: Float64Array | null = null;
  let section = 0; // the next section counted, then the next one placed
  let at = 0; // the next row placed, then the next one estimated
  const push = (s: number, entry: number) => {
    (rows as IniRows).section[at] = s;
    (rows as IniRows).entry[at++] = entry;
  };
  const read = (deadline: number): boolean => {
    for (let n = 0; ; n++) {
      if (n % 1024 === 1023 && performance.now() >= deadline) return false;
      if (!rows) {
        if (section < sections.length) {
          const { name, entries } = sections[section++];
          count += 1 + (collapsed.has(name) ? 0 : Math.max(1, entries.length));
          continue;
        }
        rows = { count, section: new Int32Array(count), entry: new Int32Array(count) };
        if (global.length > 0) {
          push(GLOBAL, GLOBAL_HEADER);
          for (let e = 0; e < global.length; e++) push(GLOBAL, e);
        }
        section = 0;
      } else if (!estimate) {
        if (section < sections.length) {
          const s = section++;
          const { name, entries } = sections[s];
          push(s, HEADER);
          if (collapsed.has(name)) continue;
          if (entries.length === 0) push(s, NO_ENTRIES);
          for (let e = 0; e < entries.length; e++) push(s, e);
          continue;
        }
        estimate = new Float64Array(Math.ceil(count / ROWS_PER_CHUNK));
        at = 0;
      } else {
        if (at >= count) return true;
        estimate[Math.floor(at / ROWS_PER_CHUNK)] += rowHeight(global, sections, rows, at);
        at++;
      }
    }
  };
  return inSlices(read, () => ({ rows: rows as IniRows, chunks: { rows: count, estimate: estimate as Float64Array } }), sliceMs);
}

/** The row of a section's header. */
export function headerRow(rows: IniRows, section: number): number {
  for (let row = 0; row < rows.count; row++) if (rows.section[row] === section && rows.entry[row] === HEADER) return row;
  return 0;
}

// Heights for the estimate: a header, an entry (a line more for every 90 characters), the groups' space.
const HEADER_PX = 29;
const ENTRY_PX = 22;
const GROUP_GAP_PX = 16;
const LIST_PAD_PX = 4;
const WRAP_CHARS = 90;

const entriesOf = (global: IniEntry[], sections: IniSection[], section: number): IniEntry[] =>
  section === GLOBAL ? global : sections[section].entries;

function rowHeight(global: IniEntry[], sections: IniSection[], rows: IniRows, row: number): number {
  const entry = rows.entry[row];
  if (entry === HEADER || entry === GLOBAL_HEADER) return HEADER_PX + (row > 0 ? GROUP_GAP_PX : 0);
  if (entry === NO_ENTRIES) return 2 * LIST_PAD_PX;
  const list = entriesOf(global, sections, rows.section[row]);
  const { key, value, comment } = list[entry];
  const edges = (entry === 0 ? LIST_PAD_PX : 0) + (entry === list.length - 1 ? LIST_PAD_PX : 0);
  return ENTRY_PX * (1 + Math.floor((key.length + value.length + (comment?.length ?? 0)) / WRAP_CHARS)) + edges;
}

export function iniChunks(global: IniEntry[], sections: IniSection[], rows: IniRows): RowChunks {
  return rowChunks(rows.count, (row) => rowHeight(global, sections, rows, row));
}

/**
 * Row `row`: the "Global" header, a section's header button (it carries the section's number),
 * the space of an open section without entries, or an entry: key, "=", value and its comment.
 */
export function iniRowElement(global: IniEntry[], sections: IniSection[], collapsed: ReadonlySet<string>, rows: IniRows, row: number): HTMLElement {
  const section = rows.section[row];
  const entry = rows.entry[row];
  if (entry === GLOBAL_HEADER || entry === HEADER) {
    let header: HTMLElement;
    if (entry === GLOBAL_HEADER) header = textElement('div', 'global-header', 'Global');
    else {
      const { name, entries } = sections[section];
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'section-header';
      button.dataset.section = String(section);
      button.append(
        textElement('span', 'mark', collapsed.has(name) ? '▸' : '▾'),
        textElement('span', 'name', `[${name}]`),
        textElement('span', 'count', String(entries.length)),
      );
      header = button;
    }
    if (row > 0) header.classList.add('group-start');
    return header;
  }
  if (entry === NO_ENTRIES) return textElement('div', 'no-entries', '');
  const list = entriesOf(global, sections, section);
  const { key, value, comment } = list[entry];
  const line = document.createElement('div');
  line.className = 'entry';
  if (entry === 0) line.classList.add('first');
  if (entry === list.length - 1) line.classList.add('last');
  line.append(textElement('span', 'key', key), textElement('span', 'equals', '='), textElement('span', 'value', value));
  if (comment != null) line.append(textElement('span', 'comment', `; ${comment}`));
  return line;
}
