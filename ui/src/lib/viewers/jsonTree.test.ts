// The JSON tree read from the pretty text: the rows shown for each open state, what each row
// says, the member order, and texts that are not in the pretty form.
import { describe, expect, it } from 'vitest';
import { carriedOpenState, countLabel, indexJson, isPartial, openState, readJsonPrefixInSlices, readJsonTree, readJsonTreeInSlices, readRow, rootKeys, rootKeysInSlices, rowOfLine, toggleRow, treeRows, treeRowsInSlices, type JsonIndex } from './jsonTree';

const pretty = (value: unknown) => JSON.stringify(value, null, 2);
const tree = (value: unknown) => indexJson(pretty(value))!;

/** Each row as the viewer draws it, indented two spaces a level: "▾ key: { 2 keys", "key: 1", "}". */
function drawn(index: JsonIndex, rows: Int32Array, open: Uint8Array): string[] {
  return [...rows].map((row) => {
    const r = readRow(index, row);
    const pad = '  '.repeat(r.depth);
    if (r.kind === 'close') return `${pad}${r.bracket}`;
    const key = r.key === null ? '' : `${r.key}: `;
    if (r.kind === 'scalar') return `${pad}${key}${JSON.stringify(r.value)}`;
    return `${pad}${open[r.line] ? '▾' : '▸'} ${key}${r.array ? '[' : '{'} ${r.size === null ? '…' : countLabel(r.array, r.size)}`;
  });
}

function shown(value: unknown, expandAll: boolean) {
  const index = tree(value);
  const open = openState(index, expandAll);
  return drawn(index, treeRows(index, open), open);
}

const DOC = { name: 'x', list: [1, [2, 3]], nested: { deep: { deeper: true } }, empty: {}, none: [] };

describe('the rows shown', () => {
  it('with expand-all on, every container is open, empty ones too', () => {
    expect(shown(DOC, true)).toEqual([
      '▾ { 5 keys',
      '  name: "x"',
      '  ▾ list: [ 2 items',
      '    0: 1',
      '    ▾ 1: [ 2 items',
      '      0: 2',
      '      1: 3',
      '    ]',
      '  ]',
      '  ▾ nested: { 1 keys',
      '    ▾ deep: { 1 keys',
      '      deeper: true',
      '    }',
      '  }',
      '  ▾ empty: { 0 keys',
      '  }',
      '  ▾ none: [ 0 items',
      '  ]',
      '}',
    ]);
  });

  it('with expand-all off, only the root and its children are open', () => {
    expect(shown(DOC, false)).toEqual([
      '▾ { 5 keys',
      '  name: "x"',
      '  ▾ list: [ 2 items',
      '    0: 1',
      '    ▸ 1: [ 2 items',
      '  ]',
      '  ▾ nested: { 1 keys',
      '    ▸ deep: { 1 keys',
      '  }',
      '  ▾ empty: { 0 keys',
      '  }',
      '  ▾ none: [ 0 items',
      '  ]',
      '}',
    ]);
  });

  it.each([
    ['a number', 12.5, ['12.5']],
    ['a string', 'text', ['"text"']],
    ['null', null, ['null']],
    ['an empty array', [], ['▾ [ 0 items', ']']],
    ['an empty object', {}, ['▾ { 0 keys', '}']],
  ])('a root that is %s', (_, value, rows) => expect(shown(value, false)).toEqual(rows));

  it('opening and closing a node changes only the rows after it, and expand-all sets every node again', () => {
    const index = tree(DOC);
    const open = openState(index, false);
    let rows = treeRows(index, open);
    const deep = rows.findIndex((row) => row >= 0 && readRow(index, row).kind === 'container' && (readRow(index, row) as { key: string }).key === 'deep');
    const before = [...rows.subarray(0, deep + 1)];
    rows = toggleRow(index, open, rows, deep);
    expect([...rows.subarray(0, deep + 1)]).toEqual(before);
    expect(drawn(index, rows, open).slice(deep, deep + 3)).toEqual(['    ▾ deep: { 1 keys', '      deeper: true', '    }']);
    rows = toggleRow(index, open, rows, 2); // close "list"
    expect(drawn(index, rows, open)).toEqual([
      '▾ { 5 keys',
      '  name: "x"',
      '  ▸ list: [ 2 items',
      '  ▾ nested: { 1 keys',
      '    ▾ deep: { 1 keys',
      '      deeper: true',
      '    }',
      '  }',
      '  ▾ empty: { 0 keys',
      '  }',
      '  ▾ none: [ 0 items',
      '  ]',
      '}',
    ]);
    // Opened again, "list" shows its inner array as it was left: closed.
    rows = toggleRow(index, open, rows, 2);
    expect(drawn(index, rows, open).slice(2, 6)).toEqual(['  ▾ list: [ 2 items', '    0: 1', '    ▸ 1: [ 2 items', '  ]']);
    // Rows built from the open state are the rows toggled into it.
    expect([...treeRows(index, open)]).toEqual([...rows]);
    const all = openState(index, true);
    expect(drawn(index, treeRows(index, all), all)).toEqual(shown(DOC, true));
  });

  it('a scalar or a closing row does not toggle', () => {
    const index = tree(DOC);
    const open = openState(index, true);
    const rows = treeRows(index, open);
    expect(toggleRow(index, open, rows, 1)).toBe(rows);
    expect(toggleRow(index, open, rows, rows.length - 1)).toBe(rows);
  });

  it('a line not shown is found at its nearest shown ancestor', () => {
    const index = tree(DOC);
    const open = openState(index, false);
    const rows = treeRows(index, open);
    const deeper = index.text.split('\n').findIndex((line) => line.includes('"deeper"'));
    expect(drawn(index, rows, open)[rowOfLine(index, rows, deeper)]).toBe('    ▸ deep: { 1 keys');
  });

  it('nesting as deep as a document may be is walked without recursion', () => {
    let value: unknown = 'bottom';
    for (let i = 0; i < 127; i++) value = [value];
    const index = tree(value);
    const all = openState(index, true);
    const rows = treeRows(index, all);
    expect(rows.length).toBe(127 * 2 + 1);
    expect(readRow(index, rows[127])).toMatchObject({ kind: 'scalar', depth: 127, key: '0', value: 'bottom' });
    expect(treeRows(index, openState(index, false)).length).toBe(5); // the root and its child open, the grandchild closed
  });
});

