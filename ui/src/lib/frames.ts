// Work that must wait until the page has drawn a frame as it stands now: the first frame's
// callbacks run before that frame is drawn, so the work waits for the next one.

/** Runs `run` once a frame has been drawn; the answer cancels it. */
export function afterFrameDrawn(run: () => void): () => void {
  let frame = requestAnimationFrame(() => (frame = requestAnimationFrame(run)));
  return () => cancelAnimationFrame(frame);
}
