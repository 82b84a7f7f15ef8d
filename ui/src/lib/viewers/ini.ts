// The INI viewer's context, and its rows: the global entries, then each section's header and,
// while the section is open, its entries. The rows are what the viewer draws a chunk at a time.

import type { IniEntry, IniSection } from '../generated/types';
import type { SidebarItem } from '../stores/sidebarContext';

export function iniItems(global: IniEntry[], sections: IniSection[]): SidebarItem[] {
  const items: SidebarItem[] = [];
  if (global.length > 0) items.push({ id: '_global', label: 'Global', badge: String(global.length) });
  for (const section of sections) {
    items.push({ id: section.name, label: `[${section.name}]`, badge: String(section.entries.length) });
  }
  return items;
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

/** The row of a section's header. */
export function headerRow(rows: IniRows, section: number): number {
  for (let row = 0; row < rows.count; row++) if (rows.section[row] === section && rows.entry[row] === HEADER) return row;
  return 0;
}
