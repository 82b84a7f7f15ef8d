// Highlights a long source a chunk at a time, in short slices of work between frames, so that no
// length of text blocks the page: the chunks in the page come first, then nothing more than what
// they need. A chunk's colours depend on everything above it (an open comment, a string that runs
// on), so the grammar's state at the end of each chunk is kept and the next one starts from it.
// A chunk in the page whose start has not been reached yet is first highlighted from a clean
// state (right for nearly all code) while the pass works its way down to it; once the pass gets
// there, it is highlighted again from its true state.

import type { GrammarState, ThemedToken } from 'shiki/core';
import type { Grammar, SyntaxTheme } from './highlight';

export interface SliceSource {
  count: number;
  /** The chunk's text without its last line break. */
  text(index: number): string;
}

/**
 * Lines longer than this are shown as they are (minified code, a data table), and no line is
 * tokenized for longer than the time limit: either would hold the page up for no reader.
 */
const LONGEST_TOKENIZED_LINE = 1_000;
const LINE_TIME_LIMIT_MS = 40;
const SLICE_MS = 8;

interface Highlighted {
  tokens: ThemedToken[][];
  exact: boolean;
}

export class SliceHighlighter {
  readonly fg: string;
  readonly theme: SyntaxTheme;
  private readonly grammar: Grammar;
  private readonly source: SliceSource;
  private readonly ready: (index: number) => void;
  /** The grammar's state where each chunk starts, known for 0..reached. */
  private readonly states: (GrammarState | undefined)[] = [undefined];
  private reached = 0;
  private readonly done = new Map<number, Highlighted>();
  private wanted: number[] = [];
  private timer: ReturnType<typeof setTimeout> | undefined;
  private stopped = false;

  constructor(grammar: Grammar, theme: SyntaxTheme, source: SliceSource, ready: (index: number) => void) {
    this.grammar = grammar;
    this.theme = theme;
    this.source = source;
    this.ready = ready;
    this.fg = grammar.core.getTheme(theme).fg;
  }

  /** The chunks in the page now, in the order they should be highlighted. */
  show(indices: Iterable<number>): void {
    this.wanted = [...indices].filter((i) => i >= 0 && i < this.source.count);
    // Only what is in the page is kept: the rest is highlighted again if it comes back.
    const keep = new Set(this.wanted);
    for (const index of this.done.keys()) if (!keep.has(index)) this.done.delete(index);
    this.schedule();
  }

  /** The chunk's tokens, when it has been highlighted. */
  tokens(index: number): ThemedToken[][] | undefined {
    return this.done.get(index)?.tokens;
  }

  stop(): void {
    this.stopped = true;
    clearTimeout(this.timer);
  }

  private schedule(): void {
    if (this.stopped || this.timer !== undefined) return;
    this.timer = setTimeout(() => {
      this.timer = undefined;
      const end = performance.now() + SLICE_MS;
      while (!this.stopped && performance.now() < end && this.step());
      if (!this.stopped && this.pending()) this.schedule();
    }, 0);
  }

  private pending(): boolean {
    return this.wanted.some((i) => !this.done.get(i)?.exact);
  }

  /** Does one chunk's worth of work; false when nothing is left to do. */
  private step(): boolean {
    // A chunk in the page whose true start is known.
    const exact = this.wanted.find((i) => i <= this.reached && !this.done.get(i)?.exact);
    if (exact !== undefined) {
      this.highlight(exact, true);
      return true;
    }
    // A chunk in the page further down, from a clean state for now.
    const guess = this.wanted.find((i) => !this.done.has(i));
    if (guess !== undefined) {
      this.highlight(guess, false);
      return true;
    }
    // Down towards the chunks in the page that were guessed.
    if (this.wanted.some((i) => i > this.reached)) {
      this.highlight(this.reached, true);
      return true;
    }
    return false;
  }

  private highlight(index: number, exact: boolean): void {
    const { core, lang } = this.grammar;
    const start = exact ? this.states[index] : undefined;
    const result = core.codeToTokens(this.source.text(index), {
      lang,
      theme: this.theme,
      tokenizeMaxLineLength: LONGEST_TOKENIZED_LINE,
      tokenizeTimeLimit: LINE_TIME_LIMIT_MS,
      ...(start ? { grammarState: start } : {}),
    });
    if (exact && index === this.reached) {
      this.states[index + 1] = result.grammarState;
      this.reached = index + 1;
    }
    if (!this.wanted.includes(index)) return;
    const before = this.done.get(index);
    this.done.set(index, { tokens: result.tokens, exact });
    if (!before || !sameTokens(before.tokens, result.tokens)) this.ready(index);
  }
}

function sameTokens(a: ThemedToken[][], b: ThemedToken[][]): boolean {
  if (a.length !== b.length) return false;
  for (let line = 0; line < a.length; line++) {
    const x = a[line];
    const y = b[line];
    if (x.length !== y.length) return false;
    for (let t = 0; t < x.length; t++) {
      if (x[t].content !== y[t].content || x[t].color !== y[t].color || x[t].fontStyle !== y[t].fontStyle) return false;
    }
  }
  return true;
}

const ITALIC = 1;
const BOLD = 2;
const UNDERLINE = 4;
const STRIKETHROUGH = 8;

/** The lines of a chunk as the highlighter coloured them: one span per line, one per token. */
export function tokenLines(tokens: ThemedToken[][]): DocumentFragment {
  const fragment = document.createDocumentFragment();
  tokens.forEach((line, i) => {
    if (i > 0) fragment.append('\n');
    const row = document.createElement('span');
    row.className = 'line';
    for (const token of line) {
      const span = document.createElement('span');
      if (token.color) span.style.color = token.color;
      const style = token.fontStyle ?? 0;
      if (style > 0) {
        if (style & ITALIC) span.style.fontStyle = 'italic';
        if (style & BOLD) span.style.fontWeight = 'bold';
        const lines = [style & UNDERLINE ? 'underline' : '', style & STRIKETHROUGH ? 'line-through' : ''].filter(Boolean);
        if (lines.length > 0) span.style.textDecoration = lines.join(' ');
      }
      span.textContent = token.content;
      row.append(span);
    }
    fragment.append(row);
  });
  return fragment;
}
