// Wide and long documents in the real window under Xvfb: CSVs of 21 rows by 10,000 and 100,000
// columns, a screenplay with one 2 MB scene, one with a single 2 MB line, scripts of 10 MB and 50 MB, a JSON object of a
// million keys and an INI file of a million sections. For each, in a program of its own: the time
// from asking to open it until it is shown at its place ("shown"); the longest the page went
// without answering from the request until it has been scrolled to its end, down and (a CSV)
// sideways (a timer every 5 ms in the page: its longest gap), and the slowest script run through
// the driver meanwhile; the elements in the page at the end; and the peak memory of the page's
// process. A case that is not shown within the limit is reported as such, with the memory it had
// reached; its program is ended.
//
// With --against the same cases run in another build as well (main's, say), the builds taking
// turns; --only=text keeps the cases whose name holds the text (--only=a|b: either); --runs=n
// runs each case n times and gives each figure's median. The machine's load (its one-minute
// average) is printed with each case, since a busy machine slows every figure.
//
//   node bench/wide_documents.mjs [--against=path/to/doroze] [--limit=seconds] [--only=text] [--runs=n]   (after scripts/build)
import { mkdir, writeFile } from 'node:fs/promises';
import { loadavg } from 'node:os';
import path from 'node:path';
import { longScript, manyKeysJson, manySectionsIni, oneLongElement, oneLongScene, onboardedConfig, wideCsv, writeDocuments } from '../ui/testdata/documents.mjs';
import { doroze, makeHome, startDisplay, startDriver, webProcessMemory } from '../ui/window-tests/driver.mjs';

const options = process.argv.slice(2);
const option = (name) => options.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3);
const against = option('against');
const limitMs = Number(option('limit') ?? 120) * 1000;
const only = option('only');
const runs = Math.max(1, Number(option('runs') ?? 1));
const MB = 1024 * 1024;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const SHEET = "document.querySelector('main.content-sheet')";
const TABLE_AREA = "document.querySelector('.csv-viewer .table-area')";
const cases = [
  { name: 'CSV 21 rows x 10,000 columns', file: 'wide-10k.csv', make: () => wideCsv(21, 10_000), shown: '.csv-viewer tbody td', sideways: true },
  { name: 'CSV 21 rows x 100,000 columns', file: 'wide-100k.csv', make: () => wideCsv(21, 100_000), shown: '.csv-viewer tbody td', sideways: true },
  { name: 'Fountain, one 2 MB scene', file: 'scene-2m.fountain', make: () => oneLongScene(2 * MB), shown: '.fountain-viewer .scene-heading' },
  { name: 'Fountain, one 2 MB line', file: 'line-2m.fountain', make: () => oneLongElement(2 * MB), shown: '.fountain-viewer .action' },
  { name: 'Fountain 10 MB', file: 'script-10m.fountain', make: () => longScript(10 * MB), shown: '.fountain-viewer .scene-heading' },
  { name: 'Fountain 50 MB', file: 'script-50m.fountain', make: () => longScript(50 * MB), shown: '.fountain-viewer .scene-heading' },
  { name: 'JSON object of 10^6 keys', file: 'keys-1m.json', make: () => manyKeysJson(1_000_000), shown: '.json-viewer .row' },
  { name: 'INI of 10^6 sections', file: 'sections-1m.ini', make: () => manySectionsIni(1_000_000), shown: '.ini-viewer .section-header' },
].filter((c) => !only || only.split('|').some((part) => c.name.includes(part)));

const display = await startDisplay();
const home = await makeHome();
const docs = path.join(home.home, 'docs');
await writeDocuments(docs);
for (const c of cases) {
  const text = c.make();
  c.megabytes = Buffer.byteLength(text) / MB;
  await writeFile(path.join(docs, c.file), text);
}
await mkdir(home.configDir, { recursive: true });
await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs, 'midnight')));
const builds = [{ label: 'this build', binary: doroze }, ...(against ? [{ label: `against ${against}`, binary: against }] : [])];

// A script through the driver, timed; null when it did not come back within `ms`.
async function timed(session, script, args, ms) {
  const asked = Date.now();
  const value = await session.request('POST', '/execute/sync', { script, args }, ms).catch(() => null);
  return { value, ms: Date.now() - asked };
}

