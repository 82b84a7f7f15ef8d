// The open document, as the page reads it: its path and parsed content, and the openers. The
// document's life is the session's (session/documentSession.svelte.ts); these are its views.

import { folderOf } from '../paths';
import { hasDirectory } from '../settings';
import type { WelcomeReply } from '../session/documentSession.svelte';
import { session } from '../session/session';
import { addDirectory, settings } from './settings';

export type { WelcomeReply };

/** The path of the open document, or null while the library view is shown. */
export const currentFile = session.view('file');
/** The open document's parsed content, or null. */
export const currentContent = session.view('content');

/** Opens a document from the library view or the spotlight; a failure changes nothing. */
export const openDocument = (path: string): Promise<void> => session.open(path);

/** Shows the library view. */
export const closeDocument = (): void => session.close();

/** Opens the current document again after it changed on disk (see `DocumentSession.reload`). */
export const reloadCurrentFile = (stale?: () => boolean): Promise<boolean> => session.reload(stale);

export const fetchWelcome = (): Promise<WelcomeReply> => session.fetchWelcome();

export const displayWelcome = (reply: WelcomeReply): void => session.displayWelcome(reply);

/**
 * The welcome document's folder joins the directories unless an entry has exactly that path,
 * and then the trees are rescanned. Needs the loaded settings.
 */
export async function adoptWelcomeFolder(reply: WelcomeReply, rescanDirectories: () => Promise<void>): Promise<void> {
  if (reply.kind !== 'ok') return;
  const folder = folderOf(reply.path);
  if (!hasDirectory(settings.now, folder)) {
    await addDirectory(folder);
    await rescanDirectories();
  }
}
