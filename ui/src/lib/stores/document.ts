// The open document: its path and parsed content, always set together by the openers here.
// Openings may overlap (two clicks in quick succession, a reload after a change on disk): each
// answer is applied only when no later opening, closing or reload has started since it was
// asked for, so the document shown is always the one the user chose last.

import { get, writable } from 'svelte/store';
import { commandBindings } from '../generated/commands';
import type { ParsedContent } from '../generated/types';
import { folderOf } from '../paths';
import { builtInWelcome } from '../welcome';
import { addDirectory, settings } from './settings';
import { hasDirectory } from '../settings';

export const currentFile = writable<string | null>(null);
export const currentContent = writable<ParsedContent | null>(null);

let generation = 0; // bumped by every opening and closing
let reloads = 0;

function show(path: string | null, content: ParsedContent | null): void {
  currentFile.set(path);
  currentContent.set(content);
}

/** Opens a document from the library view or the spotlight; a failure changes nothing. */
export async function openDocument(path: string): Promise<void> {
  const mine = ++generation;
  let reply;
  try {
    reply = await commandBindings.openFile(path);
  } catch {
    return;
  }
  if (mine !== generation || reply.status !== 'ok') return;
  show(path, reply.data);
  try {
    await commandBindings.recordFileOpen(path); // an opening is recorded only once it succeeded
  } catch {
    // The document is open; only its place in the recent list is missing.
  }
}

export function closeDocument(): void {
  ++generation;
  show(null, null);
}

/**
 * Opens the current document again after it changed on disk: a success replaces its content,
 * an error answer keeps what is shown, a call that cannot be made closes it.
 */
export async function reloadCurrentFile(): Promise<void> {
  const path = get(currentFile);
  if (path === null) return;
  const mine = generation;
  const reload = ++reloads;
  let reply;
  try {
    reply = await commandBindings.openFile(path);
  } catch {
    if (mine === generation && reload === reloads) closeDocument();
    return;
  }
  if (mine !== generation || reload !== reloads || reply.status !== 'ok') return;
  currentContent.set(reply.data);
}

/**
 * Shows the welcome document. Its folder joins the directories unless an entry has exactly
 * that path, and then the trees are rescanned. An error answer leaves the library view; only a
 * page that cannot call the back end at all shows the built-in copy.
 */
export async function showWelcome(rescanDirectories: () => Promise<void>): Promise<void> {
  const mine = ++generation;
  let reply;
  try {
    reply = await commandBindings.openWelcome();
  } catch {
    const welcome = builtInWelcome();
    if (mine === generation) show(welcome.path, welcome.content);
    return;
  }
  if (reply.status !== 'ok') return;
  const [path, content] = reply.data;
  if (mine === generation) show(path, content); // a document the user chose meanwhile stays
  const folder = folderOf(path);
  if (!hasDirectory(get(settings), folder)) {
    await addDirectory(folder);
    await rescanDirectories();
  }
}
