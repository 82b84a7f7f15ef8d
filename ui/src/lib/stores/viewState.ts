// The current document's sidecar and the view state kept in it. The sidecar is fetched whenever
// another document becomes current; a view change merges into it and is saved 500 ms after the
// last change. Every save is bound to the document whose sidecar the store held when the change
// was made: leaving a document sends its pending save at once, and a reply for a document that
// is no longer current is dropped, so no document ever receives another one's view state.

import { get, writable } from 'svelte/store';
import { commandBindings } from '../generated/commands';
import type { Sidecar, ViewState } from '../generated/types';
import { currentFile } from './document';

export const SAVE_DELAY_MS = 500;

export const currentSidecar = writable<Sidecar | null>(null);

/** The document whose sidecar fetch has completed into `currentSidecar`; null while one is out. */
export const sidecarFetchedFor = writable<string | null>(null);

export function defaultViewState(): ViewState {
  return { scroll_position: 0, collapsed_keys: [], column_widths: null, sort_column: null, sort_direction: null };
}

let owner: string | null = null; // the document the stored sidecar belongs to
let generation = 0; // counts fetches, so only the latest one's reply is taken
let early: Partial<ViewState> | null = null; // changes made before the sidecar arrived
let pending: { path: string; timer: ReturnType<typeof setTimeout> } | null = null;

/** Fetches the sidecar of `path` into the store; an error or a failed call leaves it null. */
export async function fetchSidecar(path: string): Promise<void> {
  const mine = ++generation;
  let sidecar: Sidecar | null = null;
  try {
    const reply = await commandBindings.getSidecar(path);
    if (reply.status === 'ok') sidecar = reply.data;
  } catch {
    // No view state: the defaults apply.
  }
  if (mine !== generation) return; // another document became current meanwhile
  owner = path;
  currentSidecar.set(sidecar);
  sidecarFetchedFor.set(path);
  if (early) {
    const changes = early;
    early = null;
    updateViewState(changes);
  }
}

/** The current document's view state, or the defaults. */
export function currentViewState(): ViewState {
  const path = get(currentFile);
  const view = path !== null && owner === path ? get(currentSidecar)?.view : null;
  return { ...(view ?? defaultViewState()), ...(early ?? {}) };
}

/** Merges `changes` into the current document's view state and schedules its save. */
export function updateViewState(changes: Partial<ViewState>): void {
  const path = get(currentFile);
  if (path === null) return;
  if (owner !== path) {
    early = { ...(early ?? {}), ...changes }; // kept until the document's own sidecar is in
    return;
  }
  const sidecar = get(currentSidecar) ?? { version: 1, view: null, annotations: [] };
  currentSidecar.set({ ...sidecar, view: { ...(sidecar.view ?? defaultViewState()), ...changes } });
  scheduleSidecarSave();
}

/** Restarts the 500 ms wait after which the sidecar is saved for its own document. */
export function scheduleSidecarSave(): void {
  if (pending) clearTimeout(pending.timer);
  const path = owner;
  if (path === null) return;
  pending = { path, timer: setTimeout(() => sendSave(path), SAVE_DELAY_MS) };
}

function sendSave(path: string): void {
  pending = null;
  const sidecar = get(currentSidecar);
  if (owner !== path || sidecar === null) return;
  commandBindings.saveSidecar(path, sidecar).catch(() => {
    // Ignored: the store keeps the change and the next change saves it again.
  });
}

/** Sends a save still waiting, at once, for the document it belongs to. */
export function flushSidecarSave(): void {
  if (!pending) return;
  clearTimeout(pending.timer);
  sendSave(pending.path);
}

/** Asked, as a document is left, for a view change not yet reported (a scroll whose event is still due). */
type LeavingCheck = (path: string) => Partial<ViewState> | null;
const leavingChecks = new Set<LeavingCheck>();

export function onLeavingDocument(check: LeavingCheck): () => void {
  leavingChecks.add(check);
  return () => leavingChecks.delete(check);
}

function takeLastChanges(path: string): void {
  if (owner !== path) return;
  for (const check of leavingChecks) {
    const changes = check(path);
    const sidecar = get(currentSidecar) ?? { version: 1, view: null, annotations: [] };
    const view = sidecar.view ?? defaultViewState();
    if (!changes || Object.entries(changes).every(([key, value]) => view[key as keyof ViewState] === value)) continue;
    currentSidecar.set({ ...sidecar, view: { ...view, ...changes } });
    scheduleSidecarSave();
  }
}

let shown: string | null = null;
currentFile.subscribe((path) => {
  if (path === shown) return;
  if (shown !== null) takeLastChanges(shown);
  shown = path;
  flushSidecarSave();
  if (path === null) return; // the library view: the store keeps what it has
  generation++;
  owner = null;
  early = null;
  currentSidecar.set(null);
  sidecarFetchedFor.set(null);
  void fetchSidecar(path);
});
