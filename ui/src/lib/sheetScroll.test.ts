import { describe, expect, it, vi } from 'vitest';
import { scrollFraction, withSheetScroll } from './sheetScroll';

const box = (scrollTop: number, scrollHeight = 3000, clientHeight = 1000) => ({ scrollTop, scrollHeight, clientHeight, scrollTo: vi.fn() });

describe('the sheet in the context', () => {
  it.each([
    [0, 0],
    [1000, 0.5],
    [2000, 1],
    [2500, 1], // an overscroll stays at the end
  ])('scrolled %d of 2000 gives %d', (top, fraction) => expect(scrollFraction(box(top))).toBe(fraction));

  it('carries the share in view and scrolls by fraction, smooth unless told otherwise', () => {
    const sheet = box(0);
    const context = withSheetScroll({ title: 'Table of Contents', formatId: 'Markdown', items: [] }, sheet);
    expect(context.viewportFraction).toBeCloseTo(1 / 3);
    context.onScrollTo!(0.5);
    context.onScrollTo!(1, false);
    expect(sheet.scrollTo.mock.calls).toEqual([[{ top: 1000, behavior: 'smooth' }], [{ top: 2000, behavior: 'instant' }]]);
    expect(withSheetScroll(context, box(0, 500, 1000)).viewportFraction).toBe(1);
  });
});
