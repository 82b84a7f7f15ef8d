// The YAML split and keys, and the contexts of the screenplay and INI viewers (the JSON tree's
// order and badges are in jsonTree.test.ts).
import { describe, expect, it } from 'vitest';
import type { FountainElement } from '../generated/types';
import { castName, cueText, fountainItems, otherTitleLines } from './fountain';
import { iniItems } from './ini';
import { yamlDocuments, yamlKeys } from './yaml';

describe('YAML documents', () => {
  it.each([
    ['one document is the whole text', 'a: 1\n---\nb: 2', 1, ['a: 1\n---\nb: 2']],
    ['a leading marker is dropped', '---\na: 1\n---\nb: 2\n', 2, ['a: 1', 'b: 2']],
    ['a final marker leaves no empty piece', '---\na: 1\n---\nb: 2\n---\n', 3, ['a: 1', 'b: 2']],
    ['white space after a marker', 'a: 1\n---   \n\nb: 2', 2, ['a: 1', 'b: 2']],
    ['carriage returns', 'a: 1\r\n---\r\nb: 2\r\n', 2, ['a: 1', 'b: 2']],
    ['a marker inside a line does not split', 'a: 1\nb: ---\n---\nc: 3', 2, ['a: 1\nb: ---', 'c: 3']],
    ['a header comment opens the first document', '# licence\n\n---\na: 1\n---\nb: 2\n', 2, ['# licence\na: 1', 'b: 2']],
    ['a directive opens the first document', '%YAML 1.1\n---\na: 1\n---\nb: 2', 2, ['%YAML 1.1\na: 1', 'b: 2']],
    ['a first document that is not all comments stays one', '# c\na: 1\n---\nb: 2\n---\nc: 3', 2, ['# c\na: 1', 'b: 2', 'c: 3']],
  ])('%s', (_, raw, documents, pieces) => expect(yamlDocuments(raw, documents)).toEqual(pieces));

  it('keys are the lines that start with a letter or "_" and hold a colon, repeats kept', () => {
    expect(yamlKeys('a: 1\n  nested: 2\n_b : x\n- item: 3\nc: 4\na: 5\nplain\n9: x')).toEqual(['a', '_b', 'c', 'a']);
  });
});

const cue = (name: string): FountainElement => ({ type: 'Character', content: { name } });
const scene = (text: string): FountainElement => ({ type: 'SceneHeading', content: { text, scene_number: null } });

describe('screenplay context', () => {
  it('lists the scenes, then the characters by first cue with their counts', () => {
    const items = fountainItems([scene('INT. GATE - NIGHT'), cue('GUARD'), scene('EXT. ROAD'), cue('DRIVER'), cue('GUARD'), { type: 'PageBreak' }]);
    expect(items).toEqual([
      { id: 'scene-0', label: 'INT. GATE - NIGHT' },
      { id: 'scene-1', label: 'EXT. ROAD' },
      { id: '_characters_header', label: 'Characters', level: 0 },
      { id: 'char-GUARD', label: 'GUARD', badge: '2', level: 1 },
      { id: 'char-DRIVER', label: 'DRIVER', badge: '1', level: 1 },
    ]);
  });

  it.each([
    ['BARISTA', 'BARISTA', 'BARISTA'],
    ["BARISTA (CONT'D)", 'BARISTA', "BARISTA (CONT'D)"],
    ['HANS (on the radio)', 'HANS', 'HANS (on the radio)'],
    ['STEEL ^', 'STEEL', 'STEEL'],
    ['STEEL (O.S.) ^', 'STEEL', 'STEEL (O.S.)'],
    ['BRICK^', 'BRICK', 'BRICK'],
    ['BRICK ^ (V.O.)', 'BRICK', 'BRICK ^ (V.O.)'],
    ['McCLANE (V.O.) (CONT\'D)', 'McCLANE', "McCLANE (V.O.) (CONT'D)"],
    ['R2-D2', 'R2-D2', 'R2-D2'],
    ['MAN #2 ', 'MAN #2', 'MAN #2'],
    ['(V.O.)', '(V.O.)', '(V.O.)'],
  ])('the cue %j names %j and is printed %j', (cue, name, printed) => {
    expect(castName(cue)).toBe(name);
    expect(cueText(cue)).toBe(printed);
  });

  it('counts a character once whatever the extensions and marks of its cues', () => {
    const items = fountainItems([cue('BARISTA'), cue("BARISTA (CONT'D)"), cue('STEEL ^'), cue('BARISTA (V.O.)'), cue('STEEL (O.S.)')]);
    expect(items).toEqual([
      { id: '_characters_header', label: 'Characters', level: 0 },
      { id: 'char-BARISTA', label: 'BARISTA', badge: '3', level: 1 },
      { id: 'char-STEEL', label: 'STEEL', badge: '2', level: 1 },
    ]);
  });

  it('has no characters heading without cues', () => {
    expect(fountainItems([scene('INT. ROOM')])).toEqual([{ id: 'scene-0', label: 'INT. ROOM' }]);
  });

  it('a title key in lower case is one of the other lines', () => {
    expect(otherTitleLines({ title: 'Gate', Author: 'Ann', Draft: '2' })).toEqual([['title', 'Gate'], ['Draft', '2']]);
  });
});

describe('INI context', () => {
  it('lists the global entries, then each section with its entry count', () => {
    const entry = { key: 'k', value: 'v', comment: null };
    expect(iniItems([entry], [{ name: 'a', entries: [entry, entry] }, { name: 'a', entries: [] }])).toEqual([
      { id: '_global', label: 'Global', badge: '1' },
      { id: 'a', label: '[a]', badge: '2' },
      { id: 'a', label: '[a]', badge: '0' },
    ]);
    expect(iniItems([], [])).toEqual([]);
  });
});
