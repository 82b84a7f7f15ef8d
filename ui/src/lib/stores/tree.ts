// The sidebar's trees and what changes them: the rescan of the configured folders, the Claude
// assistant's folders, the file events of the watcher, the expanded folders and the file hover.
//
// Rescans are not serialised, but an answer that a later rescan has overtaken is dropped: each
// tree shows the result of the rescan started last.

import { PageState } from '../pageState.svelte';
import { listen } from '../bridge';
import { orNull } from '../calls';
import { DocumentReloads } from '../documentReloads';
import { FileEventPlanner, samePaths, type FileEventPayload } from '../fileEvents';
import { commandBindings } from '../generated/commands';
import type { TreeNode } from '../generated/types';
import { knownPaths, rootName, rootNode } from '../tree';
import { closeDocument, currentFile, reloadCurrentFile } from './document';
import { settings } from './settings';

export const tree = new PageState<TreeNode[]>([]);
export const claudeTree = new PageState<TreeNode[]>([]);
export const expandedDirs = new PageState<ReadonlySet<string>>(new Set());

export interface FileHover {
  file: TreeNode;
  x: number;
  y: number;
}
export const fileHover = new PageState<FileHover | null>(null);

export const HOVER_DELAY_MS = 800;

export function toggleExpandedDir(path: string): void {
  expandedDirs.update((current) => {
    const next = new Set(current);
    if (!next.delete(path)) next.add(path);
    return next;
  });
}

/** The listing of one folder, or null when it cannot be scanned. */
function scan(path: string): Promise<TreeNode[] | null> {
  return orNull(() => commandBindings.scanDirectory(path));
}

let rescans = 0;
let claudeLoads = 0;

/** Rescans every configured folder, one after another, then the assistant's folders. */
export async function rescanDirectories(): Promise<void> {
  const mine = ++rescans;
  performance.mark('doroze:rescan-start'); // for the benchmark of scan to painted tree
  const roots: TreeNode[] = [];
  for (const { path } of settings.now.directories) {
    const children = await scan(path);
    if (children) roots.push(rootNode(rootName(path), path, children));
  }
  if (mine === rescans) tree.set(roots);
  await loadClaudeDocs();
}

/** Rebuilds the assistant's trees: the plans folder, then each project's memory folder. */
export async function loadClaudeDocs(): Promise<void> {
  const mine = ++claudeLoads;
  const publish = (roots: TreeNode[]) => {
    if (mine === claudeLoads) claudeTree.set(roots);
  };
  const config = settings.now;
  if (config.claude_docs_enabled !== true) return publish([]);
  const info = await orNull(() => commandBindings.detectClaudeDocs());
  if (!info?.available) return publish([]);
  const sources = config.claude_docs_sources ?? [];
  const selected = (path: string) => sources.length === 0 || sources.includes(path);
  const roots: TreeNode[] = [];
  if (info.plans_count > 0 && selected(info.plans_path)) {
    const children = await scan(info.plans_path);
    if (children) roots.push(rootNode('Plans', info.plans_path, children));
  }
  for (const memory of info.memories) {
    if (!selected(memory.path)) continue;
    const children = await scan(memory.path);
    if (children && children.length > 0) roots.push(rootNode(memory.name, memory.path, children));
  }
  publish(roots);
}

// The paths both trees know, worked out once per published pair of trees.
let knownCache: { tree: TreeNode[]; claude: TreeNode[]; paths: Set<string> } | null = null;
function currentKnownPaths(): Set<string> {
  const t = tree.now;
  const c = claudeTree.now;
  if (!knownCache || knownCache.tree !== t || knownCache.claude !== c) knownCache = { tree: t, claude: c, paths: knownPaths(t, c) };
  return knownCache.paths;
}

/**
 * Starts handling file events, one at a time in their order; resolves with the stop function.
 * Changes of the open document are let settle before it is read again (lib/documentReloads.ts),
 * so the events of a file being written never wait for one reload after another.
 */
export async function listenFileEvents(): Promise<() => void> {
  const planner = new FileEventPlanner();
  const reloads = new DocumentReloads((stale) => reloadCurrentFile(stale));
  const stopFollowing = currentFile.subscribe(() => reloads.cancel());
  let queue = Promise.resolve();
  let stopped = false;
  const handle = async (event: FileEventPayload) => {
    if (stopped) return;
    const open = currentFile.current;
    const plan = planner.plan(event, open, currentKnownPaths);
    if (plan.rescan) {
      const before = planner.wantsComparison(plan) || open !== null ? currentKnownPaths() : null;
      await rescanDirectories();
      if (before) {
        const after = currentKnownPaths();
        planner.rescanned(plan, !samePaths(before, after), currentKnownPaths);
        // The open document left the trees without an event of its own (its folder was renamed
        // or moved away): reading it again finds out whether it is still there.
        const gone = before.has(open ?? '') && !after.has(open ?? '');
        if (!plan.closeIfCurrent && open !== null && currentFile.current === open && gone) await reloadCurrentFile();
      }
    }
    if (plan.reload) reloads.changed();
    if (plan.closeIfCurrent && currentFile.current === event.path) closeDocument();
  };
  try {
    const unlisten = await listen('file_event', ({ payload }) => {
      if (typeof payload?.kind !== 'string' || typeof payload?.path !== 'string') return;
      queue = queue.then(() => handle(payload)).catch(() => {});
    });
    return () => {
      stopped = true;
      reloads.cancel();
      stopFollowing();
      unlisten();
    };
  } catch {
    stopFollowing();
    return () => {};
  }
}

let hoverTimer: ReturnType<typeof setTimeout> | null = null;

/** Arms the hover preview of a file card; it shows 800 ms later where the pointer entered. */
export function showFileHover(file: TreeNode, event: { clientX: number; clientY: number }): void {
  hideFileHover();
  const { clientX: x, clientY: y } = event;
  hoverTimer = setTimeout(() => {
    hoverTimer = null;
    fileHover.set({ file, x, y });
  }, HOVER_DELAY_MS);
}

export function hideFileHover(): void {
  if (hoverTimer !== null) clearTimeout(hoverTimer);
  hoverTimer = null;
  fileHover.set(null);
}

/** The pinned paths, or an empty set when they cannot be read. */
export async function pinnedPaths(): Promise<Set<string>> {
  const pinned = await orNull(() => commandBindings.getPinnedFiles());
  return new Set(pinned?.map((entry) => entry.path));
}

/** Toggles a pin; resolves with the new state, or null when it did not change. */
export function togglePin(path: string): Promise<boolean | null> {
  return orNull(() => commandBindings.togglePin(path));
}
