// CSS from a document is read by the engine's own parser, never by patterns: the value is set on
// an element of an inert document (made by the DOM implementation, it loads nothing), and what
// the engine made of it is read back in its canonical form, where each address is `url("…")` or a
// string with its escapes resolved, whatever comments, escapes, continued lines or unclosed ends
// the document wrote. That form is what is judged and what is written back, so the page draws
// exactly what was judged.

import { cssAddresses, styleNamesPrivateHost } from '../privateAddresses';

let scratch: HTMLElement | null = null;

/** `text` as the engine reads a style attribute, on an element that is never drawn. */
export function parsedStyle(text: string): CSSStyleDeclaration {
  scratch ??= document.implementation.createHTMLDocument('').createElement('div');
  scratch.setAttribute('style', text);
  return scratch.style;
}

function declaredNames(style: CSSStyleDeclaration): string[] {
  return Array.from({ length: style.length }, (_, index) => style.item(index));
}

/**
 * A style attribute in the engine's canonical form, without the declarations that name a picture
 * at a private host; null when nothing is left, or when what is left still names one (a fallback
 * of `var()` is kept as written and belongs to no single declaration).
 */
export function cleanStyle(text: string): string | null {
  const style = parsedStyle(text);
  for (const name of declaredNames(style)) {
    if (styleNamesPrivateHost(style.getPropertyValue(name))) style.removeProperty(name);
  }
  const canonical = style.cssText;
  return canonical === '' || styleNamesPrivateHost(canonical) ? null : canonical;
}

/** The canonical value of the `position` a style gives its element ('' for none). */
export function canonicalPosition(text: string): string {
  return parsedStyle(text).getPropertyValue('position');
}

// SVG presentation attributes that take a `url()`: painting with, clipping to or masking by an
// element, which the engine would fetch from another document when the address is one.
const SVG_REFERENCING = new Set(['fill', 'stroke', 'mask', 'filter', 'clip-path', 'marker', 'marker-start', 'marker-mid', 'marker-end', 'cursor']);
const SVG_ADDRESSES = new Set(['href', 'xlink:href', 'style']); // judged as picture addresses and styles

/** Whether an SVG element's attribute is read as CSS that may reference something. */
export function isSvgReference(name: string, value: string): boolean {
  if (SVG_ADDRESSES.has(name)) return false;
  return SVG_REFERENCING.has(name) || cssAddresses(value).some(({ isUrl }) => isUrl);
}

/**
 * An SVG reference attribute in canonical form if it refers only inside the document
 * (`url(#id)`), else null: it is dropped, as is a value the engine does not read at all.
 */
export function cleanSvgReference(name: string, value: string): string | null {
  const style = parsedStyle('');
  style.setProperty(name, value);
  const canonical = style.getPropertyValue(name);
  if (canonical === '') return null;
  return cssAddresses(canonical).every(({ address }) => address.startsWith('#')) ? canonical : null;
}
