// Which presses on the window's top regions move the window: the primary button, outside
// anything that is meant to be clicked.

import { appWindow } from './bridge';

const NOT_DRAGGABLE = 'button, input, textarea, select, a, [data-no-drag], .title-text, .small-title-text';

export function startsWindowDrag(button: number, target: EventTarget | null): boolean {
  if (button !== 0) return false;
  const element = target as Element | null;
  return !(element && typeof element.closest === 'function' && element.closest(NOT_DRAGGABLE));
}

/** A press on a top region: moves the window when it may; a window that cannot move is ignored. */
export function dragWindowFrom(event: MouseEvent): void {
  if (!startsWindowDrag(event.button, event.target)) return;
  event.preventDefault();
  appWindow.startDragging().catch(() => {});
}
