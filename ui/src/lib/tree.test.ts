import { describe, expect, it } from 'vitest';
import { filterTree, flattenFiles, isHiddenPath, knownPaths, rootName, rootNode, type TreeNode } from './tree';

const file = (path: string, format_id: string | null = 'markdown'): TreeNode => ({
  name: path.slice(path.lastIndexOf('/') + 1),
  path,
  is_dir: false,
  children: [],
  format_id,
  preview: null,
});
const folder = (path: string, children: TreeNode[]): TreeNode => ({ ...file(path, null), is_dir: true, children });

// /lib: guide/ (readme.md, Reading.txt), readings/ (notes.md), deep/a/b/ (plan.md), top.md
const library = [
  rootNode('lib', '/lib', [
    folder('/lib/guide', [file('/lib/guide/readme.md'), file('/lib/guide/Reading.txt', 'plaintext')]),
    folder('/lib/readings', [file('/lib/readings/notes.md')]),
    folder('/lib/deep', [folder('/lib/deep/a', [folder('/lib/deep/a/b', [file('/lib/deep/a/b/plan.md')])])]),
    file('/lib/top.md'),
  ]),
];

describe('root names', () => {
  it.each([
    ['/home/ann/Notes', 'Notes'],
    ['C:\\Users\\ann\\Notes', 'Notes'],
    ['/home/ann/Notes/', 'Notes'],
    ['Notes', 'Notes'],
    ['/', '/'],
  ])('%s reads %s', (path, name) => expect(rootName(path)).toBe(name));
});

describe('filtering', () => {
  const names = (nodes: readonly TreeNode[]): unknown[] =>
    nodes.map((n) => (n.is_dir ? { [n.name]: names(n.children) } : n.name));

  it('an empty query keeps the very same list', () => expect(filterTree(library, '')).toBe(library));

  it('"read" keeps the folders holding matching files and drops a folder named readings', () => {
    expect(names(filterTree(library, 'read'))).toEqual([{ lib: [{ guide: ['readme.md', 'Reading.txt'] }] }]);
  });

  it('is case-blind and untrimmed: " read" matches nothing here', () => {
    expect(names(filterTree(library, 'READ'))).toEqual(names(filterTree(library, 'read')));
    expect(filterTree(library, ' read')).toEqual([]);
  });

  it('matches deep inside, keeping the chain of folders', () => {
    expect(names(filterTree(library, 'plan'))).toEqual([{ lib: [{ deep: [{ a: [{ b: ['plan.md'] }] }] }] }]);
  });

  it('keeps the untouched folders themselves, so their rows are not redrawn', () => {
    const kept = filterTree(library, '.md');
    expect(kept[0].children[1]).toBe(library[0].children[1]);
  });
});

describe('flattening for the spotlight', () => {
  it('lists files only, a node before its children, in stored order', () => {
    expect(flattenFiles(library).map((c) => c.path)).toEqual([
      '/lib/guide/readme.md',
      '/lib/guide/Reading.txt',
      '/lib/readings/notes.md',
      '/lib/deep/a/b/plan.md',
      '/lib/top.md',
    ]);
    expect(flattenFiles(library)[1]).toEqual({ name: 'Reading.txt', path: '/lib/guide/Reading.txt', formatId: 'plaintext' });
  });

  it('walks a chain 100 000 folders deep without running out of stack', () => {
    let node: TreeNode = file('/x/leaf.md');
    for (let i = 0; i < 100_000; i++) node = folder(`/x/${i}`, [node]);
    expect(flattenFiles([node]).map((c) => c.name)).toEqual(['leaf.md']);
    expect(knownPaths([node]).size).toBe(100_001);
  }, 30_000); // a depth check, not a speed one: a busy machine may take several seconds

  it('filters a chain as deep as the longest path can reach', () => {
    // A 4096-byte path holds at most 2048 one-letter folders.
    let node: TreeNode = file('/x/leaf.md');
    for (let i = 0; i < 2048; i++) node = folder(`/x/${i}`, [node]);
    let kept = filterTree([node], 'leaf')[0];
    let depth = 0;
    while (kept.is_dir) {
      kept = kept.children[0];
      depth++;
    }
    expect([depth, kept.name]).toEqual([2048, 'leaf.md']);
    expect(filterTree([node], 'none')).toEqual([]);
  });
});

describe('known paths', () => {
  it('holds roots, folders and files of every tree given', () => {
    const paths = knownPaths(library, [rootNode('Plans', '/p', [file('/p/x.md')])]);
    expect(paths.has('/lib')).toBe(true);
    expect(paths.has('/lib/deep/a')).toBe(true);
    expect(paths.has('/p/x.md')).toBe(true);
    expect(paths.has('/lib/new.md')).toBe(false);
  });

  it.each([
    ['/lib/.doroze/notes.md.json', true],
    ['/lib/.notes.md.swp', true],
    ['/lib/guide/readme.md', false],
  ])('%s hidden: %s', (path, hidden) => expect(isHiddenPath(path)).toBe(hidden));
});
