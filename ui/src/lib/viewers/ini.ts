// The INI viewer's context: the global entries, then one item per section.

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
