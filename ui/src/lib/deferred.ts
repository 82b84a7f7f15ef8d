// Pieces of the page that the first screen does not show (the settings panel, the popovers, the
// viewers of other formats, onboarding) live in chunks of their own, so the main script the
// window parses and runs before its first paint stays small. A piece that is needed now loads at
// once; one that will be needed later loads once the main view has painted, so that it is ready
// by the time the user reaches for it.

let notePaintedOnce: () => void = () => {};
const painted = new Promise<void>((resolve) => (notePaintedOnce = resolve));

/** Called once the main view has painted its first document. */
export function notePainted(): void {
  notePaintedOnce();
}

/** Resolves once the main view has painted. */
export function afterFirstPaint(): Promise<void> {
  return painted;
}
