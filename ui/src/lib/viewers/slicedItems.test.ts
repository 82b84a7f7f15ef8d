import { describe, expect, it } from 'vitest';
import type { FountainElement, IniEntry, IniSection } from '../generated/types';
import { fountainItems, fountainItemsInSlices } from './fountain';
import { iniChunks, iniItems, iniItemsInSlices, iniLayoutInSlices, iniRows } from './ini';
import { loopInSlices } from './jsonTree';

describe('context items listed a slice at a time', () => {
  it('a script lists the same scenes and cast as at once', async () => {
    const elements: FountainElement[] = Array.from({ length: 30_000 }, (_, i) =>
      i % 3 === 0 ? { type: 'SceneHeading', content: { text: `INT. ROOM ${i}`, scene_number: null } } : i % 3 === 1 ? { type: 'Character', content: { name: i % 2 ? 'ANN (V.O.)' : 'BO ^' } } : { type: 'Dialogue', content: { text: 'Hi.' } },
    );
    for (const script of [elements, elements.slice(0, 1), []]) expect(await fountainItemsInSlices(script).result).toEqual(fountainItems(script));
  });

  it('an INI file lists the same sections, the global entries first', async () => {
    const sections: IniSection[] = Array.from({ length: 30_000 }, (_, s) => ({ name: s % 2 ? 'shared' : `s${s}`, entries: [{ key: 'k', value: String(s), comment: null }] }));
    const global: IniEntry[] = [{ key: 'g', value: '1', comment: null }];
    const cases: [IniEntry[], IniSection[]][] = [[global, sections], [[], sections], [global, []]];
    for (const [g, list] of cases) expect(await iniItemsInSlices(g, list).result).toEqual(iniItems(g, list));
  });

  it('an INI file is laid out in the same rows and chunks as at once, folded sections and all', async () => {
    const entry = (s: number, e: number): IniEntry => ({ key: `k${e}`, value: 'v'.repeat((s * 7 + e) % 200), comment: e % 3 ? null : 'note' });
    const sections: IniSection[] = Array.from({ length: 5_000 }, (_, s) => ({ name: s % 5 ? `s${s}` : 'shared', entries: Array.from({ length: s % 4 }, (_, e) => entry(s, e)) }));
    const global: IniEntry[] = [entry(0, 0), entry(0, 1)];
    const cases: [IniEntry[], IniSection[], Set<string>][] = [
      [global, sections, new Set()],
      [[], sections, new Set(['shared', 's3'])],
      [global, [], new Set()],
      [[], [], new Set()],
    ];
    for (const [g, list, collapsed] of cases) {
      const rows = iniRows(g, list, collapsed);
      expect(await iniLayoutInSlices(g, list, collapsed, 1).result).toEqual({ rows, chunks: iniChunks(g, list, rows) });
    }
  });

  it('a loop cancelled before its end never settles and stops its steps', async () => {
    let steps = 0;
    const loop = loopInSlices(10_000_000, () => steps++, () => 'done', 1);
    loop.cancel();
    const taken = steps;
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(steps).toBe(taken);
    expect(taken).toBeLessThan(10_000_000);
  });
});
