// Start-up of the desktop program as the user gets it: from process start to the main view
// painted with the welcome document, in the real window under Xvfb, median of 10 starts; and the
// size of the page's main script after compression, with the icons that went into it.
//
//   node bench/startup.mjs [starts]        (after scripts/build)
//
// Each start is a fresh WebDriver session with an onboarded HOME, so the main view shows at
// once. "Painted" is the page's own mark, set two animation frames after the welcome document
// went into the sheet. Two clocks are given: from the session request (which includes the
// driver's own work) and from the process's start time in /proc (10 ms steps), split at the
// moment the page began to load.
import { readdir, readFile, mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { brotliCompressSync, gzipSync, constants } from 'node:zlib';
import { makeHome, startDisplay, startDriver } from '../ui/window-tests/driver.mjs';

const root = path.resolve(import.meta.dirname, '..');
const starts = Number(process.argv[2] ?? 10);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

// Epoch milliseconds at which process `pid` started: its start in clock ticks (10 ms) since
// boot, against the time since boot now.
async function processStart(pid) {
  const stat = await readFile(`/proc/${pid}/stat`, 'utf8');
  const startTicks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const upSeconds = Number((await readFile('/proc/uptime', 'utf8')).split(' ')[0]);
  return Date.now() - (upSeconds - startTicks / 100) * 1000;
}

async function childOf(pid) {
  const children = (await readFile(`/proc/${pid}/task/${pid}/children`, 'utf8')).trim().split(/\s+/);
  return Number(children[0]);
}

// When the page began to load and when it painted the main view, in epoch milliseconds.
async function pageTimes(session) {
  for (let i = 0; i < 1200; i++) {
    const times = await session.execute(
      "const m = performance.getEntriesByName('doroze:main-painted')[0]; return m ? [performance.timeOrigin, performance.timeOrigin + m.startTime] : null;",
    );
    if (times) return { navigated: times[0], painted: times[1] };
    await sleep(25);
  }
  throw new Error('the main view never painted');
}

async function startUp() {
  const display = await startDisplay();
  const home = await makeHome();
  await mkdir(home.configDir, { recursive: true });
  // An onboarded record with the default library folder, so that the main view comes straight
  // after the loading screen and the welcome document's folder is known already.
  const config = {
    directories: [{ path: path.join(home.home, 'Documents', 'Raridar'), enabled_formats: null }],
    defaults: { enabled_formats: ['plaintext', 'markdown', 'csv', 'json', 'yaml', 'fountain', 'ini', 'code'] },
    appearance: { theme: 'midnight', font: 'serif', font_size: 18, vibrancy: true },
    layout: { left_sidebar_width: 240, right_sidebar_width: 260, island_position: 'Bottom', left_sidebar_visible: true, right_sidebar_visible: true },
    onboarded: true,
  };
  await writeFile(home.configFile, JSON.stringify(config, null, 2));
  const driver = await startDriver(display.display, home);
  const fromRequest = [];
  const fromProcess = [];
  const toPage = [];
  const inPage = [];
  try {
    for (let i = 0; i < starts + 1; i++) {
      const requested = Date.now();
      const session = await driver.newSession();
      const started = await processStart(await childOf(driver.child.pid));
      const { navigated, painted } = await pageTimes(session);
      await session.end();
      await sleep(300);
      if (i === 0) continue; // the first start warms the file cache
      fromRequest.push(painted - requested);
      fromProcess.push(painted - started);
      toPage.push(navigated - started);
      inPage.push(painted - navigated);
    }
  } finally {
    await driver.stop();
    await home.remove();
    await display.stop();
  }
  return { fromRequest, fromProcess, toPage, inPage };
}

async function bundle() {
  const dist = path.join(root, 'build/ui-dist/assets');
  const name = (await readdir(dist)).find((f) => f.endsWith('.js'));
  const script = await readFile(path.join(dist, name));
  const gzip = gzipSync(script, { level: 9 }).length;
  const brotli = brotliCompressSync(script, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  // Which icons are in it: those all of whose outlines the script carries; icons that share
  // their outlines are one drawing under several names.
  const icons = path.join(root, 'ui/node_modules/@hugeicons/core-free-icons/dist/esm');
  const text = script.toString('utf8');
  const drawings = new Map();
  for (const file of await readdir(icons)) {
    if (!file.endsWith('Icon.js')) continue;
    const outlines = [...(await readFile(path.join(icons, file), 'utf8')).matchAll(/d: "([^"]+)"/g)].map((m) => m[1]);
    if (outlines.length === 0 || !outlines.every((d) => text.includes(d))) continue;
    const key = outlines.join('|');
    drawings.set(key, [...(drawings.get(key) ?? []), file.replace(/\.js$/, '')]);
  }
  const found = [...drawings.values()].map((names) => names.join('='));
  return { name, raw: script.length, gzip, brotli, icons: found };
}

const { fromRequest, fromProcess, toPage, inPage } = await startUp();
const js = await bundle();
const fmt = (values) => `median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)})`;
console.log(`start-up to the painted welcome document, ${starts} starts in the real window:`);
console.log(`  from process start:   ${fmt(fromProcess)}`);
console.log(`  from session request: ${fmt(fromRequest)}`);
console.log(`    process start to the page's navigation: ${fmt(toPage)}`);
console.log(`    navigation to the painted main view:    ${fmt(inPage)}`);
console.log(`main script ${js.name}: ${js.raw} B, gzip -9 ${js.gzip} B, brotli 11 ${js.brotli} B`);
console.log(`icon drawings in it (${js.icons.length}): ${js.icons.join(', ')}`);
