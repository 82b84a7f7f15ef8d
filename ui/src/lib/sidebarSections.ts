// The collapse flags of the left sidebar's sections, as the settings hold them.

import type { SidebarSections } from './generated/types';

export type SectionFlag = keyof SidebarSections;

/** The flags written when the settings hold none yet. */
export const DEFAULT_SECTIONS: Readonly<Required<SidebarSections>> = Object.freeze({
  directories_collapsed: false,
  claude_docs_collapsed: false,
  feeds_collapsed: false,
  saved_collapsed: false,
  bookmarks_collapsed: true,
});

/** A missing flag reads as expanded. */
export function isCollapsed(sections: SidebarSections | undefined, flag: SectionFlag): boolean {
  return sections?.[flag] === true;
}

/** The sections with one flag inverted, every other flag carried along. */
export function toggledSections(sections: SidebarSections | undefined, flag: SectionFlag): SidebarSections {
  const base = sections ?? DEFAULT_SECTIONS;
  return { ...base, [flag]: !isCollapsed(base, flag) };
}
