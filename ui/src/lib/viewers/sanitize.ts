// Rendered Markdown is a document's own HTML and may be hostile. It is parsed in an inert
// document and cleaned by DOMPurify before any of it reaches the page: no scripts, event
// attributes, frames, objects, forms, style sheets or script addresses survive. Heading and
// footnote ids are kept as written, since the table of contents and "#" links find them by id;
// only the elements that the document itself exposes by name (images, forms, frames, embeds,
// objects) still go through DOMPurify's check against names that would shadow page properties.

import createDOMPurify, { type DOMPurify } from 'dompurify';

const NAMED_ON_DOCUMENT = new Set(['IMG', 'FORM', 'IFRAME', 'EMBED', 'OBJECT']);

let purifier: DOMPurify | null = null;

function documentPurifier(): DOMPurify {
  if (purifier) return purifier;
  const instance = createDOMPurify(window);
  instance.addHook('uponSanitizeAttribute', (node, data) => {
    if (data.attrName === 'id' && !NAMED_ON_DOCUMENT.has(node.nodeName.toUpperCase())) data.forceKeepAttr = true;
  });
  purifier = instance;
  return instance;
}

/** The document's HTML as an inert fragment, cleaned; nothing in it has run or loaded. */
export function sanitizeDocumentHtml(html: string): DocumentFragment {
  const fragment = documentPurifier().sanitize(html, {
    RETURN_DOM_FRAGMENT: true,
    FORBID_TAGS: ['style', 'form', 'iframe', 'frame', 'frameset', 'object', 'embed', 'base', 'link', 'meta'],
    FORBID_ATTR: ['formaction', 'action', 'srcdoc'],
  });
  return fragment ?? document.createDocumentFragment();
}
