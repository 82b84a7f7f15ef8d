// The sidebar's tree as the user gets it with a large library: 20,000 Markdown documents in
// 2,000 folders (20 shelves of 100 boxes of 10), in the real window under Xvfb, drawn as the
// program draws for a user of this machine (painted directly without a GPU).
//
//   node bench/library_tree.mjs [rounds]        (after scripts/build)
//
// Printed, each as the median of the rounds (min, max):
// - the back end's scan alone: `doroze-invoke scan_directory` on the library, process included;
// - process start to painted tree: from the program's start (the kernel's clock of the process,
//   10 ms steps) to the page's mark two animation frames after the scanned tree went to the
//   sidebar: what a user waits for the tree;
// - of that, the rescan at start-up: from the page's mark at the start of the rescan;
// - beside it, the floor in the same rounds: WebKitGTK alone starting a window with a one-line
//   page and painting it (bench/tools/webkit_floor.cpp), from its spawn;
// - a file created on disk to painted tree: from the file's creation to that mark, through the
//   watcher, the event and a full rescan;
// - spotlight keystroke to painted: from each key's keydown to two animation frames after the
//   field's input, which filters the tree (with one shelf expanded, 100 folder rows) and the
//   spotlight's results; for a query that narrows letter by letter and one that matches nothing.
import { spawnSync } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { doroze, makeHome, programEnv, settingsWith, startDisplay, startDriver } from '../ui/window-tests/driver.mjs';
import { childrenOf, hasRenderNode, processStart, sleep, spread, startTraced } from './figures.mjs';

const root = path.resolve(import.meta.dirname, '..');
const rounds = Number(process.argv[2] ?? 5);
const SHELVES = 20;
const BOXES = 100;
const DOCS = 10;
const fmt = (values) => spread(values, { digits: 1 });
const floorProgram = path.join(path.dirname(doroze), 'doroze-webkit-floor');

// Painted as for a user of this machine: composited only with a GPU render node.
process.env.DOROZE_COMPOSITING ??= (await hasRenderNode()) ? 'on' : 'off';

async function makeLibrary(lib) {
  for (let s = 0; s < SHELVES; s++) {
    const writes = [];
    for (let b = 0; b < BOXES; b++) {
      const box = path.join(lib, `shelf-${String(s).padStart(2, '0')}`, `box-${String(b).padStart(3, '0')}`);
      await mkdir(box, { recursive: true });
      for (let d = 0; d < DOCS; d++) {
        const n = (s * BOXES + b) * DOCS + d;
        writes.push(writeFile(path.join(box, `note-${n}.md`), `# Note ${n}\n\nShelf ${s}, box ${b}. ${'Words to preview. '.repeat(20)}\n`));
      }
    }
    await Promise.all(writes);
  }
}

// The page's marks as epoch milliseconds.
async function marks(session, name) {
  return session.execute(`return performance.getEntriesByName(${JSON.stringify(name)}).map((m) => performance.timeOrigin + m.startTime);`);
}

async function waitForMark(session, name, after, timeout = 120_000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const found = (await marks(session, name)).find((t) => t > after);
    if (found !== undefined) return found;
    await sleep(20);
  }
  throw new Error(`no ${name} mark after ${after}`);
}

const display = await startDisplay();
const home = await makeHome();
const lib = path.join(home.home, 'Library');
const welcome = path.join(home.home, 'Documents', 'Raridar');
await makeLibrary(lib);
await mkdir(home.configDir, { recursive: true });
await writeFile(home.configFile, JSON.stringify(settingsWith([welcome, lib]), null, 2));
await home.windowSize(1200, 800);

const backEnd = [];
for (let i = 0; i < rounds + 1; i++) {
  const started = performance.now();
  const run = spawnSync(path.join(root, 'build/doroze-invoke'), ['scan_directory', JSON.stringify({ path: lib })], {
    env: { ...process.env, ...home.env },
    maxBuffer: 1 << 30,
  });
  if (run.status !== 0) throw new Error(`scan failed: ${run.stderr}`);
  if (i > 0) backEnd.push(performance.now() - started); // the first warms the file cache
  if (i === 0) console.log(`scan answer: ${(run.stdout.length / 1e6).toFixed(1)} MB of JSON`);
}

const driver = await startDriver(display.display, home);
const fromStart = [];
const floor = [];
const startupScan = [];
const eventScan = [];
const narrowing = [];
const nothing = [];
try {
  for (let i = 0; i < rounds; i++) {
    const floorRun = await startTraced(floorProgram, programEnv(display.display, home), { trace: 'exit' });
    floor.push(floorRun.steps['page main-painted']);
    await sleep(300);
    const session = await driver.newSession();
    const [program] = await childrenOf(driver.child.pid);
    const started = await processStart(program);
    const painted = await waitForMark(session, 'doroze:tree-painted', 0);
    const [start] = await marks(session, 'doroze:rescan-start');
    fromStart.push(painted - started);
    startupScan.push(painted - start);

    // A file created on disk, through the watcher, to the painted tree.
    await sleep(500);
    const created = Date.now();
    await writeFile(path.join(lib, 'shelf-00', 'box-000', `fresh-${i}.md`), '# Fresh\n');
    eventScan.push((await waitForMark(session, 'doroze:tree-painted', painted)) - created);

    // Keystrokes in the spotlight with the library and one shelf expanded.
    await session.click(await session.find(`.folder-row[data-path="${lib}"]`));
    await session.click(await session.find(`.folder-row[data-path="${path.join(lib, 'shelf-03')}"]`));
    await session.execute(`
      window.__keys = [];
      const input = document.querySelector('.spotlight-input');
      let down = 0;
      input.addEventListener('keydown', (e) => (down = e.timeStamp));
      input.addEventListener('input', () => {
        const from = down;
        requestAnimationFrame(() => requestAnimationFrame(() => window.__keys.push(performance.now() - from)));
      });`);
    const input = await session.find('.spotlight-input');
    await session.click(input);
    for (const [query, into] of [['note-3', narrowing], ['zzzz', nothing]]) {
      await session.execute("window.__keys = []; document.querySelector('.spotlight-input').value = ''; document.querySelector('.spotlight-input').dispatchEvent(new Event('input'));");
      await sleep(200);
      await session.execute('window.__keys = [];');
      for (const ch of query) {
        await session.type(input, ch);
        await sleep(60);
      }
      await session.waitFor(`return window.__keys.length >= ${query.length};`, 'the keystrokes');
      const keys = await session.execute("return window.__keys;");
      if (process.env.BENCH_VERBOSE) console.log(query, keys.map((k) => Math.round(k)).join(" "));
      into.push(...keys);
    }
    if (i === 0) await session.screenshot('bench-library-tree');
    await session.end();
    await sleep(300);
  }
} finally {
  await driver.stop();
  await home.remove();
  await display.stop();
}

console.log(`library of ${SHELVES * BOXES * DOCS} documents in ${SHELVES * BOXES} folders, ${rounds} rounds:`);
console.log(`  back-end scan alone (doroze-invoke):     ${fmt(backEnd)}`);
console.log(`  process start to painted tree:           ${fmt(fromStart)}`);
console.log(`    of that, the start-up rescan:          ${fmt(startupScan)}`);
console.log(`  floor, WebKitGTK with a one-line page:   ${fmt(floor)}`);
console.log(`  file created on disk to painted tree:    ${fmt(eventScan)}`);
console.log(`  spotlight keystroke to painted, narrowing "note-3": ${fmt(narrowing)}`);
console.log(`  spotlight keystroke to painted, no match "zzzz":    ${fmt(nothing)}`);
