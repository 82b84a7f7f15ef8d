// The page's modules import one another without a circle: a module's imports, followed to
// their ends, never lead back to it (type-only imports included, as they still tie the modules).

import { describe, expect, it } from 'vitest';

// Every module of the page, by its path from the source folder ("/src/lib/…"), with its text.
const TEXTS: Record<string, string> = import.meta.glob(['/src/**/*.ts', '/src/**/*.svelte', '!/src/**/*.test.ts'], {
  query: '?raw',
  import: 'default',
  eager: true,
});
const IMPORT = /(?:import|export)\s[^'"]*?from\s+['"](\.[^'"]+)['"]|import\s+['"](\.[^'"]+)['"]/g;
const ENDINGS = ['', '.ts', '.svelte.ts', '.svelte', '.js', '/index.ts'];

/** `relative` read from the folder of `path`, both written with "/". */
function joined(path: string, relative: string): string {
  const parts = path.split('/').slice(0, -1);
  for (const part of relative.split('/')) {
    if (part === '..') parts.pop();
    else if (part !== '.') parts.push(part);
  }
  return parts.join('/');
}

function importsOf(path: string): string[] {
  return [...TEXTS[path].matchAll(IMPORT)].flatMap((match) => {
    const base = joined(path, match[1] ?? match[2]);
    const found = ENDINGS.map((ending) => base + ending).find((candidate) => candidate in TEXTS);
    return found ? [found] : [];
  });
}

/** One circle of the graph, as the paths around it, or null. */
function firstCircle(graph: Map<string, string[]>): string[] | null {
  const state = new Map<string, 'open' | 'done'>();
  const trail: string[] = [];
  const visit = (node: string): string[] | null => {
    state.set(node, 'open');
    trail.push(node);
    for (const next of graph.get(node) ?? []) {
      if (state.get(next) === 'open') return [...trail.slice(trail.indexOf(next)), next];
      if (!state.has(next)) {
        const circle = visit(next);
        if (circle) return circle;
      }
    }
    trail.pop();
    state.set(node, 'done');
    return null;
  };
  for (const node of graph.keys()) {
    if (state.has(node)) continue;
    const circle = visit(node);
    if (circle) return circle;
  }
  return null;
}

describe('the page’s modules', () => {
  it('import one another without a circle', () => {
    const graph = new Map(Object.keys(TEXTS).map((path) => [path, importsOf(path)]));
    expect(graph.size).toBeGreaterThan(100);
    expect(firstCircle(graph)).toBeNull();
  });
});
