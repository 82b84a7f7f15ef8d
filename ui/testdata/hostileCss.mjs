// A Markdown document whose raw HTML names pictures at a logging service in the forms of
// hostile-css.json, with two controls the page must request: a picture and a style of the web.
import { readFile } from 'node:fs/promises';

const FORMS = JSON.parse(await readFile(new URL('./hostile-css.json', import.meta.url), 'utf8'));

/** The document, naming `http://127.0.0.2:<port>`; every refused path holds "hostile-". */
export function hostileCssDocument(port) {
  const filled = (html) => html.replaceAll('{sink}', `http://127.0.0.2:${port}`).replaceAll('{port}', String(port));
  const blocks = [...FORMS.styles, ...FORMS.svg, ...FORMS.covers, ...FORMS.kept].map(([name, html]) => `${name}:\n\n${filled(html)}\n`);
  return `# Styles of the network\n\n<img src="http://pictures.example/css-control.png" alt="Control picture" width="16" height="16">\n\n${blocks.join('\n')}\nText after the styles.\n`;
}
