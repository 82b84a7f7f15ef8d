// Keeps the direct children of a container in the settings masonry: each child gets the column
// width and is moved into place by a translation, and the container takes the tallest column's
// height. The layout runs at most once per animation frame, after the container was created,
// resized or changed inside, and after any card changed its size (a row sliding open).

import { layoutSettingsCards } from './settingsPanel';

export function masonry(container: HTMLElement): { destroy(): void } {
  let frame = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const layout = () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
    frame = 0;
    timer = undefined;
    const cards = [...container.children] as HTMLElement[];
    const style = getComputedStyle(container);
    const width = container.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const { columnWidth } = layoutSettingsCards(width, []);
    for (const card of cards) card.style.width = `${columnWidth}px`;
    const placed = layoutSettingsCards(
      width,
      cards.map((card) => card.offsetHeight),
    );
    cards.forEach((card, i) => {
      const { x, y } = placed.placements[i];
      card.style.transform = `translate(${x}px, ${y}px)`;
    });
    container.style.height = `${placed.height}px`;
    container.dataset.placed = ''; // the cards glide from here on, not from the first frame
    mutations.takeRecords(); // the layout's own style writes are no change inside
  };

  // A page that draws no frames (a window out of sight) still gets its layout, a little later.
  const schedule = () => {
    if (frame) return;
    frame = requestAnimationFrame(layout);
    timer = setTimeout(layout, 100);
  };

  const mutations = new MutationObserver(schedule);
  mutations.observe(container, { childList: true, subtree: true, attributes: true, characterData: true });

  let observedCards = new Set<Element>();
  const sizes = new ResizeObserver(schedule);
  const followCards = () => {
    const now = new Set(container.children);
    for (const card of observedCards) if (!now.has(card)) sizes.unobserve(card);
    for (const card of now) if (!observedCards.has(card)) sizes.observe(card);
    observedCards = now;
  };
  const children = new MutationObserver(() => {
    followCards();
    schedule();
  });
  children.observe(container, { childList: true });
  sizes.observe(container);
  followCards();
  schedule();

  return {
    destroy() {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
      mutations.disconnect();
      children.disconnect();
      sizes.disconnect();
    },
  };
}
