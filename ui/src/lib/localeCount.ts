// Counts in the locale's digits and grouping. A first use of the locale's number data costs the
// page 15 ms and more, which the first screen would pay for the document card's word count. That
// count shows on the card's back, which is never on the first screen: until the main view has
// painted, counts are written in plain digits, and the viewer that wrote one writes it again.

import { whenPainted } from './deferred';

let grouped = false;
void whenPainted().then(() => (grouped = true));

/** Whether counts are written in the locale's form yet. */
export function countsGrouped(): boolean {
  return grouped;
}

/** `count` in the locale's form once the main view has painted, in plain digits before. */
export function countText(count: number): string {
  return grouped ? count.toLocaleString() : String(count);
}
