import { describe, expect, it } from 'vitest';
import { FileEventPlanner, samePaths } from './fileEvents';

const known = (...paths: string[]) => () => new Set(paths);
const tree = known('/lib', '/lib/a.md', '/lib/sub', '/lib/sub/b.md');

describe('planning file events', () => {
  it.each([
    ['Created', '/lib/new.md', null, { rescan: true, reload: false, closeIfCurrent: false }],
    ['Removed', '/lib/a.md', '/lib/b.md', { rescan: true, reload: false, closeIfCurrent: false }],
    ['Removed', '/lib/a.md', '/lib/a.md', { rescan: true, reload: false, closeIfCurrent: true }],
    // A removed folder holding the open document does not close it.
    ['Removed', '/lib/sub', '/lib/sub/b.md', { rescan: true, reload: false, closeIfCurrent: false }],
    ['Changed', '/lib/a.md', '/lib/a.md', { rescan: false, reload: true, closeIfCurrent: false }],
    ['Changed', '/lib/a.md', '/lib/sub/b.md', { rescan: false, reload: false, closeIfCurrent: false }],
    ['Changed', '/lib/renamed.md', null, { rescan: true, reload: false, closeIfCurrent: false }],
    ['Changed', '/lib/.doroze/a.md.json', null, { rescan: false, reload: false, closeIfCurrent: false }],
    ['Moved', '/lib/a.md', '/lib/a.md', { rescan: false, reload: false, closeIfCurrent: false }],
  ])('%s %s with %s open', (kind, path, current, plan) => {
    expect(new FileEventPlanner().plan({ kind, path }, current, tree)).toMatchObject(plan);
  });

  it('an unknown path that a rescan did not bring in rescans no more until the trees change', () => {
    const planner = new FileEventPlanner();
    const first = planner.plan({ kind: 'Changed', path: '/lib/photo.png' }, null, tree);
    expect(first.rescan).toBe(true);
    planner.rescanned(first, false, tree);
    expect(planner.plan({ kind: 'Changed', path: '/lib/photo.png' }, null, tree).rescan).toBe(false);
    // Another rename changes the trees: the photo counts as unknown again.
    const rename = planner.plan({ kind: 'Changed', path: '/lib/c.md' }, null, tree);
    planner.rescanned(rename, true, known('/lib', '/lib/c.md'));
    expect(planner.plan({ kind: 'Changed', path: '/lib/photo.png' }, null, tree).rescan).toBe(true);
  });

  it('asks for a comparison of the trees only while an unknown path is involved', () => {
    const planner = new FileEventPlanner();
    const created = planner.plan({ kind: 'Created', path: '/lib/new.md' }, null, tree);
    expect(planner.wantsComparison(created)).toBe(false);
    const unknown = planner.plan({ kind: 'Changed', path: '/lib/photo.png' }, null, tree);
    expect(planner.wantsComparison(unknown)).toBe(true);
    planner.rescanned(unknown, false, tree);
    expect(planner.wantsComparison(created)).toBe(true); // a Created may bring the photo's trees a change
  });

  it('compares path sets by content', () => {
    expect(samePaths(new Set(['a', 'b']), new Set(['b', 'a']))).toBe(true);
    expect(samePaths(new Set(['a']), new Set(['b']))).toBe(false);
    expect(samePaths(new Set(['a']), new Set(['a', 'b']))).toBe(false);
  });
});
