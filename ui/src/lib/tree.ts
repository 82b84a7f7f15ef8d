// The folder trees as the sidebar and the spotlight read them: root nodes around scanned lists,
// the name filter, the flattened file list and the paths a tree knows. Pure functions; the trees
// can hold tens of thousands of nodes, so walks are iterative and allocate little.

import type { TreeNode } from './generated/types';
import { pathComponents } from './paths';

export type { TreeNode };

/** The root row's name: the last component, "\" and "/" both separating; else the whole path. */
export function rootName(path: string): string {
  const parts = pathComponents(path);
  return parts.length === 0 ? path : parts[parts.length - 1];
}

export function rootNode(name: string, path: string, children: TreeNode[]): TreeNode {
  return { name, path, is_dir: true, children, format_id: null, preview: null };
}

function filterList(nodes: readonly TreeNode[], query: string): TreeNode[] {
  const kept: TreeNode[] = [];
  for (const node of nodes) {
    if (node.is_dir) {
      const children = filterList(node.children, query);
      if (children.length > 0) kept.push(children.length === node.children.length && sameNodes(children, node.children) ? node : { ...node, children });
    } else if (node.name.toLowerCase().includes(query)) {
      kept.push(node);
    }
  }
  return kept;
}

function sameNodes(a: readonly TreeNode[], b: readonly TreeNode[]): boolean {
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * The nodes whose files' names contain the query (lower-cased, not trimmed), folders kept with
 * only their remaining children; a folder's own name never matches. An empty query keeps all.
 */
export function filterTree(nodes: readonly TreeNode[], query: string): readonly TreeNode[] {
  if (query === '') return nodes;
  return filterList(nodes, query.toLowerCase());
}

export interface SpotlightCandidate {
  name: string;
  path: string;
  formatId: string | null;
}

/** Every file of the trees, depth-first in tree order (a node before its children). */
export function flattenFiles(roots: readonly TreeNode[]): SpotlightCandidate[] {
  const out: SpotlightCandidate[] = [];
  const stack: TreeNode[] = [...roots].reverse();
  while (stack.length > 0) {
    const node = stack.pop()!;
    if (!node.is_dir) out.push({ name: node.name, path: node.path, formatId: node.format_id });
    for (let i = node.children.length - 1; i >= 0; i--) stack.push(node.children[i]);
  }
  return out;
}

/** Every path of the trees, folders and files. */
export function knownPaths(...trees: readonly (readonly TreeNode[])[]): Set<string> {
  const paths = new Set<string>();
  const stack: TreeNode[] = trees.flat();
  while (stack.length > 0) {
    const node = stack.pop()!;
    paths.add(node.path);
    for (const child of node.children) stack.push(child);
  }
  return paths;
}

/** A path the scan never lists: one of its components is hidden (starts with "."). */
export function isHiddenPath(path: string): boolean {
  return pathComponents(path).some((part) => part.startsWith('.'));
}
