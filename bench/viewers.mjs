// The viewers on large documents as the user gets them, in the real window under Xvfb: Markdown
// documents of the given sizes (20 MB by default), a 5,000-row CSV, package locks of 2 MB and
// 20 MB, a 20 MB log, and a small page (60 KB of Markdown) for the rate this machine scrolls at.
// For each: the time from asking to open it to the first frame painted with its content, then a
// scripted scroll through it (one step per frame for about three seconds) with the frames it got
// and how long they took, and the peak memory of the program's web process.
// Each case runs in a program of its own; with --against the same cases run in another build too
// (an earlier one, say), one after the other in the same run.
//
// The cases run twice: drawn as the program draws for a user of this machine (composited on a
// GPU; without one, WebKit paints directly), then composited in software, which is how the
// window suites draw under WebDriver on a machine without a GPU.
//
// With --rounds=N each case runs N times, the builds taking turns; --only=text keeps the cases
// whose name holds the text (--only=a|b: either).
//
//   node bench/viewers.mjs [megabytes...] [--against=path/to/doroze] [--limit=seconds] [--rounds=N] [--only=text]   (after scripts/build)
import { access, constants, mkdir, readdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { csvRows, logLines, longMarkdown, onboardedConfig, packageLock, writeDocuments } from '../ui/testdata/documents.mjs';
import { doroze, makeHome, startDisplay, startDriver, webProcessMemory } from '../ui/window-tests/driver.mjs';

const options = process.argv.slice(2);
const sizes = options.filter((a) => !a.startsWith('--')).map(Number);
const against = options.find((a) => a.startsWith('--against='))?.slice('--against='.length);
const limitMs = Number(options.find((a) => a.startsWith('--limit='))?.slice('--limit='.length) ?? 300) * 1000;
const rounds = Number(options.find((a) => a.startsWith('--rounds='))?.slice('--rounds='.length) ?? 1);
const only = options.find((a) => a.startsWith('--only='))?.slice('--only='.length);
if (sizes.length === 0) sizes.push(20);

function markdownOfSize(bytes) {
  const section = longMarkdown(1).length;
  return longMarkdown(Math.ceil(bytes / section));
}

// Runs in the page: opens the document, waits for `selector` to have content and the sheet to
// say this document is drawn and in place (the welcome document's content is there before), and
// resolves with the milliseconds to the first frame after that.
const OPEN = `
const [file, selector, limit, done] = arguments;
const start = performance.now();
window.__dorozeTest.openDocument(file);
const check = () => {
  const element = document.querySelector(selector);
  const placed = document.querySelector('main.content-sheet')?.dataset.restoredFor === file;
  if (placed && element && element.childElementCount > 0) requestAnimationFrame(() => done(performance.now() - start));
  else if (performance.now() - start > limit) done(null);
  else requestAnimationFrame(check);
};
requestAnimationFrame(check);`;

// Runs in the page: resolves once `selector` has stopped growing, with the milliseconds it took.
const SETTLED = `
const [selector, done] = arguments;
const start = performance.now();
let count = -1;
let since = start;
const check = () => {
  const now = document.querySelector(selector).childElementCount;
  if (now !== count) { count = now; since = performance.now(); }
  if (performance.now() - since > 500) done(since - start);
  else setTimeout(check, 50);
};
check();`;

// Runs in the page: scrolls the first of `selectors` that can scroll, in `steps` frames, either by `stepPx` per frame (reading)
// or from top to bottom (a sweep, every frame new content), and resolves with the intervals
// between the frames.
const SCROLL = `
const [selectors, steps, stepPx, done] = arguments;
const scroller = selectors.map((s) => document.querySelector(s)).find((e) => e && e.scrollHeight > e.clientHeight + 1) ?? document.querySelector(selectors[0]);
scroller.scrollTop = 0;
const range = stepPx > 0 ? Math.min(stepPx * steps, scroller.scrollHeight - scroller.clientHeight) : scroller.scrollHeight - scroller.clientHeight;
const intervals = [];
let last = null;
let step = 0;
const frame = (now) => {
  if (last !== null) intervals.push(now - last);
  last = now;
  if (step > steps) return done({ intervals, range, reached: scroller.scrollTop });
  scroller.scrollTop = (range * step) / steps;
  step++;
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);`;

const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(q * values.length))];

function report(name, paint, settled, kind, scroll) {
  const total = scroll.intervals.reduce((a, b) => a + b, 0);
  const long = scroll.intervals.filter((t) => t > 50).length;
  console.log(
    `${name.padEnd(26)} first paint ${paint.toFixed(0).padStart(6)} ms, all drawn ${settled.toFixed(0).padStart(6)} ms later | ${kind}: ${scroll.intervals.length} frames in ${total.toFixed(0)} ms` +
      ` = ${((scroll.intervals.length * 1000) / total).toFixed(1)} fps, median ${quantile(scroll.intervals, 0.5).toFixed(1)} ms,` +
      ` p95 ${quantile(scroll.intervals, 0.95).toFixed(1)} ms, worst ${Math.max(...scroll.intervals).toFixed(0)} ms, ${long} over 50 ms` +
      ` (range ${scroll.range}px)`,
  );
}

