// The open document: its path and parsed content, always set together by the openers here.
// Openings may overlap (two clicks in quick succession, a reload after a change on disk): each
// answer is applied only when no later opening, closing or reload has started since it was
// asked for, so the document shown is always the one the user chose last.

import { get, writable } from 'svelte/store';
import { commandBindings } from '../generated/commands';
import type { ParsedContent } from '../generated/types';
import { previewAnswer } from '../bridge';
import { markdownPreview } from '../viewers/markdownPreview';
import { folderOf } from '../paths';
import { builtInWelcome } from '../welcome';
import { addDirectory, settings } from './settings';
import { hasDirectory } from '../settings';

export const currentFile = writable<string | null>(null);
export const currentContent = writable<ParsedContent | null>(null);

// The starts of long documents shown while the rest of them arrives (see openDocument).
const previews = new WeakSet<ParsedContent>();

/** Whether `content` is only the start of its document, shown until the whole has arrived. */
export function isPreview(content: ParsedContent | null): boolean {
  return content !== null && previews.has(content);
}

let generation = 0; // bumped by every opening and closing
let reloads = 0;

function show(path: string | null, content: ParsedContent | null): void {
  currentFile.set(path);
  currentContent.set(content);
}

/**
 * Opens a document from the library view or the spotlight; a failure changes nothing. The start
 * of a long Markdown document is shown as soon as it arrives, and the whole document replaces it.
 */
export async function openDocument(path: string): Promise<void> {
  const mine = ++generation;
  let shownBefore: [string | null, ParsedContent | null] | null = null;
  const stopPreview = previewAnswer('open_file', { path }, (start) => {
    const preview = markdownPreview(start);
    if (preview === null || mine !== generation) return;
    shownBefore ??= [get(currentFile), get(currentContent)];
    previews.add(preview);
    show(path, preview);
  });
  let reply;
  try {
    reply = await commandBindings.openFile(path);
  } catch {
    reply = null;
  } finally {
    stopPreview();
  }
  if (mine !== generation) return;
  if (reply?.status !== 'ok') {
    if (shownBefore) show(...shownBefore); // what was shown before the preview comes back
    return;
  }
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

/** The answer to `open_welcome`: the document, an error answer, or no back end to ask. */
export type WelcomeReply =
  | { kind: 'ok'; path: string; content: ParsedContent }
  | { kind: 'error' }
  | { kind: 'unreachable' };

let welcomeAsked = 0; // the opening generation the welcome document was asked for in

export async function fetchWelcome(): Promise<WelcomeReply> {
  welcomeAsked = ++generation;
  try {
    const reply = await commandBindings.openWelcome();
    if (reply.status !== 'ok') return { kind: 'error' };
    const [path, content] = reply.data;
    return { kind: 'ok', path, content };
  } catch {
    return { kind: 'unreachable' };
  }
}

/**
 * Shows the welcome document. An error answer leaves the library view; only a page that cannot
 * call the back end at all shows the built-in copy.
 */
export function displayWelcome(reply: WelcomeReply): void {
  if (welcomeAsked !== generation) return; // a document the user chose meanwhile stays
  if (reply.kind === 'ok') {
    show(reply.path, reply.content);
  } else if (reply.kind === 'unreachable') {
    const welcome = builtInWelcome();
    show(welcome.path, welcome.content);
  }
}

/**
 * The welcome document's folder joins the directories unless an entry has exactly that path,
 * and then the trees are rescanned. Needs the loaded settings.
 */
export async function adoptWelcomeFolder(reply: WelcomeReply, rescanDirectories: () => Promise<void>): Promise<void> {
  if (reply.kind !== 'ok') return;
  const folder = folderOf(reply.path);
  if (!hasDirectory(get(settings), folder)) {
    await addDirectory(folder);
    await rescanDirectories();
  }
}
