// The JSON viewer's tree, read from the document's text without building its values. The text
// comes pretty-printed (two spaces a level, one member or element a line, a nested container
// opening on its key's line), so every line is one node or one closing bracket: the tree is an
// index of the lines (depth, kind, where a container closes, how many children it has) and the
// rows on display are line numbers. A line's key and value are read only when its row is drawn.
//
// Rows: a row is a line number, or ~line for the closing bracket of the container on that line
// (an empty container has no line of its own for it). An open container shows its children and
// its closing bracket; a closed one its summary line alone.
//
// The start of a text (the lines that have come of a long document) is read the same way, its
// containers still open at the end marked partial: their children so far are shown, their count
// and closing bracket are not known yet.
//
// Member order: as in the text, except that member names that are whole numbers (array indexes
// to the page's engine) come first, in numeric order, as the page's own JSON reader orders them.

export const SCALAR = 0;
export const OBJECT = 1;
export const ARRAY = 2;
export const CLOSE = 3;
const KIND = 3;
const KEYED = 4; // a member of an object
const EMPTY = 8; // a container with no children: "{}" or "[]"
const PARTIAL = 16; // a container not closed in the start of a text
const MAX_DEPTH = 255; // the depth a line can hold; the documents the program opens go to 128

export interface JsonIndex {
  text: string;
  lines: number;
  /** Where each line starts; a last entry one past the text's end ends the last line. */
  start: Uint32Array;
  depth: Uint8Array;
  flags: Uint8Array;
  /** For a container with children, its closing line; for any other line, the line itself. */
  end: Int32Array;
  /** Members or elements of a container. */
  size: Uint32Array;
  parent: Int32Array;
  /** A line's place among its parent's children, in the text. */
  ordinal: Uint32Array;
  /** Children of the objects whose whole-number member names come first, in that order. */
  order: Map<number, Int32Array>;
}

export type JsonScalar = null | boolean | number | string;

export type JsonRow =
  | { kind: 'close'; line: number; depth: number; bracket: '}' | ']' }
  | { kind: 'container'; line: number; depth: number; key: string | null; array: boolean; size: number | null }
  | { kind: 'scalar'; line: number; depth: number; key: string | null; value: JsonScalar };

const SPACE = 32;
const QUOTE = 34;
const BACKSLASH = 92;
const COMMA = 44;

/** The index after the string that opens at `from` (a double quote) and ends before `to`, or −1. */
function stringEnd(text: string, from: number, to: number): number {
  for (let quote = text.indexOf('"', from + 1); quote >= 0 && quote < to; quote = text.indexOf('"', quote + 1)) {
    // A quote after an odd number of backslashes is escaped.
    let slashes = 0;
    while (text.charCodeAt(quote - 1 - slashes) === BACKSLASH) slashes++;
    if (slashes % 2 === 0) return quote + 1;
  }
  return -1;
}

/** Whether text[from, to) can be one scalar: a whole string, a literal, or what starts a number. */
function isScalarToken(text: string, from: number, to: number): boolean {
  const c = text.charCodeAt(from);
  if (c === QUOTE) return stringEnd(text, from, to) === to;
  if (c === 45 /* - */ || (c >= 48 && c <= 57)) return true;
  const word = text.slice(from, to);
  return word === 'true' || word === 'false' || word === 'null';
}

/** A canonical array index, which the page's engine puts first among an object's members. */
function isIndexName(name: string): boolean {
  return /^(?:0|[1-9][0-9]{0,9})$/.test(name) && Number(name) < 4294967295;
}

/** Where a line's value starts: after its indentation and, for a member, its key and ": ". */
function valueStart(index: JsonIndex, line: number): number {
  const from = index.start[line] + 2 * index.depth[line];
  if (!(index.flags[line] & KEYED)) return from;
  return stringEnd(index.text, from, index.start[line + 1]) + 2;
}

function keyText(index: JsonIndex, line: number): string {
  const from = index.start[line] + 2 * index.depth[line];
  const quoted = index.text.slice(from, stringEnd(index.text, from, index.start[line + 1]));
  // Most names have no escape: they are what stands between the quotes.
  return quoted.includes('\\') ? (JSON.parse(quoted) as string) : quoted.slice(1, -1);
}

/**
 * Reads the lines of a text in the pretty form into its index, as many at a time as the caller
 * lets it, so that a long text need not hold the page up: `read` goes on where it stopped.
 */
