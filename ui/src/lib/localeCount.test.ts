import { expect, it } from 'vitest';
import { notePainted, whenPainted } from './deferred';
import { countText, countsGrouped } from './localeCount';

it("writes counts in plain digits until the main view has painted, in the locale's form after", async () => {
  expect(countsGrouped()).toBe(false);
  expect(countText(12345)).toBe('12345');
  notePainted();
  await whenPainted();
  expect(countsGrouped()).toBe(true);
  expect(countText(12345)).toBe((12345).toLocaleString());
});
