// Work that the first screen does and whose first run in a fresh page costs far more than any
// later one: the first number written with the locale's digit grouping loads the locale's data
// (15 ms and more here), which the document card's word count would otherwise pay as the first
// document goes in. Run while the start-up's first answers are out: hidden when they are slow to
// come, and no dearer than before when they are quick.

/** Returns what it wrote, so that the work cannot be left out as unused. */
export function warmUp(): string {
  return (1234).toLocaleString();
}
