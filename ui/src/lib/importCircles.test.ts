// The page's modules import one another without a circle: a module's imports, followed to
// their ends, never lead back to it (type-only imports included, as they still tie the modules).

import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const SOURCE = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const IMPORT = /(?:import|export)\s[^'"]*?from\s+['"](\.[^'"]+)['"]|import\s+['"](\.[^'"]+)['"]/g;
const ENDINGS = ['', '.ts', '.svelte.ts', '.svelte', '.js', '/index.ts'];

function modules(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return modules(path);
    return /\.(ts|svelte)$/.test(entry.name) && !entry.name.includes('.test.') ? [path] : [];
  });
}

function importsOf(path: string, known: ReadonlySet<string>): string[] {
  const text = readFileSync(path, 'utf8');
  return [...text.matchAll(IMPORT)].flatMap((match) => {
    const base = resolve(dirname(path), match[1] ?? match[2]);
    const found = ENDINGS.map((ending) => base + ending).find((candidate) => known.has(candidate));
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
    const paths = modules(SOURCE);
    const known = new Set(paths);
    const graph = new Map(paths.map((path) => [path, importsOf(path, known)]));
    expect(graph.size).toBeGreaterThan(100);
    const circle = firstCircle(graph);
    expect(circle?.map((path) => path.slice(SOURCE.length + 1)) ?? null).toBeNull();
  });
});
