// A side list that can scroll (the right sidebar's context list, the library tree) is, to the
// engine painting directly, a scrolling area of its own, and for a while after the first scrolls
// of a page it is painted again with every frame in which the sheet scrolls: each such frame then
// paints the sidebar beside the sheet, at the cost of a third of the frame rate. While anything
// else in the page scrolls, the list is therefore no scrolling area (its place is kept, and the
// program can still move it); it is one again a moment after the other scroll has stopped, and
// at once when the pointer comes onto it: the reader's wheel there is for the list. Its
// scrollbar's room is kept (`scrollbar-gutter: stable` in its style), so nothing in it moves.

const QUIET_MS = 250;

export function restsWhileOthersScroll(node: HTMLElement): { destroy(): void } {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let pointerOver = false;
  const wake = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    node.style.overflowY = '';
  };
  const onScroll = (event: Event) => {
    const target = event.target;
    if (pointerOver || (target instanceof Node && node.contains(target))) return;
    if (timer === null) node.style.overflowY = 'hidden';
    else clearTimeout(timer);
    timer = setTimeout(wake, QUIET_MS);
  };
  const onEnter = () => {
    pointerOver = true;
    wake();
  };
  const onLeave = () => (pointerOver = false);
  document.addEventListener('scroll', onScroll, { capture: true, passive: true });
  node.addEventListener('pointerenter', onEnter);
  node.addEventListener('pointerleave', onLeave);
  return {
    destroy() {
      document.removeEventListener('scroll', onScroll, { capture: true });
      node.removeEventListener('pointerenter', onEnter);
      node.removeEventListener('pointerleave', onLeave);
      wake();
    },
  };
}
