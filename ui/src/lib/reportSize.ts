// An element's inner size (its client width and height) as the page last laid it out, told by a
// resize observer: once the page is first laid out and whenever the size changes after. Unlike a
// size binding, it never asks for the size itself, which, while the page is still being built
// (a start, a view swapped in), lays the whole page out once more before its first frame.

export interface InnerSize {
  width: number;
  height: number;
}

type Report = (size: InnerSize) => void;

export function reportSize(node: HTMLElement, report: Report): { update(next: Report): void; destroy(): void } {
  let current = report;
  // The observer reports after layout, so reading the size here measures nothing anew.
  const observer = new ResizeObserver(() => current({ width: node.clientWidth, height: node.clientHeight }));
  observer.observe(node);
  return {
    update(next) {
      current = next;
    },
    destroy() {
      observer.disconnect();
    },
  };
}
