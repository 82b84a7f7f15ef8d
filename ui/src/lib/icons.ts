// The icon set's drawings turned into SVG elements. Each icon (at each stroke width asked for)
// is built once into a fragment that every later drawing of it clones: the set's own component
// builds an icon's elements from its description twice over for every icon it draws, which
// made the icons a large part of the main view's first build.

import type { IconSvgElement } from '@hugeicons/svelte';
import type { Attachment } from 'svelte/attachments';

const SVG = 'http://www.w3.org/2000/svg';

// The set writes its attribute names in camel case ("strokeLinecap"); SVG reads them in kebab case.
const attributeName = (key: string) => key.replace(/([a-z0-9])([A-Z])/g, '$1-$2').toLowerCase();

const built = new WeakMap<IconSvgElement, Map<number | undefined, DocumentFragment>>();

function drawing(icon: IconSvgElement, strokeWidth: number | undefined): DocumentFragment {
  let widths = built.get(icon);
  if (!widths) built.set(icon, (widths = new Map()));
  let fragment = widths.get(strokeWidth);
  if (!fragment) {
    fragment = document.createDocumentFragment();
    for (const [tag, attributes] of icon) {
      const element = document.createElementNS(SVG, tag);
      // A stroke width asked for replaces the drawing's own, in the icon's colour.
      const all = strokeWidth === undefined ? attributes : { ...attributes, 'stroke-width': strokeWidth, stroke: 'currentColor' };
      for (const [key, value] of Object.entries(all)) element.setAttribute(attributeName(key), String(value));
      fragment.append(element);
    }
    widths.set(strokeWidth, fragment);
  }
  return fragment;
}

/** Fills an icon's `<svg>` with its drawing. */
export function iconDrawing(icon: IconSvgElement, strokeWidth?: number): Attachment<SVGSVGElement> {
  return (svg) => {
    svg.replaceChildren(drawing(icon, strokeWidth).cloneNode(true));
  };
}
