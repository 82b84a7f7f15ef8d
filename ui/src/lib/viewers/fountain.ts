// The screenplay viewer's context: the scenes, then the characters with their number of cues.
// A cue names its character with extensions and marks around the name; the cast counts the name.

import type { FountainElement } from '../generated/types';
import type { SidebarItem } from '../stores/sidebarContext';

/** A cue as the script prints it: without the caret that marks dual dialogue. */
export function cueText(cue: string): string {
  const trimmed = cue.trim();
  return trimmed.endsWith('^') ? trimmed.slice(0, -1).trimEnd() : trimmed;
}

/**
 * The character a cue names: the cue without its extensions in parentheses ("(V.O.)",
 * "(CONT'D)") and without the dual-dialogue caret; a cue that is nothing but an extension stays
 * as it is printed.
 */
export function castName(cue: string): string {
  const printed = cueText(cue);
  const paren = printed.indexOf('(');
  const name = (paren < 0 ? printed : printed.slice(0, paren)).trim();
  return name === '' ? printed : cueText(name);
}

export function fountainItems(elements: FountainElement[]): SidebarItem[] {
  const scenes: SidebarItem[] = [];
  const cues = new Map<string, number>();
  for (const element of elements) {
    if (element.type === 'SceneHeading') {
      scenes.push({ id: `scene-${scenes.length}`, label: element.content.text });
    } else if (element.type === 'Character') {
      const name = castName(element.content.name);
      cues.set(name, (cues.get(name) ?? 0) + 1);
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