class Indexer {
  private readonly text: string;
  private readonly index: JsonIndex;
  private readonly stack = new Int32Array(MAX_DEPTH + 1);
  private readonly reorder = new Uint8Array(MAX_DEPTH + 1);
  private top = -1; // the open containers
  private rootDone = false;
  private from = 0;
  private line = 0;
  private failed = false;

  constructor(text: string) {
    this.text = text;
    let lines = 1;
    for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) lines++;
    this.index = {
      text,
      lines,
      start: new Uint32Array(lines + 1),
      depth: new Uint8Array(lines),
      flags: new Uint8Array(lines),
      end: new Int32Array(lines),
      size: new Uint32Array(lines),
      parent: new Int32Array(lines),
      ordinal: new Uint32Array(lines),
      order: new Map(),
    };
  }

  /** Reads lines until the clock passes `deadline`; true once every line is read (or one failed). */
  read(deadline = Infinity): boolean {
    const { lines } = this.index;
    while (!this.failed && this.line < lines) {
      const stop = Math.min(lines, this.line + 4096);
      for (; this.line < stop; this.line++) {
        if (!this.readLine(this.line)) {
          this.failed = true;
          return true;
        }
      }
      if (performance.now() > deadline) return this.line >= lines;
    }
    return true;
  }

  /**
   * The index of the text as the start of a longer one: its containers still open end after its
   * last line. Null when the text is not the start of one in the pretty form, or when an open
   * object's members may yet be ordered otherwise (whole-number names).
   */
  partialResult(): JsonIndex | null {
    if (this.top < 0) return this.result();
    if (this.failed) return null;
    const { index } = this;
    for (let level = 0; level <= this.top; level++) {
      if (this.reorder[level]) return null;
      const opener = this.stack[level];
      index.flags[opener] |= PARTIAL;
      index.end[opener] = index.lines;
    }
    index.start[index.lines] = this.text.length + 1;
    return index;
  }

  /** The index, or null when the text is not in the pretty form. */
  result(): JsonIndex | null {
    if (this.failed || this.top >= 0 || !this.rootDone) return null;
    this.index.start[this.index.lines] = this.text.length + 1;
    return this.index;
  }

  private readLine(line: number): boolean {
    const { text, index, stack, reorder } = this;
    const { start, depth, flags, end, size, parent, ordinal } = index;
    const from = this.from;
    const newline = text.indexOf('\n', from);
    const to = newline < 0 ? text.length : newline;
    this.from = to + 1;
    start[line] = from;
    let at = from;
    while (at < to && text.charCodeAt(at) === SPACE) at++;
    const indent = at - from;
    if (indent % 2 !== 0 || at === to || this.rootDone) return false;
    const level = indent / 2;
    const c = text.charCodeAt(at);
    const closer = (c === 125 || c === 93) && (at + 1 === to || (at + 2 === to && text.charCodeAt(at + 1) === COMMA));
    if (closer) {
      if (this.top < 0 || level !== depth[stack[this.top]]) return false;
      const opener = stack[this.top];
      if ((c === 125) !== ((flags[opener] & KIND) === OBJECT)) return false;
      if (size[opener] === 0) return false; // an empty container is written on its key's line
      depth[line] = level;
      flags[line] = CLOSE;
      end[opener] = line;
      end[line] = line;
      parent[line] = opener;
      if (reorder[this.top]) index.order.set(opener, memberOrder(index, opener));
      this.top--;
      if (this.top < 0) this.rootDone = true;
      return true;
    }
    if (level !== this.top + 1 || level > MAX_DEPTH) return false;
    let value = at;
    let flag = 0;
    if (this.top >= 0) {
      const holder = stack[this.top];
      parent[line] = holder;
      ordinal[line] = size[holder]++;
      if ((flags[holder] & KIND) === OBJECT) {
        if (c !== QUOTE) return false;
        const keyEnd = stringEnd(text, at, to);
        if (keyEnd < 0 || text.charCodeAt(keyEnd) !== 58 /* : */ || text.charCodeAt(keyEnd + 1) !== SPACE) return false;
        const digit = text.charCodeAt(at + 1);
        if (digit >= 48 && digit <= 57 && isIndexName(text.slice(at + 1, keyEnd - 1))) reorder[this.top] = 1;
        value = keyEnd + 2;
        flag = KEYED;
      }
    } else {
      parent[line] = -1;
      if (line !== 0) return false;
    }
    let valueEnd = to;
    if (valueEnd > value && text.charCodeAt(valueEnd - 1) === COMMA) valueEnd--;
    if (valueEnd <= value) return false;
    const first = text.charCodeAt(value);
    const short = valueEnd - value;
    depth[line] = level;
    end[line] = line;
    if (short <= 2 && (first === 123 || first === 91)) {
      const array = first === 91;
      if (short === 2 && text.charCodeAt(value + 1) !== (array ? 93 : 125)) return false;
      flags[line] = flag | (array ? ARRAY : OBJECT) | (short === 2 ? EMPTY : 0);
      if (short === 1) {
        if (this.top + 1 > MAX_DEPTH) return false;
        stack[++this.top] = line;
        reorder[this.top] = 0;
      } else if (this.top < 0) this.rootDone = true;
      return true;
    }
    if (!isScalarToken(text, value, valueEnd)) return false;
    flags[line] = flag | SCALAR;
    if (this.top < 0) this.rootDone = true;
    return true;
  }
}

