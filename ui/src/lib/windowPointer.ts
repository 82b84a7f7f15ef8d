// A press that follows the pointer over the whole window until the button is released.

/** Calls `onMove` on every pointer move and `onRelease` once, on release; returns a stop. */
export function followWindowPointer(onMove: (event: MouseEvent) => void, onRelease: (event: MouseEvent) => void): () => void {
  const stop = () => {
    window.removeEventListener('mousemove', onMove);
    window.removeEventListener('mouseup', up);
  };
  const up = (event: MouseEvent) => {
    stop();
    onRelease(event);
  };
  window.addEventListener('mousemove', onMove);
  window.addEventListener('mouseup', up);
  return stop;
}