// The program composites when it may open a GPU render node, as the window itself decides.
async function hasRenderNode() {
  const names = await readdir('/dev/dri').catch(() => []);
  for (const name of names.filter((n) => n.startsWith('renderD'))) {
    if (await access(path.join('/dev/dri', name), constants.R_OK | constants.W_OK).then(() => true, () => false)) return true;
  }
  return false;
}
const gpu = await hasRenderNode();
const modes = [
  { label: gpu ? 'as drawn here: composited on the GPU' : 'as drawn here: no GPU, painted directly', compositing: gpu ? 'on' : 'off' },
  ...(gpu ? [] : [{ label: 'composited in software, as under WebDriver', compositing: 'on' }]),
];

const display = await startDisplay();
const home = await makeHome();
const docs = path.join(home.home, 'docs');
await writeDocuments(docs);
const cases = [];
for (const size of sizes) {
  const markdown = markdownOfSize(size * 1024 * 1024);
  const file = `large-${size}mb.md`;
  await writeFile(path.join(docs, file), markdown);
  cases.push({ name: `Markdown ${(markdown.length / 1048576).toFixed(1)} MB`, file, drawn: '.markdown-content', scroller: ['main.content-sheet'] });
}
await writeFile(path.join(docs, 'rows.csv'), csvRows(5000));
cases.push({ name: 'CSV 5,000 rows x 6', file: 'rows.csv', drawn: '.csv-viewer tbody', scroller: ['.csv-viewer .table-area', 'main.content-sheet'] }); // an older build scrolls the table's own area
for (const megabytes of [2, 20]) {
  const file = `lock-${megabytes}mb.json`;
  await writeFile(path.join(docs, file), packageLock(megabytes * 1024 * 1024));
  cases.push({ name: `JSON ${megabytes} MB (package lock)`, file, drawn: '.json-viewer .rows-body', scroller: ['main.content-sheet'] });
}
await writeFile(path.join(docs, 'service.log'), logLines(20 * 1024 * 1024));
cases.push({ name: 'Log 20 MB', file: 'service.log', drawn: '.plaintext-viewer .text-body', scroller: ['main.content-sheet'] });
cases.push({ name: 'Markdown 60 KB (long.md)', file: 'long.md', drawn: '.markdown-content', scroller: ['main.content-sheet'] });
await mkdir(home.configDir, { recursive: true });
await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs, 'midnight')));
const builds = [{ label: 'this build', binary: doroze }, ...(against ? [{ label: `against ${against}`, binary: against }] : [])];

async function runCase(driver, c, build, mode) {
  const session = await driver.newSession({ binary: build.binary });
  const name = builds.length > 1 ? `${c.name} [${build.label}]` : c.name;
  try {
    await session.waitFor("return document.querySelector('.markdown-viewer h2') !== null;", 'the welcome document');
    await session.executeAsync(
      "const done = arguments[arguments.length - 1]; window.webkit.messageHandlers.doroze.postMessage({ cmd: 'plugin:window|set_size', args: { label: 'main', width: 1200, height: 800 } }).then(done, done);",
    );
    await session.request('POST', '/timeouts', { script: limitMs + 600_000 });
    const paint = await session
      .request('POST', '/execute/async', { script: OPEN, args: [path.join(docs, c.file), c.drawn, limitMs] }, limitMs + 60_000)
      .catch(() => null);
    if (paint === null) {
      console.log(`${name.padEnd(26)} did not open within ${limitMs / 1000} s`);
      return;
    }
    const settled = await session.request('POST', '/execute/async', { script: SETTLED, args: [c.drawn] }, 600_000);
    for (const [kind, stepPx] of [['reading scroll 100 px/frame', 100], ['sweep top to bottom', 0]]) {
      const scroll = await session.request('POST', '/execute/async', { script: SCROLL, args: [c.scroller, 180, stepPx] }, 600_000);
      report(name, paint, settled, kind, scroll);
    }
    const memory = await webProcessMemory(driver);
    if (memory) console.log(`${name.padEnd(26)} web process peak ${(memory.peakKb / 1024).toFixed(0)} MB`);
    if (mode.compositing === 'on') await session.screenshot(`bench-${c.file.replaceAll('.', '-')}-${mode.compositing === 'on' ? 'composited' : 'direct'}${build === builds[0] ? '' : '-against'}`);
  } catch (error) {
    // A build too slow for a step (a request over the driver's limit) gives no figures for it.
    console.log(`${name.padEnd(26)} gave no figures: ${error.cause?.code ?? error.message}`);
  } finally {
    await session.end().catch(() => {});
  }
}

try {
  for (const mode of modes) {
    console.log(`-- ${mode.label}`);
    // The program reads this when it starts; each driver's programs inherit it.
    process.env.DOROZE_COMPOSITING = mode.compositing;
    const driver = await startDriver(display.display, home);
    try {
      for (const c of cases.filter((c) => !only || only.split('|').some((part) => c.name.includes(part)))) {
        for (let round = 0; round < rounds; round++) for (const build of builds) await runCase(driver, c, build, mode);
      }
    } finally {
      await driver.stop();
    }
  }
} finally {
  await home.remove();
  await display.stop();
}
