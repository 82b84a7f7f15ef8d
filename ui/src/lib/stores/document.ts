// The open document: its path and parsed content, always set together by the openers here.

import { get, writable } from 'svelte/store';
import { commandBindings } from '../generated/commands';
import type { ParsedContent } from '../generated/types';
import { folderOf } from '../paths';
import { builtInWelcome } from '../welcome';
import { addDirectory, settings } from './settings';
import { hasDirectory } from '../settings';

export const currentFile = writable<string | null>(null);
export const currentContent = writable<ParsedContent | null>(null);

function show(path: string | null, content: ParsedContent | null): void {
  currentFile.set(path);
  currentContent.set(content);
}

/** Opens a document from the library view or the spotlight; a failure changes nothing. */
export async function openDocument(path: string): Promise<void> {
  let reply;
  try {
    reply = await commandBindings.openFile(path);
  } catch {
    return;
  }
  if (reply.status !== 'ok') return;
  show(path, reply.data);
  try {
    await commandBindings.recordFileOpen(path); // an opening is recorded only once it succeeded
  } catch {
    // The document is open; only its place in the recent list is missing.
  }
}

export function closeDocument(): void {
  show(null, null);
}

/**
 * Shows the welcome document. Its folder joins the directories unless an entry has exactly
 * that path, and then the trees are rescanned. An error answer leaves the library view; only a
 * page that cannot call the back end at all shows the built-in copy.
 */
export async function showWelcome(rescanDirectories: () => Promise<void>): Promise<void> {
  let reply;
  try {
    reply = await commandBindings.openWelcome();
  } catch {
    const welcome = builtInWelcome();
    show(welcome.path, welcome.content);
    return;
  }
  if (reply.status !== 'ok') return;
  const [path, content] = reply.data;
  show(path, content);
  const folder = folderOf(path);
  if (!hasDirectory(get(settings), folder)) {
    await addDirectory(folder);
    await rescanDirectories();
  }
}
