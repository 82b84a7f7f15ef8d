// The screenplay viewer's context: the scenes, then the characters with their number of cues.
// A cue names its character with extensions and marks around the name; the cast counts the name.

import type { FountainElement } from '../generated/types';
import type { SidebarItem } from '../stores/sidebarContext';
import { loopInSlices, type Sliced } from './jsonTree';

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

/** The context's items, gathered an element at a time. */
function itemsGatherer() {
  const scenes: SidebarItem[] = [];
  const cues = new Map<string, number>();
  return {
    add(element: FountainElement) {
      if (element.type === 'SceneHeading') {
        scenes.push({ id: `scene-${scenes.length}`, label: element.content.text });
      } else if (element.type === 'Character') {
        const name = castName(element.content.name);
        cues.set(name, (cues.get(name) ?? 0) + 1);
      }
    },
    items(): SidebarItem[] {
      if (cues.size === 0) return scenes;
      return [
        ...scenes,
        { id: '_characters_header', label: 'Characters', level: 0 },
        ...[...cues].map(([name, count]) => ({ id: `char-${name}`, label: name, badge: String(count), level: 1 })),
      ];
    },
  };
}

export function fountainItems(elements: FountainElement[]): SidebarItem[] {
  const gatherer = itemsGatherer();
  for (const element of elements) gatherer.add(element);
  return gatherer.items();
}

/** fountainItems a slice at a time: a long script does not hold the page up. */
export function fountainItemsInSlices(elements: FountainElement[]): Sliced<SidebarItem[]> {
  const gatherer = itemsGatherer();
  return loopInSlices(elements.length, (i) => gatherer.add(elements[i]), () => gatherer.items());
}

/** The title page's lines below the title and the author, in the map's order. */
export function otherTitleLines(titlePage: Record<string, string>): [string, string][] {
  return Object.entries(titlePage).filter(([key]) => key !== 'Title' && key !== 'Author');
}
