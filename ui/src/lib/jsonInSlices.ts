// Reads a long JSON text a slice of time at a time, so that a large answer (a table of a hundred
// thousand columns, an INI file of a million sections) does not hold the page up while it is
// read: the engine's own reader takes the whole text in one go. The text is read in one pass
// with a stack of its open containers (never recursion, whatever the depth), and the reader
// gives the page its turn every few milliseconds. The elements of an array are handed to the
// engine's reader a run at a time (a few kilobytes of small values, the sections of an INI file
// or the elements of a script), which reads them several times faster than a value at a time;
// an element too long for a run is read value by value. A text that is not JSON is refused as
// `JSON.parse` refuses it, with a SyntaxError.

/** Texts shorter than this are read by the engine at once: they take it less than a frame. */
export const SLICED_FROM = 256 * 1024;
/** How long one slice may read before the page has its turn. */
const SLICE_MS = 8;
/** How many values are read between two looks at the clock. */
const CHECK_EVERY = 512;
/** How much text of an array's elements the engine reads in one run. */
const RUN_CHARS = 16 * 1024;
/** An element nested deeper than this is read value by value, so deep nesting costs no rescans. */
const RUN_DEPTH = 32;

const NUMBER = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;

interface Open {
  value: unknown[] | Record<string, unknown>;
  /** The member name waiting for its value, in an object. */
  key: string | null;
}

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function fail(text: string, at: number): never {
  throw new SyntaxError(at >= text.length ? 'JSON ended too soon' : `unexpected ${JSON.stringify(text[at])} in JSON at position ${at}`);
}

function skipSpace(text: string, at: number): number {
  for (;;) {
    const c = text.charCodeAt(at);
    if (c !== 32 && c !== 10 && c !== 13 && c !== 9) return at;
    at++;
  }
}

/**
 * Reads the strings of `text`: each call gives the string starting at `at` (its quote) and the
 * place after its closing quote. The next backslash is looked for once, not at every string.
 */
function stringReader(text: string): (at: number) => [string, number] {
  let escape = -1;
  return (at) => {
    let close = text.indexOf('"', at + 1);
    if (close < 0) fail(text, text.length);
    if (escape !== Infinity && escape <= at) {
      escape = text.indexOf('\\', at + 1);
      if (escape < 0) escape = Infinity;
    }
    if (escape > close) {
      const value = text.slice(at + 1, close);
      for (let i = 0; i < value.length; i++) if (value.charCodeAt(i) < 0x20) fail(text, at + 1 + i);
      return [value, close + 1];
    }
    // A quote after an odd run of backslashes belongs to the string.
    for (;;) {
      let slashes = 0;
      while (text.charCodeAt(close - 1 - slashes) === 92) slashes++;
      if (slashes % 2 === 0) break;
      close = text.indexOf('"', close + 1);
      if (close < 0) fail(text, text.length);
    }
    return [JSON.parse(text.slice(at, close + 1)) as string, close + 1];
  };
}

/**
 * Where a run of whole elements of an array ends, the first of them starting at `at`: at the
 * comma or the closing bracket after the last element that ends within `RUN_CHARS` of `at`;
 * -1 when the first element alone is longer than that or nested deeper than `RUN_DEPTH` (or the text is not JSON: the run's own
 * reading, or the value-by-value one, then refuses it). Strings are skipped whole, so a bracket
 * or a comma in one counts for nothing.
 */
function runEnd(text: string, at: number): number {
  const limit = Math.min(text.length, at + RUN_CHARS);
  let depth = 0;
  let cut = -1;
  for (let i = at; i < limit; i++) {
    const c = text.charCodeAt(i);
    if (c === 34 /* " */) {
      let close = text.indexOf('"', i + 1);
      for (;;) {
        if (close < 0 || close >= limit) return cut;
        let slashes = 0;
        while (text.charCodeAt(close - 1 - slashes) === 92) slashes++;
        if (slashes % 2 === 0) break;
        close = text.indexOf('"', close + 1);
      }
      i = close;
    } else if (c === 123 /* { */ || c === 91 /* [ */) {
      if (++depth > RUN_DEPTH) return cut;
    } else if (c === 125 /* } */ || c === 93 /* ] */) {
      if (--depth < 0) return i;
    } else if (c === 44 /* , */ && depth === 0) cut = i;
  }
  return cut;
}

