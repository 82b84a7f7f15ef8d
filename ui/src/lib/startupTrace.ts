// Start-up marks for the start-up benchmark. The marks are always set (they cost nothing); the
// desktop program offers the "startupTrace" handler only when its start-up is traced, and then
// the page reports its marks there once the main view has painted.

interface MessageHandler {
  postMessage(message: unknown): void;
}

function traceHandler(): MessageHandler | undefined {
  const webkit = (window as { webkit?: { messageHandlers?: Record<string, MessageHandler> } }).webkit;
  return webkit?.messageHandlers?.startupTrace;
}

export function markStartup(step: string): void {
  performance.mark(`doroze:${step}`);
}

// The page's own marks and the loading of its documents and scripts, in epoch milliseconds.
function collectMarks(): [string, number][] {
  const origin = performance.timeOrigin;
  const marks: [string, number][] = [['navigation start', origin]];
  const [navigation] = performance.getEntriesByType('navigation') as PerformanceNavigationTiming[];
  if (navigation) {
    marks.push(['document received', origin + navigation.responseEnd]);
    marks.push(['DOMContentLoaded', origin + navigation.domContentLoadedEventEnd]);
  }
  for (const entry of performance.getEntriesByType('resource') as PerformanceResourceTiming[]) {
    marks.push([`loaded ${entry.name.replace(/^.*\//, '')}`, origin + entry.responseEnd]);
  }
  for (const entry of performance.getEntriesByType('mark')) {
    marks.push([entry.name.replace(/^doroze:/, ''), origin + entry.startTime]);
  }
  return marks.sort((a, b) => a[1] - b[1]);
}

/** Marks the main view as painted: two animation frames after the document went in. */
export function markPaintedAfterFrames(then: () => void = () => {}): void {
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      markStartup('main-painted');
      traceHandler()?.postMessage({ marks: collectMarks(), painted: true });
      then();
    }),
  );
}
