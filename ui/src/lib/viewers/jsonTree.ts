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
// Member order: as in the text, except that member names that are whole numbers (array indexes
// to the page's engine) come first, in numeric order, as the page's own JSON reader orders them.

export const SCALAR = 0;
export const OBJECT = 1;
export const ARRAY = 2;
export const CLOSE = 3;
const KIND = 3;
const KEYED = 4; // a member of an object
const EMPTY = 8; // a container with no children: "{}" or "[]"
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
  | { kind: 'container'; line: number; depth: number; key: string | null; array: boolean; size: number }
  | { kind: 'scalar'; line: number; depth: number; key: string | null; value: JsonScalar };

const SPACE = 32;
const QUOTE = 34;
const BACKSLASH = 92;
const COMMA = 44;

/** The index after the string that opens at `from` (a double quote), or −1. */
function stringEnd(text: string, from: number, to: number): number {
  for (let i = from + 1; i < to; i++) {
    const c = text.charCodeAt(i);
    if (c === BACKSLASH) i++;
    else if (c === QUOTE) return i + 1;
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
  return JSON.parse(index.text.slice(from, stringEnd(index.text, from, index.start[line + 1]))) as string;
}

/**
 * The index of text in the pretty form, or null when the text is not in it (a line that is no
 * node, a depth that does not follow, text after the root).
 */
export function indexJson(text: string): JsonIndex | null {
  let lines = 1;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) lines++;
  const index: JsonIndex = {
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
  const { start, depth, flags, end, size, parent, ordinal } = index;
  const stack = new Int32Array(MAX_DEPTH + 1);
  const reorder = new Uint8Array(MAX_DEPTH + 1);
  let top = -1; // the open containers
  let rootDone = false;
  let from = 0;
  for (let line = 0; line < lines; line++) {
    const newline = text.indexOf('\n', from);
    const to = newline < 0 ? text.length : newline;
    start[line] = from;
    let at = from;
    while (at < to && text.charCodeAt(at) === SPACE) at++;
    const indent = at - from;
    if (indent % 2 !== 0 || at === to || rootDone) return null;
    const level = indent / 2;
    const c = text.charCodeAt(at);
    const closer = (c === 125 || c === 93) && (at + 1 === to || (at + 2 === to && text.charCodeAt(at + 1) === COMMA));
    if (closer) {
      if (top < 0 || level !== depth[stack[top]]) return null;
      const opener = stack[top];
      if ((c === 125) !== ((flags[opener] & KIND) === OBJECT)) return null;
      if (size[opener] === 0) return null; // an empty container is written on its key's line
      depth[line] = level;
      flags[line] = CLOSE;
      end[opener] = line;
      end[line] = line;
      parent[line] = opener;
      if (reorder[top]) index.order.set(opener, memberOrder(index, opener));
      top--;
      if (top < 0) rootDone = true;
    } else {
      if (level !== top + 1 || level > MAX_DEPTH) return null;
      let value = at;
      let flag = 0;
      if (top >= 0) {
        const holder = stack[top];
        parent[line] = holder;
        ordinal[line] = size[holder]++;
        if ((flags[holder] & KIND) === OBJECT) {
          if (c !== QUOTE) return null;
          const keyEnd = stringEnd(text, at, to);
          if (keyEnd < 0 || text.charCodeAt(keyEnd) !== 58 /* : */ || text.charCodeAt(keyEnd + 1) !== SPACE) return null;
          const digit = text.charCodeAt(at + 1);
          if (digit >= 48 && digit <= 57 && isIndexName(text.slice(at + 1, keyEnd - 1))) reorder[top] = 1;
          value = keyEnd + 2;
          flag = KEYED;
        }
      } else {
        parent[line] = -1;
        if (line !== 0) return null;
      }
      let valueEnd = to;
      if (valueEnd > value && text.charCodeAt(valueEnd - 1) === COMMA) valueEnd--;
      if (valueEnd <= value) return null;
      const first = text.charCodeAt(value);
      const short = valueEnd - value;
      depth[line] = level;
      end[line] = line;
      if (short <= 2 && (first === 123 || first === 91)) {
        const array = first === 91;
        if (short === 2 && text.charCodeAt(value + 1) !== (array ? 93 : 125)) return null;
        flags[line] = flag | (array ? ARRAY : OBJECT) | (short === 2 ? EMPTY : 0);
        if (short === 1) {
          if (top + 1 > MAX_DEPTH) return null;
          stack[++top] = line;
          reorder[top] = 0;
        } else if (top < 0) rootDone = true;
      } else {
        if (!isScalarToken(text, value, valueEnd)) return null;
        flags[line] = flag | SCALAR;
        if (top < 0) rootDone = true;
      }
    }
    from = to + 1;
  }
  start[lines] = text.length + 1;
  return top < 0 && rootDone ? index : null;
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

/**
 * The tree of a document: its text as it came, or, when that is not in the pretty form, the text
 * the page's own JSON reader and writer make of it; null when it is not JSON at all.
 */
export function readJsonTree(text: string): JsonIndex | null {
  const index = indexJson(text);
  if (index) return index;
  try {
    return indexJson(JSON.stringify(JSON.parse(text), null, 2));
  } catch {
    return null;
  }
}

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

/** The rows of the node on `line` and, when it is open, of everything shown inside it. */
export function subtreeRows(index: JsonIndex, open: Uint8Array, line: number): Int32Array {
  let rows = new Int32Array(64);
  let count = 0;
  const push = (row: number) => {
    if (count === rows.length) {
      const grown = new Int32Array(rows.length * 2);
      grown.set(rows);
      rows = grown;
    }
    rows[count++] = row;
  };
  // Depth-first without recursion: the containers being walked, each with its next child.
  const walking: { line: number; children: Int32Array | null; next: number }[] = [];
  const enter = (node: number) => {
    push(node);
    if (!isContainer(index, node) || !open[node]) return;
    if (index.flags[node] & EMPTY) push(~node);
    else walking.push({ line: node, children: index.order.get(node) ?? null, next: node + 1 });
  };
  enter(line);
  while (walking.length > 0) {
    const frame = walking[walking.length - 1];
    let child = -1;
    if (frame.children) {
      if (frame.next - frame.line - 1 < frame.children.length) child = frame.children[frame.next++ - frame.line - 1];
    } else if (frame.next < index.end[frame.line]) {
      child = frame.next;
      frame.next = index.end[child] + 1;
    }
    if (child < 0) {
      walking.pop();
      push(~frame.line);
    } else enter(child);
  }
  return rows.slice(0, count);
}

/** Every row on display. */
export function treeRows(index: JsonIndex, open: Uint8Array): Int32Array {
  return subtreeRows(index, open, 0);
}

/**
 * Opens or closes the container of row `at` (its summary line) and answers the rows that follow
 * from it: the rows before it stay as they were.
 */
export function toggleRow(index: JsonIndex, open: Uint8Array, rows: Int32Array, at: number): Int32Array {
  const line = rows[at];
  if (line < 0 || !isContainer(index, line)) return rows;
  if (open[line]) {
    const close = rows.indexOf(~line, at);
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
  if (kind === OBJECT || kind === ARRAY) return { kind: 'container', line: row, depth, key, array: kind === ARRAY, size: index.size[row] };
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
  if (kind === ARRAY) return `[${index.size[line]}]`;
  if (kind === OBJECT) return `{${index.size[line]}}`;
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

/** Characters of a row's line, the measure of how far it may wrap. */
export function rowLength(index: JsonIndex, row: number): number {
  const line = row < 0 ? ~row : row;
  return row < 0 ? 1 : index.start[line + 1] - 1 - index.start[line] - 2 * index.depth[line];
}
