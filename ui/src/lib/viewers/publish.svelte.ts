// The rules every viewer follows: it publishes its context when it starts and whenever what
// the context reads changes (its content, the current document), withdraws it when it goes,
// and tells the sheet when its content is drawn, so that the scroll position can be restored.

import { markDrawn } from '../sheet';
import { parentFolderLabel } from '../paths';
import { publishSidebarContext, withdrawSidebarContext, type SidebarContext } from '../stores/sidebarContext';

export function viewerLifecycle(build: () => SidebarContext, drawn: () => unknown): symbol {
  const owner = Symbol('viewer');
  $effect(() => publishSidebarContext(owner, build()));
  $effect(() => markDrawn(drawn()));
  $effect(() => () => withdrawSidebarContext(owner));
  return owner;
}

/** The card's label: the document's folders, or the format's word without a document. */
export function formatLabel(path: string | null, word: string): string {
  return path === null ? word : parentFolderLabel(path);
}

/** The fields every viewer's context carries. */
export function baseContext(path: string | null, word: string): Pick<SidebarContext, 'filePath' | 'formatId'> {
  return { filePath: path ?? undefined, formatId: formatLabel(path, word) };
}
