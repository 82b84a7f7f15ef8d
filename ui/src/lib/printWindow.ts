// The page-side ends of the Share popover: the print document shown in a window of its own, and
// the browser download that stands in when the chosen file cannot be written.
//
// The print document is the open document as a whole page, already cleaned with its images
// embedded (pageDocument.ts); the window runs no script, has no access to the commands and
// loads nothing but the document (the shell opens it so).

/** Opens the prepared document in a new window, which prints it once it has loaded. */
export function printInWindow(html: string): void {
  const url = URL.createObjectURL(new Blob([html], { type: 'text/html' }));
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
