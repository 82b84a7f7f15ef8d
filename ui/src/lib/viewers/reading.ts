// Which heading of a document is being read. An intersection observer keeps the headings inside
// the reading band (the viewport less 10% at the top and 40% at the bottom); the first of them
// becomes the candidate. At the very top the first heading counts, at the very end the last, so
// short final sections can still be reached. Nothing is measured on scroll but the sheet itself.
// A document drawn a part at a time hands its headings over as they enter and leave the page.

const EDGE = 10;

export interface ReadingBand {
  /** Headings now in the page, with their place in the document's order. */
  add(headings: Iterable<[HTMLElement, number]>): void;
  /** Headings that left the page. */
  remove(headings: Iterable<HTMLElement>): void;
  stop(): void;
}

/** Follows the reading band over `sheet`; `firstId` and `lastId` are the document's first and last headings. */
export function readingBand(sheet: HTMLElement, firstId: string, lastId: string, publish: (id: string) => void): ReadingBand {
  const order = new Map<HTMLElement, number>();
  const inBand = new Set<HTMLElement>();
  let candidate: string | null = null;
  let published: string | null = null;

  const show = (id: string) => {
    if (id === published) return;
    published = id;
    publish(id);
  };
  const atTop = () => sheet.scrollTop <= EDGE;
  const atEnd = () => Math.ceil(sheet.scrollTop + sheet.clientHeight) >= sheet.scrollHeight - EDGE;

  const observer = new IntersectionObserver(
    (entries) => {
      let changed = false;
      for (const entry of entries) {
        const heading = entry.target as HTMLElement;
        if (!order.has(heading)) continue; // left the page meanwhile
        if (entry.isIntersecting ? !inBand.has(heading) : inBand.has(heading)) changed = true;
        if (entry.isIntersecting) inBand.add(heading);
        else inBand.delete(heading);
      }
      if (!changed || inBand.size === 0) return;
      let first: HTMLElement | null = null;
      for (const heading of inBand) if (!first || order.get(heading)! < order.get(first)!) first = heading;
      candidate = first!.id;
      if (!atTop() && !atEnd()) show(candidate);
    },
    { rootMargin: '-10% 0px -40% 0px', threshold: 0 },
  );

  const onScroll = () => {
    if (atTop()) show(firstId);
    else if (atEnd()) show(lastId);
    else if (candidate !== null) show(candidate);
  };
  sheet.addEventListener('scroll', onScroll, { passive: true });
  // The first look waits for the next frame, when the page is laid out anyway: the band starts
  // as a document goes in, and measuring the sheet then would lay the page out an extra time.
  const firstLook = requestAnimationFrame(onScroll);
  return {
    add(headings) {
      for (const [heading, place] of headings) {
        if (heading.id === '' || order.has(heading)) continue;
        order.set(heading, place);
        observer.observe(heading);
      }
    },
    remove(headings) {
      for (const heading of headings) {
        if (!order.delete(heading)) continue;
        observer.unobserve(heading);
        inBand.delete(heading);
      }
    },
    stop() {
      cancelAnimationFrame(firstLook);
      observer.disconnect();
      sheet.removeEventListener('scroll', onScroll);
    },
  };
}

/** The h1 to h6 elements with an id inside `root`, in document order. */
export function headingsIn(root: ParentNode): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>('h1, h2, h3, h4, h5, h6')].filter((h) => h.id !== '');
}

/** Tracks every heading of a body drawn whole. */
export function trackReading(body: HTMLElement, sheet: HTMLElement, publish: (id: string) => void): () => void {
  const headings = headingsIn(body);
  if (headings.length === 0) return () => {};
  const band = readingBand(sheet, headings[0].id, headings[headings.length - 1].id, publish);
  band.add(headings.map((h, i) => [h, i]));
  return () => band.stop();
}