/**
 * An answer that is mostly one long text (a document's text, its HTML, its JSON written out):
 * its few values gain nothing from slices, and the engine reads one long string faster.
 */
const ONE_LONG_TEXT = /"format":"(?:Plaintext|Markdown|Json|Yaml|Code)"/;

/** The value of `text`: a short one, or one that is mostly a single text, at once; a long one a slice at a time. */
export function parseJsonInSlices(text: string): Promise<unknown> {
  const atOnce = text.length < SLICED_FROM || ONE_LONG_TEXT.test(text.slice(0, 256));
  return atOnce ? Promise.resolve().then(() => JSON.parse(text)) : readJsonInSlices(text);
}

/** The value of `text`, read a slice at a time; `turn` gives the page its turn between slices. */
export async function readJsonInSlices(text: string, turn: () => Promise<void> = nextTurn): Promise<unknown> {
  const stack: Open[] = [];
  let root: unknown = undefined;
  let at = skipSpace(text, 0);
  let sliceEnd = performance.now() + SLICE_MS;
  let count = 0;
  const readString = stringReader(text);

  // Puts a value where it belongs: into the open container, or as the whole.
  const place = (value: unknown) => {
    const top = stack[stack.length - 1];
    if (!top) root = value;
    else if (Array.isArray(top.value)) top.value.push(value);
    else {
      const key = top.key as string;
      // A member named __proto__ is data, as JSON.parse makes it, not the object's prototype.
      if (key === '__proto__') Object.defineProperty(top.value, key, { value, writable: true, enumerable: true, configurable: true });
      else (top.value as Record<string, unknown>)[key] = value;
      top.key = null;
    }
  };

  for (;;) {
    if (++count % CHECK_EVERY === 0 && performance.now() >= sliceEnd) {
      await turn();
      sliceEnd = performance.now() + SLICE_MS;
    }
    // A value is expected here (the whole, an element, or a member's value after its colon).
    at = skipSpace(text, at);
    const c = text.charCodeAt(at);
    let opened = false;
    const open = stack[stack.length - 1];
    const end = open && Array.isArray(open.value) ? runEnd(text, at) : -1;
    if (end > at) {
      // A run of elements, read by the engine; its last is followed by a comma or the bracket.
      const run = JSON.parse(`[${text.slice(at, end)}]`) as unknown[];
      const list = open.value as unknown[];
      for (let i = 0; i < run.length; i++) list.push(run[i]);
      count += CHECK_EVERY - 1 - (count % CHECK_EVERY);
      at = end;
    } else if (c === 123 /* { */ || c === 91 /* [ */) {
      const value = c === 123 ? {} : [];
      place(value);
      stack.push({ value, key: null });
      at = skipSpace(text, at + 1);
      opened = true;
    } else if (c === 34 /* " */) {
      const [value, end] = readString(at);
      place(value);
      at = end;
    } else if (text.startsWith('true', at)) {
      place(true);
      at += 4;
    } else if (text.startsWith('false', at)) {
      place(false);
      at += 5;
    } else if (text.startsWith('null', at)) {
      place(null);
      at += 4;
    } else {
      NUMBER.lastIndex = at;
      const match = NUMBER.exec(text);
      if (!match) fail(text, at);
      place(Number(match[0]));
      at += match[0].length;
    }

    // After a value, or just inside a container: close what ends here, then find the next value.
    at = skipSpace(text, at);
    let first = opened;
    for (;;) {
      const top = stack[stack.length - 1];
      if (!top) {
        if (at < text.length) fail(text, at);
        return root;
      }
      const array = Array.isArray(top.value);
      const next = text.charCodeAt(at);
      if (next === (array ? 93 : 125) /* ] or } */) {
        stack.pop();
        at = skipSpace(text, at + 1);
        first = false;
        continue;
      }
      if (!first) {
        if (next !== 44 /* , */) fail(text, at);
        at = skipSpace(text, at + 1);
      }
      if (!array) {
        if (text.charCodeAt(at) !== 34) fail(text, at);
        const [key, end] = readString(at);
        at = skipSpace(text, end);
        if (text.charCodeAt(at) !== 58 /* : */) fail(text, at);
        top.key = key;
        at++;
      }
      break;
    }
  }
}
