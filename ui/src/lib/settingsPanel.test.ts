import { describe, expect, it } from 'vitest';
import type { ClaudeDocsInfo } from './generated/types';
import {
  claudeSourcesLabel,
  displayDirectoryPath,
  layoutSettingsCards,
  masonryColumns,
  quickSelectorThemes,
  retentionValue,
  toggleClaudeSource,
  toggleDirectoryFormat,
  toggleQuickSelectorTheme,
  versionUpdate,
} from './settingsPanel';

describe('card masonry', () => {
  it.each([
    // container width, columns, column width
    [700, 2, 345],
    [250, 1, 250],
    [1030, 4, 250],
    [100, 1, 100], // narrower than a column: one column of the whole width
    [1200, 4, 292.5],
    [480, 1, 480], // one column, even past the widest a column aims for
  ])('%i wide gives %i columns of %f', (width, columns, columnWidth) => {
    expect(masonryColumns(width)).toEqual({ columns, columnWidth });
  });

  it('fills the first row in order, then the lowest column, leftmost on a tie', () => {
    const layout = layoutSettingsCards(700, [300, 100, 50, 80]);
    expect(layout.placements).toEqual([
      { x: 0, y: 0 },
      { x: 355, y: 0 },
      { x: 355, y: 110 }, // column 1 is lower (110 against 310)
      { x: 355, y: 170 },
    ]);
    expect(layout.height).toBe(300); // the taller column, without its last gap
  });

  it('an empty container has no height', () => {
    expect(layoutSettingsCards(700, []).height).toBe(0);
  });
});

describe('quick-selector toggle', () => {
  const all = ['midnight', 'ember', 'parchment', 'daylight', 'custom-1'];

  it('from the empty list (all themes), removing one stores the others in list order', () => {
    expect(toggleQuickSelectorTheme([], all, 'ember')).toEqual(['midnight', 'parchment', 'daylight', 'custom-1']);
    expect(toggleQuickSelectorTheme(undefined, all, 'ember')).toEqual(['midnight', 'parchment', 'daylight', 'custom-1']);
  });

  it('appends a theme that is not in the list and never removes the last one', () => {
    expect(toggleQuickSelectorTheme(['ember'], all, 'daylight')).toEqual(['ember', 'daylight']);
    expect(toggleQuickSelectorTheme(['ember'], all, 'ember')).toEqual(['ember']);
  });

  it('shows every theme for an empty list, else the listed ones in theme order', () => {
    const themes = all.map((id) => ({ id }));
    expect(quickSelectorThemes(themes, []).map((t) => t.id)).toEqual(all);
    expect(quickSelectorThemes(themes, ['daylight', 'midnight']).map((t) => t.id)).toEqual(['midnight', 'daylight']);
  });
});

describe('Claude sources', () => {
  const info: ClaudeDocsInfo = {
    available: true,
    plans_path: '/h/.claude/plans',
    plans_count: 4,
    memories: [
      { name: 'alpha', path: '/h/.claude/projects/alpha', doc_count: 2 },
      { name: 'beta', path: '/h/.claude/projects/beta', doc_count: 1 },
    ],
  };

  it('deselecting the plans stores the two memories; selecting them again stores the empty list', () => {
    const two = toggleClaudeSource(info, [], info.plans_path);
    expect(two).toEqual(['/h/.claude/projects/alpha', '/h/.claude/projects/beta']);
    expect(toggleClaudeSource(info, two, info.plans_path)).toEqual([]);
  });

  it('deselecting the only selected source also stores the empty list', () => {
    expect(toggleClaudeSource(info, ['/h/.claude/projects/beta'], '/h/.claude/projects/beta')).toEqual([]);
  });

  it('without plans, only the memories count', () => {
    const noPlans = { ...info, plans_count: 0 };
    expect(toggleClaudeSource(noPlans, [], '/h/.claude/projects/alpha')).toEqual(['/h/.claude/projects/beta']);
    expect(claudeSourcesLabel(noPlans, false)).toBe('Show sources (0 + 2 projects)');
    expect(claudeSourcesLabel(info, true)).toBe('Hide sources (1 + 2 projects)');
  });
});

describe('format overrides', () => {
  const global = ['plaintext', 'markdown', 'csv'];

  it('a directory without a list gets the global list less the format, the others stay', () => {
    const directories = [
      { path: '/a', enabled_formats: null },
      { path: '/b', enabled_formats: null },
    ];
    expect(toggleDirectoryFormat(directories, 0, global, 'markdown')).toEqual([
      { path: '/a', enabled_formats: ['plaintext', 'csv'] },
      { path: '/b', enabled_formats: null },
    ]);
  });

  it('a directory with its own list keeps it explicit, even when it matches the global list again', () => {
    const directories = [{ path: '/a', enabled_formats: ['plaintext', 'csv'] }];
    expect(toggleDirectoryFormat(directories, 0, global, 'markdown')).toEqual([
      { path: '/a', enabled_formats: ['plaintext', 'csv', 'markdown'] },
    ]);
  });
});

describe('rows', () => {
  it.each([
    ['/Users/ana/Documents/notes', '~/Documents/notes'],
    ['/Users/ana', '~'],
    ['/home/ana/notes', '~/notes'],
    ['/Users', '/Users'],
    ['/srv/Users/ana', '/srv/Users/ana'],
    ['C:\\Users\\ana\\notes', 'C:\\Users\\ana\\notes'],
  ])('%s shows as %s', (path, shown) => {
    expect(displayDirectoryPath(path)).toBe(shown);
  });

  it.each([
    ['5', 5],
    ['12000', 12000], // typed past the field's maximum: sent as typed
    ['0', null],
    ['-3', null],
    ['2.5', null],
    ['abc', null],
    ['', null],
    ['1e3', 1000],
    ['99999999999', null], // wider than the command interface carries
  ])('retention %j is %j', (text, value) => {
    expect(retentionValue(text)).toBe(value);
  });

  it('the version line continues only for a ready or downloading update', () => {
    expect(versionUpdate({ state: 'ready', version: '2.0.0' })).toEqual({ kind: 'ready', version: '2.0.0' });
    expect(versionUpdate({ state: 'downloading', version: '2.0.0' })).toEqual({ kind: 'downloading' });
    expect(versionUpdate({ state: 'available', version: '2.0.0' })).toBeNull();
    expect(versionUpdate({ state: 'idle' })).toBeNull();
  });
});
