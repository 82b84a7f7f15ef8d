// The screenplay viewer's context: the scenes, then the characters with their number of cues.

import type { FountainElement } from '../generated/types';
import type { SidebarItem } from '../stores/sidebarContext';

export function fountainItems(elements: FountainElement[]): SidebarItem[] {
  const scenes: SidebarItem[] = [];
  const cues = new Map<string, number>();
  for (const element of elements) {
    if (element.type === 'SceneHeading') {
      scenes.push({ id: `scene-${scenes.length}`, label: element.content.text });
    } else if (element.type === 'Character') {
      cues.set(element.content.name, (cues.get(element.content.name) ?? 0) + 1);
    }
  }
  if (cues.size === 0) return scenes;
  return [
    ...scenes,
    { id: '_characters_header', label: 'Characters', level: 0 },
    ...[...cues].map(([name, count]) => ({ id: `char-${name}`, label: name, badge: String(count), level: 1 })),
  ];
}

/** The title page's lines below the title and the author, in the map's order. */
export function otherTitleLines(titlePage: Record<string, string>): [string, string][] {
  return Object.entries(titlePage).filter(([key]) => key !== 'Title' && key !== 'Author');
}