/**
 * The index of text in the pretty form, or null when the text is not in it (a line that is no
 * node, a depth that does not follow, text after the root).
 */
export function indexJson(text: string): JsonIndex | null {
  const indexer = new Indexer(text);
  indexer.read();
  return indexer.result();
}

/** An object's children with the whole-number names first, in numeric order, then the rest as written. */
function memberOrder(index: JsonIndex, object: number): Int32Array {
  const numbered: [number, number][] = [];
  const named: number[] = [];
  for (let child = object + 1; child < index.end[object]; child = index.end[child] + 1) {
    const name = keyText(index, child);
    if (isIndexName(name)) numbered.push([Number(name), child]);
    else named.push(child);
  }
  numbered.sort((a, b) => a[0] - b[0]);
  return Int32Array.from([...numbered.map(([, child]) => child), ...named]);
}

/** The tree that the page's own JSON reader and writer make of a text; null when it is not JSON at all. */
function rewrittenTree(text: string): JsonIndex | null {
  try {
    return indexJson(JSON.stringify(JSON.parse(text), null, 2));
  } catch {
    return null;
  }
}

/**
 * The tree of a document: its text as it came, or, when that is not in the pretty form, the text
 * the page's own JSON reader and writer make of it; null when it is not JSON at all.
 */
export function readJsonTree(text: string): JsonIndex | null {
  return indexJson(text) ?? rewrittenTree(text);
}

export interface Sliced<T> {
  /** Settles with the result; never, once cancelled. */
  result: Promise<T>;
  cancel: () => void;
}

/**
 * Runs `read` (which works until the deadline it is given and answers whether it is done) a
 * slice of `sliceMs` at a time between the page's other tasks, then settles with `result()`.
 */
export function inSlices<T>(read: (deadline: number) => boolean, result: () => T, sliceMs: number): Sliced<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let cancelled = false;
  const promise = new Promise<T>((resolve) => {
    const slice = () => {
      if (cancelled) return;
      if (!read(performance.now() + sliceMs)) timer = setTimeout(slice, 0);
      else resolve(result());
    };
    slice();
  });
  return {
    result: promise,
    cancel: () => {
      cancelled = true;
      clearTimeout(timer);
    },
  };
}

/** readJsonTree a slice at a time, so that a long text does not hold the page up. */
export function readJsonTreeInSlices(text: string, sliceMs = 12): Sliced<JsonIndex | null> {
  const indexer = new Indexer(text);
  return inSlices((deadline) => indexer.read(deadline), () => indexer.result() ?? rewrittenTree(text), sliceMs);
}

/** The start of a text, read as readJsonTreeInSlices reads a whole one; null when it is not the start of one in the pretty form. */
export function readJsonPrefixInSlices(text: string, sliceMs = 12): Sliced<JsonIndex | null> {
  const indexer = new Indexer(text);
  return inSlices((deadline) => indexer.read(deadline), () => indexer.partialResult(), sliceMs);
}

/** Whether the index holds containers not closed yet: it is the start of a longer text. */
export const isPartial = (index: JsonIndex): boolean => (index.flags[0] & PARTIAL) !== 0;

export const isContainer = (index: JsonIndex, line: number): boolean => {
  const kind = index.flags[line] & KIND;
  return kind === OBJECT || kind === ARRAY;
};

/** Calls `visit` with each child of a container, in the order shown. */
function eachChild(index: JsonIndex, line: number, visit: (child: number) => void): void {
  const order = index.order.get(line);
  if (order) {
    for (const child of order) visit(child);
    return;
  }
  if (index.flags[line] & EMPTY) return;
  for (let child = line + 1; child < index.end[line]; child = index.end[child] + 1) visit(child);
}

/** The open state of every container: open when expand-all is on or its depth is below 2. */
export function openState(index: JsonIndex, expandAll: boolean): Uint8Array {
  const open = new Uint8Array(index.lines);
  for (let line = 0; line < index.lines; line++) {
    if (isContainer(index, line) && (expandAll || index.depth[line] < 2)) open[line] = 1;
  }
  return open;
}

