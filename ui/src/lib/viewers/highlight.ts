// Syntax highlighting on demand. Nothing of the highlighter is in the main bundle: the first
// code document loads the core, the JavaScript regular-expression engine and the two themes,
// and each document then loads its own language's grammar only (languages that a grammar
// embeds come with it). "text" is the highlighter's plain text, which needs no grammar.

import type { HighlighterCore } from 'shiki/core';
import type { ThemeMode } from '../themes';

export type SyntaxTheme = 'github-dark' | 'github-light';

let highlighter: Promise<HighlighterCore> | null = null;

function load(): Promise<HighlighterCore> {
  highlighter ??= (async () => {
    const [{ createHighlighterCore }, { createJavaScriptRegexEngine }] = await Promise.all([
      import('shiki/core'),
      import('shiki/engine/javascript'),
    ]);
    return createHighlighterCore({
      themes: [import('shiki/themes/github-dark.mjs'), import('shiki/themes/github-light.mjs')],
      langs: [],
      engine: createJavaScriptRegexEngine({ forgiving: true }),
    });
  })();
  highlighter.catch(() => (highlighter = null)); // a failed load is tried again next time
  return highlighter;
}

const PLAIN = new Set(['text', 'plaintext', 'txt', 'plain']);

/** The light syntax theme under a light page theme, the dark one under a dark one. */
export function syntaxThemeFor(mode: ThemeMode): SyntaxTheme {
  return mode === 'light' ? 'github-light' : 'github-dark';
}

export interface Grammar {
  core: HighlighterCore;
  /** The language as the highlighter names it; "text" for plain text. */
  lang: string;
}

/** The highlighter with the grammar of `language` loaded; rejects when it has none for it. */
export async function loadGrammar(language: string): Promise<Grammar> {
  const core = await load();
  const lang = PLAIN.has(language) ? 'text' : language;
  if (lang !== 'text' && !core.getLoadedLanguages().includes(lang)) {
    const { bundledLanguages } = await import('shiki/langs');
    const grammar = (bundledLanguages as Record<string, (() => Promise<unknown>) | undefined>)[lang];
    if (!grammar) throw new Error(`no grammar for ${language}`);
    await core.loadLanguage(grammar as Parameters<HighlighterCore['loadLanguage']>[0]);
  }
  return { core, lang };
}
