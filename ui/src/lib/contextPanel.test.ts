import { describe, expect, it } from 'vitest';
import { draggedFooterHeight, filteredItems, footerHeight, itemIndent, listChunks, listWindow, metaAuthor, metaLink, rowsOfChunk, scrollToRow, showsFilter, uniqueItemKeys } from './contextPanel';

const items = (labels: string[]) => labels.map((label, i) => ({ id: `i${i}`, label }));

describe('the context list', () => {
  const nine = items(['Intro', 'INTRODUCTION', 'Setup', 'Usage', 'API', 'intro to API', 'FAQ', 'Notes', 'End']);

  it('items that repeat an id (two sections of one name) still get keys of their own', () => {
    const keys = uniqueItemKeys([{ id: 'a', label: '[a]' }, { id: 'b', label: '[b]' }, { id: 'a', label: '[a]' }, { id: 'a', label: '[a]' }]);
    expect(keys[0]).toBe('a');
    expect(new Set(keys).size).toBe(4);
  });

  it('8 items have no filter box and ignore a filter text; 9 show it', () => {
    expect(showsFilter(nine.slice(0, 8))).toBe(false);
    expect(filteredItems(nine.slice(0, 8), 'intro')).toHaveLength(8);
    expect(showsFilter(nine)).toBe(true);
  });

  it('"intro" keeps labels holding it in any case', () => {
    expect(filteredItems(nine, 'intro').map((i) => i.label)).toEqual(['Intro', 'INTRODUCTION', 'intro to API']);
    expect(filteredItems(nine, 'InTrO')).toHaveLength(3);
  });

  it('level 2 is indented 36 px', () => {
    expect(itemIndent(2)).toBe(36);
    expect(itemIndent(undefined)).toBe(8);
  });
});

describe('the footer', () => {
  it('shows the stored height, at least 200, 260 when none is stored', () => {
    expect(footerHeight(null, 300)).toBe(300);
    expect(footerHeight(null, 150)).toBe(200);
    expect(footerHeight(null, undefined)).toBe(260);
    expect(footerHeight(130, 300)).toBe(130);
  });

  it.each([
    [200, -2, false, null], // 2 px does nothing
    [200, 3, false, null],
    [200, -100, false, 300], // 100 px up from 200
    [200, 70, false, 130], // down to 130 while dragging
    [200, 2, true, 198], // once started, every move counts
    [200, -400, false, 350],
    [200, 400, false, 120],
    [200, -10.6, false, 211], // a whole number of pixels
  ])('from %d moved %d (started %s) gives %s', (start, dy, started, height) =>
    expect(draggedFooterHeight(start, dy, started)).toBe(height));
});

describe('the card back', () => {
  it.each([
    ['https://example.com/posts/1', { href: 'https://example.com/posts/1', host: 'example.com' }],
    ['http://example.org', { href: 'http://example.org', host: 'example.org' }],
    ['ftp://example.org/x', null],
    ['Ann', null],
    ['javascript:alert(1)', null],
  ])('%s', (value, link) => expect(metaLink(value)).toEqual(link));

  it('takes the author from "Author", else "author"', () => {
    expect(metaAuthor(new Map([['author', 'b'], ['Author', 'A']]))).toBe('A');
    expect(metaAuthor(new Map([['author', 'b']]))).toBe('b');
    expect(metaAuthor(undefined)).toBe('');
  });
});

describe('a long context list', () => {
  it.each([
    ['a short list is drawn whole', 199, 5000, 400, 24, { first: 0, last: 199 }],
    ['at the top: the viewport and the overscan below', 16000, 0, 400, 24, { first: 0, last: 37 }],
    ['in the middle: the overscan on both sides', 16000, 24000, 400, 24, { first: 980, last: 1037 }],
    ['at the end it stops at the last row', 16000, 16000 * 24 - 400, 400, 24, { first: 15963, last: 16000 }],
    ['scrolled past the end (a shorter filter result)', 300, 100000, 400, 24, { first: 300, last: 300 }],
  ])('%s', (_, count, scrollTop, viewHeight, rowHeight, expected) => {
    expect(listWindow(count, scrollTop, viewHeight, rowHeight)).toEqual(expected);
  });

  it.each([
    ['no rows, no chunk', 0, [], []],
    ['a short list is one chunk, drawn whole', 199, [199 * 24], [[0, 199]]],
    ['a long one is cut in runs of 32 rows, the last one shorter', 200, [768, 768, 768, 768, 768, 768, 192], [[0, 32], [32, 64], [64, 96], [96, 128], [128, 160], [160, 192], [192, 200]]],
  ])('%s', (_, count, estimate, rows) => {
    const chunks = listChunks(count, 24);
    expect([...chunks.estimate]).toEqual(estimate);
    expect(Array.from(chunks.estimate, (_, i) => rowsOfChunk(chunks, i))).toEqual(rows);
  });

  it('brings a row into view from above or below, and leaves one in view alone', () => {
    expect(scrollToRow(10, 24, 1000, 400)).toBe(240);
    expect(scrollToRow(100, 24, 0, 400)).toBe(100 * 24 + 24 - 400);
    expect(scrollToRow(5, 24, 0, 400)).toBeNull();
  });
});