/**
 * The open state of a whole text whose start (`partial`, with its open state) was shown first:
 * the lines they share keep what the reader made of them, the rest start as `openState` says.
 */
export function carriedOpenState(partial: JsonIndex, shown: Uint8Array, whole: JsonIndex, expandAll: boolean): Uint8Array {
  const open = openState(whole, expandAll);
  const shared = Math.min(partial.lines, whole.lines);
  for (let line = 0; line < shared; line++) {
    if (isContainer(whole, line) && isContainer(partial, line)) open[line] = shown[line];
  }
  return open;
}

/** Walks the rows of a node and, when it is open, of everything shown inside it, without recursion. */
class RowWalker {
  private readonly index: JsonIndex;
  private readonly open: Uint8Array;
  private rows = new Int32Array(64);
  private count = 0;
  // The containers being walked, each with its next child (a line, or a place in its order).
  private readonly walking: { line: number; children: Int32Array | null; next: number }[] = [];

  constructor(index: JsonIndex, open: Uint8Array, line: number) {
    this.index = index;
    this.open = open;
    this.enter(line);
  }

  /** Walks until the clock passes `deadline`; true once every row is out. */
  walk(deadline = Infinity): boolean {
    const { index, walking } = this;
    let steps = 0;
    while (walking.length > 0) {
      if (++steps % 8192 === 0 && performance.now() > deadline) return false;
      const frame = walking[walking.length - 1];
      let child = -1;
      if (frame.children) {
        if (frame.next < frame.children.length) child = frame.children[frame.next++];
      } else if (frame.next < index.end[frame.line]) {
        child = frame.next;
        frame.next = index.end[child] + 1;
      }
      if (child < 0) {
        walking.pop();
        if (!(index.flags[frame.line] & PARTIAL)) this.push(~frame.line);
      } else this.enter(child);
    }
    return true;
  }

  result(): Int32Array {
    return this.rows.slice(0, this.count);
  }

  private push(row: number): void {
    if (this.count === this.rows.length) {
      const grown = new Int32Array(this.rows.length * 2);
      grown.set(this.rows);
      this.rows = grown;
    }
    this.rows[this.count++] = row;
  }

  private enter(node: number): void {
    const { index } = this;
    this.push(node);
    if (!isContainer(index, node) || !this.open[node]) return;
    if (index.flags[node] & EMPTY) this.push(~node);
    else {
      const children = index.order.get(node) ?? null;
      this.walking.push({ line: node, children, next: children ? 0 : node + 1 });
    }
  }
}

/** The rows of the node on `line` and, when it is open, of everything shown inside it. */
export function subtreeRows(index: JsonIndex, open: Uint8Array, line: number): Int32Array {
  const walker = new RowWalker(index, open, line);
  walker.walk();
  return walker.result();
}

/** Every row on display. */
export function treeRows(index: JsonIndex, open: Uint8Array): Int32Array {
  return subtreeRows(index, open, 0);
}

/** treeRows a slice at a time. */
export function treeRowsInSlices(index: JsonIndex, open: Uint8Array, sliceMs = 12): Sliced<Int32Array> {
  const walker = new RowWalker(index, open, 0);
  return inSlices((deadline) => walker.walk(deadline), () => walker.result(), sliceMs);
}

/**
 * Opens or closes the container of row `at` (its summary line) and answers the rows that follow
 * from it: the rows before it stay as they were.
 */
export function toggleRow(index: JsonIndex, open: Uint8Array, rows: Int32Array, at: number): Int32Array {
  const line = rows[at];
  if (line < 0 || !isContainer(index, line)) return rows;
  if (open[line]) {
    // A partial container has no closing row: everything after it is inside it.
    const closing = rows.indexOf(~line, at);
    const close = closing < 0 ? rows.length - 1 : closing;
    open[line] = 0;
    const next = new Int32Array(rows.length - (close - at));
    next.set(rows.subarray(0, at + 1));
    next.set(rows.subarray(close + 1), at + 1);
    return next;
  }
  open[line] = 1;
  const inside = subtreeRows(index, open, line);
  const next = new Int32Array(rows.length - 1 + inside.length);
  next.set(rows.subarray(0, at));
  next.set(inside, at);
  next.set(rows.subarray(at + 1), at + inside.length);
  return next;
}

