import { describe, expect, it } from 'vitest';
import { isCollapsed, toggledSections } from './sidebarSections';

describe('sidebar sections', () => {
  it('with no flags stored, collapsing "Directories" writes the whole default set', () => {
    expect(toggledSections(undefined, 'directories_collapsed')).toEqual({
      directories_collapsed: true,
      claude_docs_collapsed: false,
      feeds_collapsed: false,
      saved_collapsed: false,
      bookmarks_collapsed: true,
    });
  });

  it('inverts one flag and carries the others, a missing one reading as expanded', () => {
    expect(toggledSections({ feeds_collapsed: true }, 'saved_collapsed')).toEqual({ feeds_collapsed: true, saved_collapsed: true });
    expect(toggledSections({ saved_collapsed: true }, 'saved_collapsed')).toEqual({ saved_collapsed: false });
    expect(isCollapsed({}, 'directories_collapsed')).toBe(false);
    expect(isCollapsed(undefined, 'claude_docs_collapsed')).toBe(false);
  });
});
