// Pieces of the page that the first screen does not show (the settings panel, the popovers, the
// viewers of other formats, onboarding) live in chunks of their own, so the main script the
// window parses and runs before its first paint stays small. A piece that is needed now loads at
// once; one that will be needed later loads once the main view has painted, so that it is ready
// by the time the user reaches for it. When all of those have loaded, the page sets the
// performance mark "doroze:later pieces loaded".

import { markStartup } from './startupTrace';

let notePaintedOnce: () => void = () => {};
const painted = new Promise<void>((resolve) => (notePaintedOnce = resolve));
const waiting: Promise<unknown>[] = [];
let noted = false;

/** Called once the main view has painted its first document. */
export function notePainted(): void {
  if (noted) return;
  noted = true;
  notePaintedOnce();
  // Pieces asked for while the others load still count; the mark waits for all of them.
  const settle = (count: number): Promise<void> =>
    Promise.allSettled(waiting.slice(0, count)).then(() =>
      waiting.length > count ? settle(waiting.length) : markStartup('later pieces loaded'),
    );
  void painted.then(() => settle(waiting.length));
}

/** Resolves once the main view has painted its first document. */
export function whenPainted(): Promise<void> {
  return painted;
}

/** Loads `load` once the main view has painted. */
export function afterFirstPaint<T>(load: () => Promise<T>): Promise<T> {
  const loading = painted.then(load);
  waiting.push(loading);
  return loading;
}
