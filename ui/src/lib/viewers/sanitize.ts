// Rendered Markdown is a document's own HTML and may be hostile. It is parsed in an inert
// document and cleaned by DOMPurify before any of it reaches the page: no scripts, event
// attributes, frames, objects, forms, style sheets or script addresses survive. Heading and
// footnote ids are kept as written, since the table of contents and "#" links find them by id;
// only the elements that the document itself exposes by name (images, forms, frames, embeds,
// objects) still go through DOMPurify's check against names that would shadow page properties.

import createDOMPurify, { type Config, type DOMPurify } from 'dompurify';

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

const CONFIG: Config & { RETURN_DOM_FRAGMENT: true } = {
  RETURN_DOM_FRAGMENT: true,
  FORBID_TAGS: ['style', 'form', 'iframe', 'frame', 'frameset', 'object', 'embed', 'base', 'link', 'meta'],
  FORBID_ATTR: ['formaction', 'action', 'srcdoc'],
};

/**
 * The document's HTML parsed into an inert document (scripts off, nothing loads), whose
 * top-level nodes can then be cleaned a batch at a time, so a large document is shown while
 * the rest is still being cleaned.
 */
export function parseInert(html: string): Node[] {
  return [...new DOMParser().parseFromString(html, 'text/html').body.childNodes];
}

/** Cleans top-level nodes of `parseInert` into a fragment of the page's document. */
export function sanitizeNodes(nodes: Node[]): DocumentFragment {
  const out = document.createDocumentFragment();
  if (nodes.length === 0) return out;
  const holder = nodes[0].ownerDocument!.createElement('div');
  holder.append(...nodes);
  const cleaned = documentPurifier().sanitize(holder, CONFIG);
  const batch = [...(cleaned?.children ?? [])].find((child) => child.tagName === 'DIV');
  if (batch) out.append(...batch.childNodes);
  return out;
}
