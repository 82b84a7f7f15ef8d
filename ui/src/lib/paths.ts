// Paths as the page shows them. Both "\" and "/" separate components, so a path written either
// way gives the same title, breadcrumbs and folder.

export function pathComponents(path: string): string[] {
  return path.split(/[\\/]/).filter((part) => part !== '');
}

export function lastComponent(path: string): string {
  const parts = pathComponents(path);
  return parts[parts.length - 1] ?? '';
}

/** The path without its last component (and the separator before it). */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut < 0 ? '' : path.slice(0, cut);
}

export function withoutExtension(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? name : name.slice(0, dot);
}

/** The last three components, the file's last. */
export function breadcrumbs(path: string): string[] {
  return pathComponents(path).slice(-3);
}

/** A home folder written the macOS way (/Users/<name>/...) shows as "~". */
export function homeShortened(path: string): string {
  return path.replace(/^\/Users\/[^/]+(?=\/|$)/, '~');
}

/** The absolute local paths of a drop's "text/uri-list" (file: addresses only). */
export function pathsFromUriList(list: string): string[] {
  const paths: string[] = [];
  for (const line of list.split(/\r?\n/)) {
    const entry = line.trim();
    if (!entry || entry.startsWith('#')) continue;
    let url: URL;
    try {
      url = new URL(entry);
    } catch {
      continue;
    }
    if (url.protocol !== 'file:' || (url.hostname !== '' && url.hostname !== 'localhost')) continue;
    let path: string;
    try {
      path = decodeURIComponent(url.pathname);
    } catch {
      continue;
    }
    if (path.startsWith('/') && !path.includes('\0')) paths.push(path.length > 1 ? path.replace(/\/+$/, '') : path);
  }
  return paths;
}

/** The host of a source address without "www.", or the whole text when it is no address. */
export function sourceLabel(source: string): string {
  try {
    return new URL(source).hostname.replace(/^www\./, '') || source;
  } catch {
    return source;
  }
}

/**
 * The folder a document lies in, as its card shows it: the last two folders of its path joined
 * with "/", the only one when there is one, nothing for a bare file name.
 */
export function parentFolderLabel(path: string): string {
  const folders = pathComponents(path).slice(0, -1);
  return folders.slice(-2).join('/');
}