/** The row of the node on `line`, or else the row of its nearest shown ancestor. */
export function rowOfLine(index: JsonIndex, rows: Int32Array, line: number): number {
  for (let node = line; node >= 0; node = index.parent[node]) {
    const at = rows.indexOf(node);
    if (at >= 0) return at;
  }
  return 0;
}

function keyOf(index: JsonIndex, line: number): string | null {
  if (index.flags[line] & KEYED) return keyText(index, line);
  return index.parent[line] >= 0 ? String(index.ordinal[line]) : null;
}

/** What a row shows. */
export function readRow(index: JsonIndex, row: number): JsonRow {
  if (row < 0) {
    const line = ~row;
    return { kind: 'close', line, depth: index.depth[line], bracket: (index.flags[line] & KIND) === OBJECT ? '}' : ']' };
  }
  const kind = index.flags[row] & KIND;
  const depth = index.depth[row];
  const key = keyOf(index, row);
  if (kind === OBJECT || kind === ARRAY) {
    const size = index.flags[row] & PARTIAL ? null : index.size[row];
    return { kind: 'container', line: row, depth, key, array: kind === ARRAY, size };
  }
  const text = scalarText(index, row);
  let value: JsonScalar;
  try {
    value = JSON.parse(text) as JsonScalar;
  } catch {
    value = text; // a number the page cannot read stays as written
  }
  return { kind: 'scalar', line: row, depth, key, value };
}

function scalarText(index: JsonIndex, line: number): string {
  let to = index.start[line + 1] - 1;
  if (index.text.charCodeAt(to - 1) === COMMA) to--;
  return index.text.slice(valueStart(index, line), to);
}

/** The count a container's summary shows; the word stays plural for one, as it always has. */
export function countLabel(array: boolean, size: number): string {
  return `${size} ${array ? 'items' : 'keys'}`;
}

/** The badge of a root key: its kind, or its count of children. */
function badgeOf(index: JsonIndex, line: number): string {
  const kind = index.flags[line] & KIND;
  const size = index.flags[line] & PARTIAL ? '…' : String(index.size[line]);
  if (kind === ARRAY) return `[${size}]`;
  if (kind === OBJECT) return `{${size}}`;
  const first = index.text.charCodeAt(valueStart(index, line));
  if (first === QUOTE) return 'string';
  if (first === 110 /* n */) return 'null';
  if (first === 116 /* t */ || first === 102 /* f */) return 'boolean';
  return 'number';
}

/** The root's keys with their badges, in the order shown; a scalar root has none. */
export function rootKeys(index: JsonIndex): { key: string; badge: string }[] {
  const keys: { key: string; badge: string }[] = [];
  if (isContainer(index, 0)) eachChild(index, 0, (child) => keys.push({ key: keyOf(index, child) ?? '', badge: badgeOf(index, child) }));
  return keys;
}

/** Calls `step` for 0 to `count` − 1 a slice of `sliceMs` at a time, then settles with `result()`. */
export function loopInSlices<T>(count: number, step: (i: number) => void, result: () => T, sliceMs = 12): Sliced<T> {
  let i = 0;
  const read = (deadline: number) => {
    for (let n = 0; i < count; n++) {
      if (n % 1024 === 1023 && performance.now() >= deadline) return false;
      step(i++);
    }
    return true;
  };
  return inSlices(read, result, sliceMs);
}

/** rootKeys a slice at a time, each key given as `make` shapes it: a root of a million members does not hold the page up. */
export function rootKeysInSlices<T>(index: JsonIndex, make: (key: string, badge: string) => T, sliceMs = 12): Sliced<T[]> {
  const keys: T[] = [];
  if (!isContainer(index, 0) || index.flags[0] & EMPTY) return inSlices(() => true, () => keys, sliceMs);
  const order = index.order.get(0);
  let at = 0; // the next of `order`
  let child = 1; // or the next child in the text's order
  const visit = (line: number) => keys.push(make(keyOf(index, line) ?? '', badgeOf(index, line)));
  const read = (deadline: number) => {
    for (let n = 0; ; n++) {
      if (order ? at >= order.length : child >= index.end[0]) return true;
      if (n % 1024 === 1023 && performance.now() >= deadline) return false;
      if (order) visit(order[at++]);
      else {
        visit(child);
        child = index.end[child] + 1;
      }
    }
  };
  return inSlices(read, () => keys, sliceMs);
}

/** Characters of a row's line, the measure of how far it may wrap. */
export function rowLength(index: JsonIndex, row: number): number {
  const line = row < 0 ? ~row : row;
  return row < 0 ? 1 : index.start[line + 1] - 1 - index.start[line] - 2 * index.depth[line];
}