describe('what a row says', () => {
  it('reads keys and values as the page shows them: decoded, numbers as numbers', () => {
    const index = indexJson('{\n  "a\\"b": "line\\nbreak",\n  "back\\\\": "slash\\\\",\n  "n": 100.0,\n  "big": -1.5e300,\n  "t": false,\n  "z": null\n}')!;
    const rows = treeRows(index, openState(index, true));
    expect([...rows].slice(1, -1).map((row) => readRow(index, row))).toMatchObject([
      { key: 'a"b', value: 'line\nbreak' },
      { key: 'back\\', value: 'slash\\' },
      { key: 'n', value: 100 },
      { key: 'big', value: -1.5e300 },
      { key: 't', value: false },
      { key: 'z', value: null },
    ]);
  });

  it('whole-number member names come first, in numeric order, then the rest as written', () => {
    // As the program writes it: keys in byte order.
    const index = indexJson('{\n  "01": 0,\n  "10": 1,\n  "2": 2,\n  "4294967295": 3,\n  "a": 4,\n  "b": 5\n}')!;
    expect(rootKeys(index).map((k) => k.key)).toEqual(['2', '10', '01', '4294967295', 'a', 'b']);
    const rows = treeRows(index, openState(index, true));
    expect([...rows].slice(1, -1).map((row) => readRow(index, row))).toMatchObject([{ key: '2' }, { key: '10' }, { key: '01' }, { key: '4294967295' }, { key: 'a' }, { key: 'b' }]);
  });

  it('an array root lists its indexes with badges; a scalar root nothing', () => {
    expect(rootKeys(tree([1, 'two', [3, 4], { k: null }, null, true, []]))).toEqual([
      { key: '0', badge: 'number' },
      { key: '1', badge: 'string' },
      { key: '2', badge: '[2]' },
      { key: '3', badge: '{1}' },
      { key: '4', badge: 'null' },
      { key: '5', badge: 'boolean' },
      { key: '6', badge: '[0]' },
    ]);
    expect(rootKeys(tree('scalar'))).toEqual([]);
  });

  it('lists the root\'s keys a slice at a time as it lists them at once, in the same order', async () => {
    const many = Object.fromEntries(Array.from({ length: 5000 }, (_, i) => [i % 3 ? `k${i}` : String(i), i % 2 ? [i] : 'v']));
    const cases = [
      indexJson('{\n  "01": 0,\n  "10": 1,\n  "2": 2,\n  "4294967295": 3,\n  "a": 4,\n  "b": 5\n}')!,
      tree([1, 'two', [3, 4], { k: null }, null, true, []]),
      tree(many),
      tree('scalar'),
      tree({}),
      tree([]),
    ];
    for (const index of cases) {
      const sliced = await rootKeysInSlices(index, (key, badge) => ({ key, badge }), 0).result;
      expect(sliced).toEqual(rootKeys(index));
    }
  });

  it('counts read "keys" and "items", also for one', () => {
    expect(countLabel(false, 1)).toBe('1 keys');
    expect(countLabel(true, 1)).toBe('1 items');
  });
});

