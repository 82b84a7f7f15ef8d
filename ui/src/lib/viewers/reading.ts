// Which heading of a document is being read. An intersection observer keeps the headings inside
// the reading band (the viewport less 10% at the top and 40% at the bottom); the first of them
// becomes the candidate. At the very top the first heading counts, at the very end the last, so
// short final sections can still be reached. Nothing is measured on scroll but the sheet itself.

const EDGE = 10;

export function trackReading(body: HTMLElement, sheet: HTMLElement, publish: (id: string) => void): () => void {
  const headings = [...body.querySelectorAll<HTMLElement>('h1, h2, h3, h4, h5, h6')].filter((h) => h.id !== '');
  if (headings.length === 0) return () => {};
  const order = new Map(headings.map((h, i) => [h, i]));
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
  for (const heading of headings) observer.observe(heading);

  const onScroll = () => {
    if (atTop()) show(headings[0].id);
    else if (atEnd()) show(headings[headings.length - 1].id);
    else if (candidate !== null) show(candidate);
  };
  sheet.addEventListener('scroll', onScroll, { passive: true });
  onScroll();
  return () => {
    observer.disconnect();
    sheet.removeEventListener('scroll', onScroll);
  };
}
