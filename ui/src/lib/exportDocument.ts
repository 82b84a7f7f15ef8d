// The Share popover's actions on the open document: print, HTML export, the two exports still
// to come, and showing the file in the file manager. With no document open nothing is sent.
// Every failure is silent: the popover closes whatever happened. The page that is printed or
// written is first made safe and whole (`prepareDocument`: cleaned as the view is, its local
// images embedded).

import { orNull } from './calls';
import type { CommandResult } from './generated/commands';
import type { DialogFilter } from './bridge';

export type ExportAction = 'print' | 'html' | 'epub' | 'doroze' | 'reveal';

/** What the actions need from the page and the back end. */
export interface ExportDeps {
  printDocument(path: string, themeJson: string | null): Promise<CommandResult<string>>;
  exportHtml(path: string, themeJson: string | null): Promise<CommandResult<string>>;
  exportEpub(path: string): Promise<CommandResult<string>>;
  exportDoroze(path: string): Promise<CommandResult<string>>;
  revealInFinder(path: string): Promise<CommandResult<null>>;
  saveDialog(options: { defaultPath: string; filters: DialogFilter[] }): Promise<string | null>;
  writeTextFile(path: string, contents: string): Promise<void>;
  download(contents: string, fileName: string, type: string): void;
  printInWindow(html: string): void;
  prepareDocument(html: string, path: string, print: boolean): Promise<string>;
}

/** The document's file name without its last extension; both separators count. */
export function exportBaseName(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The active theme's colours as the JSON text the export commands take, or null. */
export function themeArgument(theme: { colors: Record<string, string> } | null): string | null {
  return theme ? JSON.stringify(theme.colors) : null;
}

async function exportHtmlFile(path: string, theme: string | null, deps: ExportDeps): Promise<void> {
  const page = await orNull(() => deps.exportHtml(path, theme));
  if (page === null) return;
  const html = await deps.prepareDocument(page, path, false);
  const fileName = `${exportBaseName(path)}.html`;
  let target: string | null;
  try {
    target = await deps.saveDialog({ defaultPath: fileName, filters: [{ name: 'HTML', extensions: ['html'] }] });
  } catch {
    return;
  }
  if (target === null) return;
  try {
    await deps.writeTextFile(target, html);
  } catch {
    deps.download(html, fileName, 'text/html');
  }
}

/** Runs one action on the document at `path` (empty when none is open). */
export async function runExport(action: ExportAction, path: string, theme: string | null, deps: ExportDeps): Promise<void> {
  if (path === '') return;
  switch (action) {
    case 'print': {
      const page = await orNull(() => deps.printDocument(path, theme));
      if (page !== null) deps.printInWindow(await deps.prepareDocument(page, path, true));
      return;
    }
    case 'html':
      return exportHtmlFile(path, theme, deps);
    case 'epub':
      await orNull(() => deps.exportEpub(path));
      return;
    case 'doroze':
      await orNull(() => deps.exportDoroze(path));
      return;
    case 'reveal':
      await orNull(() => deps.revealInFinder(path));
      return;
  }
}