async function runCase(driver, c, build) {
  const session = await driver.newSession({ binary: build.binary });
  const file = path.join(docs, c.file);
  let slowest = 0;
  const run = async (script, ...args) => {
    const { value, ms } = await timed(session, script, args, limitMs);
    slowest = Math.max(slowest, ms);
    return value;
  };
  try {
    await session.waitFor("return document.querySelector('.markdown-viewer h2') !== null;", 'the welcome document');
    await session.executeAsync(
      "const done = arguments[arguments.length - 1]; window.webkit.messageHandlers.doroze.postMessage({ cmd: 'plugin:window|set_size', args: { label: 'main', width: 1200, height: 800 } }).then(done, done);",
    );
    await session.waitFor("return performance.getEntriesByName('doroze:later pieces loaded').length > 0;", 'the page done starting');
    await run(
      `const probe = (window.__probe = { last: performance.now(), longest: 0 });
       probe.timer = setInterval(() => { const now = performance.now(); probe.longest = Math.max(probe.longest, now - probe.last); probe.last = now; }, 5);
       delete ${SHEET}.dataset.restoredFor;
       window.__dorozeTest.openDocument(arguments[0]);
       return true;`,
      file,
    );
    const start = Date.now();
    let shownMs = null;
    while (Date.now() - start < limitMs) {
      const shown = await run(`return ${SHEET}.dataset.restoredFor === arguments[0] && document.querySelector(arguments[1]) !== null;`, file, c.shown);
      if (shown) {
        shownMs = Date.now() - start;
        break;
      }
      await sleep(25);
    }
    if (shownMs === null) {
      const memory = await webProcessMemory(driver);
      return { failed: `not shown within ${limitMs / 1000} s`, peakMb: memory ? memory.peakKb / 1024 : undefined, slowest };
    }
    // Down to the end in a few steps, then (a CSV) sideways to its last column.
    const scrollers = [[SHEET, 'scrollTop', 'scrollHeight'], ...(c.sideways ? [[TABLE_AREA, 'scrollLeft', 'scrollWidth']] : [])];
    for (const [scroller, position, size] of scrollers) {
      for (const share of [0.25, 0.5, 0.75, 1, 1, 1]) {
        await run(`const s = ${scroller}; s.${position} = ${share} * s.${size}; return true;`);
        await session.executeAsync('const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
      }
    }
    const elements = await run('return document.getElementsByTagName("*").length;');
    const stall = await run('clearInterval(window.__probe.timer); return Math.round(Math.max(window.__probe.longest, performance.now() - window.__probe.last));');
    const memory = await webProcessMemory(driver);
    return { shownMs, stall, slowest, elements, peakMb: memory ? memory.peakKb / 1024 : undefined };
  } catch (error) {
    return { failed: `gave no figures: ${error.cause?.code ?? error.message}` };
  } finally {
    await session.end().catch(() => {});
  }
}

const median = (values) => {
  const sorted = values.filter((v) => v !== undefined).sort((a, b) => a - b);
  return sorted.length === 0 ? undefined : sorted[Math.floor((sorted.length - 1) / 2)];
};

// Each figure's median over the runs that gave figures; the first failure when none did.
function medianOf(results) {
  const good = results.filter((r) => !r.failed);
  if (good.length === 0) return results[0];
  return Object.fromEntries(['shownMs', 'stall', 'slowest', 'elements', 'peakMb'].map((key) => [key, median(good.map((r) => r[key]))]));
}

const driver = await startDriver(display.display, home);
try {
  for (const c of cases) {
    for (const build of builds) {
      const results = [];
      const loads = [];
      for (let run = 0; run < runs; run++) {
        results.push(await runCase(driver, c, build));
        loads.push(loadavg()[0]);
      }
      const r = medianOf(results);
      const label = `${c.name} (${c.megabytes.toFixed(1)} MB)${builds.length > 1 ? ` [${build.label}]` : ''}`;
      const load = `load ${loads.map((l) => l.toFixed(0)).join('/')}${runs > 1 ? `, median of ${runs}` : ''}`;
      const peak = r.peakMb === undefined ? '?' : `${r.peakMb.toFixed(0)} MB`;
      if (r.failed) console.log(`${label.padEnd(60)} ${r.failed}; web process peak ${peak} (${load})`);
      else
        console.log(
          `${label.padEnd(60)} shown ${r.shownMs} ms; longest stall ${r.stall} ms, slowest script ${r.slowest} ms; ${r.elements} elements at the end; web process peak ${peak} (${load})`,
        );
    }
  }
} finally {
  await driver.stop();
  await home.remove();
  await display.stop();
}
