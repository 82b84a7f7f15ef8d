// The page-side ends of the Share popover: the print document shown in a window of its own, and
// the browser download that stands in when the chosen file cannot be written.
//
// The print document is the open document rendered as a whole page, with its own style sheet.
// It is cleaned by DOMPurify before the window gets it (no scripts, event attributes, frames,
// objects, forms or script addresses); the window itself also runs no script (the shell opens
// it with scripts off and without access to the commands).

import createDOMPurify from 'dompurify';

export function cleanPrintDocument(html: string): string {
  const purifier = createDOMPurify(window);
  return purifier.sanitize(html, {
    WHOLE_DOCUMENT: true,
    ADD_TAGS: ['style'],
    FORBID_TAGS: ['form', 'iframe', 'frame', 'frameset', 'object', 'embed', 'base', 'link'],
    FORBID_ATTR: ['formaction', 'action', 'srcdoc'],
  });
}

/** Opens the cleaned document in a new window, which prints it once it has loaded. */
export function printInWindow(html: string): void {
  const url = URL.createObjectURL(new Blob([cleanPrintDocument(html)], { type: 'text/html' }));
  const opened = window.open(url, '_blank');
  if (!opened) {
    URL.revokeObjectURL(url);
    return;
  }
  opened.addEventListener('load', () => {
    opened.print();
    URL.revokeObjectURL(url);
  });
}

/** Offers `contents` as a browser download under `fileName`. */
export function download(contents: string, fileName: string, type: string): void {
  const url = URL.createObjectURL(new Blob([contents], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
