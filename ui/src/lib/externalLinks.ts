// Addresses that leave the program. A web, mail or telephone link opens only with the system
// (`plugin:shell|open`); nothing is ever loaded inside the program. The page decides with the
// same rule as the program, on the same parse (the WHATWG URL parser): the address is read as
// a browser reads it and the serialised form is what is sent, so the program never refuses what
// the page meant to open. When the system cannot open it, or the rule refuses it, the page shows
// the address for the reader to copy.

import { PageState } from './pageState.svelte';

const SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);
// The scheme, then a word character and at least one more character.
const OPEN_RULE = /^((mailto:\w+)|(tel:\w+)|(https?:\/\/\w+)).+/;

/** The serialised address the system may open for `href`, or null. */
export function systemAddress(href: string): string | null {
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    return null;
  }
  if (!SCHEMES.has(url.protocol)) return null;
  return OPEN_RULE.test(url.href) ? url.href : null;
}

/** The address shown when a link could not be opened, or null while none is shown. */
export const linkNotice = new PageState<string | null>(null);

/**
 * Opens `href` with the system through `open` (the shell's open); when the rule refuses it or
 * the system fails, the notice shows the address instead. Never opens a window of the page.
 */
export async function openExternal(href: string, open: (address: string) => Promise<void>): Promise<void> {
  const address = systemAddress(href);
  if (address === null) {
    linkNotice.set(href.trim());
    return;
  }
  try {
    await open(address);
  } catch {
    linkNotice.set(address);
  }
}
