// The standalone page of the open document, as the HTML export writes it and the print window
// shows it: cleaned as the view is (no script, event attribute or script address reaches a file
// a browser will open), with the document's local images embedded, so the page shows them from
// any folder and in the print window. The page comes from the back end's template: its head is
// the template's own (title escaped, colours checked there) and only its body is the document's.
// The template's body element says where the document wrote its own HTML (`data-raw-html`, as the
// view's content does), so the body is cut and cleaned in the same pieces as in the view and a
// hostile block spoils only itself here too.

import { localImagePath } from './viewers/markdown';
import { cleanHtml } from './viewers/sanitize';

export interface PageImages {
  /** The bytes of a local image by its absolute path (the asset scheme: image files only), or null. */
  fetchImage(path: string): Promise<Blob | null>;
  /** Bytes of images embedded in one page at most, and in one image. */
  budget: number;
  perImage: number;
  /**
   * Only pictures inside the document's own folder are embedded (a stored article's: its text
   * came from the web, so no path it names may bring a file of the disk into the page). The page
   * whose template marks its body `data-own-pictures` is held to this whatever is said here.
   */
  ownFolderOnly?: boolean;
}

/** Whether `path` lies inside the folder of the document at `documentPath`, without a way up. */
function withinDocumentFolder(path: string, documentPath: string): boolean {
  const cut = Math.max(documentPath.lastIndexOf('/'), documentPath.lastIndexOf('\\'));
  const folder = `${documentPath.slice(0, cut)}/`;
  if (cut < 0 || !path.startsWith(folder)) return false;
  return !path
    .slice(folder.length)
    .split(/[\\/]/)
    .some((segment) => segment === '..');
}

export const DEFAULT_IMAGE_BUDGET = 32 * 1024 * 1024;
export const DEFAULT_IMAGE_LIMIT = 8 * 1024 * 1024;

// Nothing is loaded from elsewhere in the print window: its images are embedded.
const PRINT_POLICY = "default-src 'none'; img-src data: blob:; style-src 'unsafe-inline'; font-src data:";

const BODY_OPEN = '<body>\n';
const BODY_CLOSE = '\n</body>';
// The template's body element: the first in the page, since its head holds no markup of the
// document (the title is escaped there). Its attributes come in this order: where the document's
// own HTML is, then whether the document lies in the feed store (the back end knows that store's
// folder, so an article counts as stored before its feed's list is loaded here).
const TEMPLATE_BODY = /<body(?: data-raw-html="([\d,]*)")?( data-own-pictures)?>\n/;

function dataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

/**
 * Embeds the local images of `body` (within the budget). One that is not embedded (not served as
 * a picture, or past the budget) keeps no address: the page holds no path of the disk a browser
 * would reach for, and shows the image's alt text where the view shows a broken image.
 */
async function embedImages(body: ParentNode, documentPath: string, images: PageImages): Promise<void> {
  let left = images.budget;
  for (const image of body.querySelectorAll('img')) {
    const src = image.getAttribute('src');
    const path = src === null ? null : localImagePath(src, documentPath);
    if (path === null) continue;
    if (images.ownFolderOnly && !withinDocumentFolder(path, documentPath)) {
      image.removeAttribute('src');
      continue;
    }
    let blob: Blob | null = null;
    try {
      blob = await images.fetchImage(path);
    } catch {
      blob = null;
    }
    if (blob && blob.type.startsWith('image/') && blob.size <= images.perImage && blob.size <= left) {
      left -= blob.size;
      image.setAttribute('src', await dataUrl(blob));
    } else {
      image.removeAttribute('src');
    }
  }
}

/**
 * The page text `html` (from `export_html` or `print_document`) made safe and whole for the
 * document at `documentPath`; for printing, without the web fonts and under a policy that loads
 * nothing from elsewhere. The head is kept as the template wrote it.
 */
export async function preparePageDocument(html: string, documentPath: string, images: PageImages, print: boolean): Promise<string> {
  const open = TEMPLATE_BODY.exec(html);
  const close = html.lastIndexOf(BODY_CLOSE);
  let head = open === null ? '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n</head>\n' : html.slice(0, open.index);
  const bodyStart = open === null ? 0 : open.index + open[0].length;
  const bodyHtml = html.slice(bodyStart, close >= bodyStart ? close : html.length);
  const raw = open?.[1] ? open[1].split(',').map(Number) : [];
  const ownFolderOnly = images.ownFolderOnly === true || open?.[2] !== undefined;
  if (print) {
    head = head
      .replace(/<link\b[^>]*>\n?/g, '')
      .replace('<head>\n', `<head>\n<meta http-equiv="Content-Security-Policy" content="${PRINT_POLICY}">\n`);
  }
  const holder = document.createElement('div');
  holder.append(cleanHtml(bodyHtml, raw));
  await embedImages(holder, documentPath, { ...images, ownFolderOnly });
  return `${head}${BODY_OPEN}${holder.innerHTML}${BODY_CLOSE}\n</html>`;
}