describe('texts not in the pretty form', () => {
  it.each([
    ['compact', '{"a":[1,2]}'],
    ['four spaces', '{\n    "a": 1\n}'],
    ['a closing bracket that does not match', '{\n  "a": 1\n]'],
    ['text after the root', '1\n2'],
    ['an unclosed container', '{\n  "a": 1'],
  ])('%s is not indexed as it stands', (_, text) => expect(indexJson(text)).toBeNull());

  it('JSON in another form is read through the page\'s own reader and writer', () => {
    const index = readJsonTree('{"b":{"x":[1,2]},"a":true}')!;
    expect(rootKeys(index)).toEqual([
      { key: 'b', badge: '{1}' },
      { key: 'a', badge: 'boolean' },
    ]);
  });

  it('text that is not JSON gives no tree', () => {
    expect(readJsonTree('{"a":')).toBeNull();
  });

  it('read a slice at a time, a long text gives the tree and the rows it gives at once', async () => {
    const members = Object.fromEntries(Array.from({ length: 5_000 }, (_, i) => [`k${i}`, { n: i, list: [i, 'x'] }]));
    const text = pretty({ members, 7: 'seven' });
    const index = (await readJsonTreeInSlices(text, 0).result)!;
    expect(index.lines).toBe(text.split('\n').length);
    expect([...treeRows(index, openState(index, false))]).toEqual([...treeRows(tree({ members, 7: 'seven' }), openState(index, false))]);
    const open = openState(index, true);
    expect([...(await treeRowsInSlices(index, open, 0).result)]).toEqual([...treeRows(index, open)]);
    expect(rootKeys(index).map((k) => k.key)).toEqual(['7', 'members']);
    expect(await readJsonTreeInSlices('{"compact":true}').result).not.toBeNull();
  });
});

describe('the start of a long text', () => {
  const text = pretty(DOC);
  const lines = text.split('\n');
  const start = (count: number) => readJsonPrefixInSlices(lines.slice(0, count).join('\n')).result;

  it('shows the rows so far: open containers without their count or closing bracket', async () => {
    const index = (await start(7))!; // up to "3" inside list[1]
    expect(isPartial(index)).toBe(true);
    const open = openState(index, true);
    expect(drawn(index, treeRows(index, open), open)).toEqual([
      '▾ { …',
      '  name: "x"',
      '  ▾ list: [ …',
      '    0: 1',
      '    ▾ 1: [ …',
      '      0: 2',
      '      1: 3',
    ]);
    expect(rootKeys(index)).toEqual([
      { key: 'name', badge: 'string' },
      { key: 'list', badge: '[…]' },
    ]);
    // Closing an open container hides all that follows it; opening it again brings it back.
    const closed = toggleRow(index, open, treeRows(index, open), 2);
    expect(drawn(index, closed, open)).toEqual(['▾ { …', '  name: "x"', '  ▸ list: [ …']);
    expect(drawn(index, toggleRow(index, open, closed, 2), open)).toHaveLength(7);
  });

  it('carries what the reader opened and closed over to the whole text', async () => {
    const partial = (await start(12))!;
    const shown = openState(partial, true);
    shown[2] = 0; // "list" closed while the start was shown
    const whole = readJsonTree(text)!;
    const open = carriedOpenState(partial, shown, whole, true);
    expect(drawn(whole, treeRows(whole, open), open).slice(0, 4)).toEqual(['▾ { 5 keys', '  name: "x"', '  ▸ list: [ 2 items', '  ▾ nested: { 1 keys']);
  });

  it('is no start of a tree when its lines are not in the pretty form, or an open object may be ordered otherwise', async () => {
    expect(await readJsonPrefixInSlices('{\n    "a": 1,').result).toBeNull();
    expect(await readJsonPrefixInSlices('{\n  "b": 1,\n  "7": 2,').result).toBeNull();
    expect(isPartial((await readJsonPrefixInSlices(text).result)!)).toBe(false);
  });
});
