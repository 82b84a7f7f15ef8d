// Start-up of the desktop program as the user gets it: from process start to the main view
// painted with the welcome document, in the real window under Xvfb, median of 10 starts; and the
// size of the page's main script after compression, with the icons that went into it.
//
//   node bench/startup.mjs [starts] [--baseline DIR]        (after scripts/build)
//
// Every start uses one onboarded HOME (warm caches, as a user's), so the main view shows at
// once, and a session bus of its own, as a desktop session has one. "Painted" is the page's own
// mark, set two animation frames after the welcome document went into the sheet. The starts of
// each round run one after the other, so that the machine's load falls on all of them alike:
//
//   direct     the program started as a user starts it, with DOROZE_STARTUP_TRACE=exit: it
//              reports its steps and ends once painted. Clock: from just before the spawn. The
//              window has the program's first size (no window kept from an earlier run).
//   grown      the same in the 1200x800 window onboarding leaves and the program keeps: what an
//              onboarded user starts, and the floor's size.
//   composited the same with compositing forced on (DOROZE_COMPOSITING=on), as on a machine
//              with a GPU; here WebKit's GL then runs in software.
//   driver     a fresh WebKitWebDriver session that starts the program with --automation
//              (composited, as the driver's screenshots need); from the process's start time in
//              /proc (10 ms steps) and from the session request.
//   baseline   with --baseline DIR: the direct, grown and driver start of DIR/doroze, a build
//              of another commit; its direct and grown starts run next to this build's, in
//              turn first, and the difference is printed pair by pair.
//   floor      bench/tools/webkit_floor.cpp: GTK and one web view painting a one-line page, with
//              the same rendering choice and the same clock, what WebKitGTK alone costs here.
//              It reports its page's navigation too, so each start's time above the floor is
//              split at the navigation: before it the program and the page's process starting,
//              after it the page's own work (its document, script and first screen).
//   still      the floor program painting a still copy of the grown start's first screen (its
//              document and style, no script): what the engine takes for that screen itself,
//              so that the grown start less it is what the page's script adds.
import { readdir, readFile, mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { brotliCompressSync, gzipSync, constants } from 'node:zlib';
import { doroze, makeHome, programEnv, startDisplay, startDriver } from '../ui/window-tests/driver.mjs';
import { childrenOf, median, processStart, sleep, spread, startSessionBus, startTraced } from './figures.mjs';

const root = path.resolve(import.meta.dirname, '..');
const args = process.argv.slice(2);
const baselineAt = args.indexOf('--baseline');
const baseline = baselineAt >= 0 ? path.resolve(args.splice(baselineAt, 2)[1], 'doroze') : null;
const starts = Number(args[0] ?? 10);
const floorProgram = path.join(path.dirname(doroze), 'doroze-webkit-floor');

// When the page painted the main view, in epoch milliseconds, asked through the driver.
async function paintedThroughDriver(session) {
  for (let i = 0; i < 1200; i++) {
    const painted = await session.execute(
      "const m = performance.getEntriesByName('doroze:main-painted')[0]; return m ? performance.timeOrigin + m.startTime : null;",
    );
    if (painted) return painted;
    await sleep(25);
  }
  throw new Error('the main view never painted');
}

async function driverStart(driver, binary) {
  const requested = Date.now();
  const session = await driver.newSession({ binary });
  const [program] = await childrenOf(driver.child.pid);
  const started = await processStart(program);
  const painted = await paintedThroughDriver(session);
  await session.end();
  return { fromProcess: painted - started, fromRequest: painted - requested };
}

// The program alone, reporting its steps on stderr and ending once painted; resolves with each
// step's time from the spawn.
async function directStart(env, binary = doroze, args = []) {
  const { steps } = await startTraced(binary, env, { trace: 'exit', args });
  // The page's files carry their content's hash in their names; the steps name them by role.
  for (const [step, at] of Object.entries(steps)) {
    if (/^asked for \/assets\/index-[^/]*\.js$/.test(step)) steps['asked for the main script'] ??= at;
  }
  return steps;
}

// Runs in the page: its document as its first frame had it, with every rule of the main style
// written in, no script but the floor's "painted" report, and the pre-drawn shadow as data
// instead of a blob.
async function copyFirstScreen() {
  const asData = (url) =>
    fetch(url)
      .then((response) => response.blob())
      .then((blob) => new Promise((resolve) => Object.assign(new FileReader(), { onload: (e) => resolve(e.target.result) }).readAsDataURL(blob)));
  const copy = document.documentElement.cloneNode(true);
  // The page's policy would refuse the report; nothing else in the copy runs.
  for (const element of copy.querySelectorAll('script, link, style, meta[http-equiv]')) element.remove();
  // The pieces that load once the main view has painted are left out, their style with them: the
  // settings panel is the one of them in the main view.
  for (const element of copy.querySelectorAll('.settings-area > *')) element.remove();
  const rules = [];
  for (const sheet of document.styleSheets) {
    if (sheet.href && !/\/assets\/index-[^/]*\.css$/.test(sheet.href)) continue;
    rules.push(...[...sheet.cssRules].map((rule) => rule.cssText));
  }
  const style = document.createElement('style');
  style.textContent = rules.join('\n');
  copy.querySelector('head').append(style);
  const report = document.createElement('script');
  report.textContent =
    'requestAnimationFrame(() => requestAnimationFrame(() => webkit.messageHandlers.painted.postMessage([performance.timeOrigin, performance.timeOrigin + performance.now()])))';
  copy.querySelector('body').append(report);
  let html = '<!doctype html>' + copy.outerHTML;
  for (const blob of new Set(html.match(/blob:[^)"'&\s]+/g) ?? [])) html = html.split(blob).join(await asData(blob));
  return { html, width: innerWidth, height: innerHeight };
}

// The main view's first screen as the grown start paints it, made still (copyFirstScreen). Loaded
// by the floor program, it shows what WebKitGTK itself takes to paint this screen: what the
// grown start takes beyond it is the page's script.
async function stillFirstScreen(display, home) {
  const driver = await startDriver(display, home);
  try {
    const session = await driver.newSession();
    await paintedThroughDriver(session);
    await sleep(500);
    const page = await session.executeAsync(
      `const done = arguments[arguments.length - 1]; (${copyFirstScreen})().then(done, (e) => done({ error: String(e) }));`,
    );
    await session.end();
    if (page.error) throw new Error(`the first screen could not be copied: ${page.error}`);
    const file = path.join(home.home, 'still-first-screen.html');
    await writeFile(file, page.html);
    return { file, width: page.width, height: page.height, bytes: page.html.length };
  } finally {
    await driver.stop();
  }
}

async function startUp() {
  const bus = await startSessionBus();
  process.env.DBUS_SESSION_BUS_ADDRESS = bus.address; // the driver and the program inherit it
  const display = await startDisplay();
  const home = await makeHome();
  const grown = await makeHome();
  await grown.windowSize(1200, 800);
  // An onboarded record with the default library folder, so that the main view comes straight
  // after the loading screen and the welcome document's folder is known already.
  const onboarded = (at) => ({
    directories: [{ path: path.join(at.home, 'Documents', 'Raridar'), enabled_formats: null }],
    defaults: { enabled_formats: ['plaintext', 'markdown', 'csv', 'json', 'yaml', 'fountain', 'ini', 'code'] },
    appearance: { theme: 'midnight', font: 'serif', font_size: 18, vibrancy: true },
    layout: { left_sidebar_width: 240, right_sidebar_width: 260, island_position: 'Bottom', left_sidebar_visible: true, right_sidebar_visible: true },
    onboarded: true,
  });
  for (const at of [home, grown]) {
    await mkdir(at.configDir, { recursive: true });
    await writeFile(at.configFile, JSON.stringify(onboarded(at), null, 2));
  }
  const env = programEnv(display.display, home);
  const grownEnv = programEnv(display.display, grown);
  const still = await stillFirstScreen(display.display, grown);
  const driver = await startDriver(display.display, home);
  const runs = { still, stillStarts: [], floor: [], direct: [], grown: [], composited: [], driver: [], request: [], baseline: [], baselineRequest: [], baselineDirect: [], baselineGrown: [] };
  try {
    for (let i = 0; i < starts + 1; i++) {
      // With a baseline, each direct and grown start of this build runs next to the baseline's,
      // which goes first in every other round: a start's place in the round weighs on both alike.
      const pair = async (startEnv) => {
        const ours = async () => (await sleep(300), await directStart(startEnv));
        const theirs = async () => baseline && (await sleep(300), await directStart(startEnv, baseline));
        if (!baseline || i % 2 === 0) return [await ours(), await theirs()];
        const first = await theirs();
        return [await ours(), first];
      };
      const floor = await directStart(env, floorProgram);
      const stillStart = (await sleep(300), await directStart(env, floorProgram, ['--page', still.file]));
      const [direct, baselineDirect] = await pair(env);
      const [grown, baselineGrown] = await pair(grownEnv);
      const round = {
        floor,
        direct,
        grown,
        composited: (await sleep(300), await directStart({ ...env, DOROZE_COMPOSITING: 'on' })),
        driver: (await sleep(300), await driverStart(driver)),
        baseline: baseline && (await sleep(300), await driverStart(driver, baseline)),
        baselineDirect,
        baselineGrown,
      };
      await sleep(300);
      if (i === 0) continue; // the first round warms the file cache
      runs.floor.push(round.floor);
      runs.stillStarts.push(stillStart);
      runs.direct.push(round.direct);
      runs.grown.push(round.grown);
      runs.composited.push(round.composited);
      runs.driver.push(round.driver.fromProcess);
      runs.request.push(round.driver.fromRequest);
      if (round.baseline) {
        runs.baseline.push(round.baseline.fromProcess);
        runs.baselineRequest.push(round.baseline.fromRequest);
        runs.baselineDirect.push(round.baselineDirect);
        runs.baselineGrown.push(round.baselineGrown);
      }
    }
  } finally {
    await driver.stop();
    await home.remove();
    await grown.remove();
    await display.stop();
    bus.stop();
  }
  return runs;
}

async function bundle() {
  const dist = path.join(root, 'build/ui-dist/assets');
  const scripts = (await readdir(dist)).filter((f) => f.endsWith('.js'));
  const name = scripts.find((f) => f.startsWith('index')) ?? scripts[0]; // the entry, not a lazy part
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

// The steps of a direct start, in the order they happen, with the page's own marks.
const STEPS = [
  ['main', 'main() entered (exec, dynamic linking)'],
  ['gtk initialised', 'GTK and the display'],
  ['web context created', 'web context'],
  ['window created', 'window and web view'],
  ['page load started', 'window shown, page asked for'],
  ['application built', 'settings and stores loaded'],
  ['setup hook done', 'setup hook (watcher, feeds)'],
  ['page navigation start', 'web process up, navigation'],
  ['asked for the main script', 'main script asked for'],
  ['page script evaluating', 'main script arrived and compiled'],
  ['page script running', 'main script running (its modules ran)'],
  ['page app mounted', 'app mounted'],
  ['answered get_settings', 'get_settings answered'],
  ['answered open_welcome', 'open_welcome answered'],
  ['page settings loaded', 'settings in the page'],
  ['page welcome shown', 'welcome document in the sheet'],
  ['page main-painted', 'painted'],
];

const loadBefore = (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');
const runs = await startUp();
const loadAfter = (await readFile('/proc/loadavg', 'utf8')).split(' ').slice(0, 3).join(' ');
const js = await bundle();
const fmt = (values) => spread(values);
const painted = (steps) => steps['page main-painted'];
console.log(`start-up to the painted welcome document, ${starts} starts in the real window (load ${loadBefore} → ${loadAfter}):`);
console.log(`  floor, WebKitGTK with a one-line page: ${fmt(runs.floor.map(painted))}`);
console.log(`  direct, as the user starts it:       ${fmt(runs.direct.map(painted))}`);
console.log(`  direct, compositing forced on:       ${fmt(runs.composited.map(painted))}`);
console.log(`  driver session, from process start:  ${fmt(runs.driver)}`);
console.log(`  driver session, from the request:    ${fmt(runs.request)}`);
// Above the floor, start by start: each start's figure less the floor's of the same round.
const aboveFloor = (starts) => starts.map((steps, i) => painted(steps) - painted(runs.floor[i]));
console.log(`  direct above the floor, paired by round: ${fmt(aboveFloor(runs.direct))}`);
console.log(`  grown, in the 1200x800 window kept:   ${fmt(runs.grown.map(painted))}`);
console.log(`  grown above the floor, paired by round:  ${fmt(aboveFloor(runs.grown))}`);
// From the page's navigation on, the page's own work (its document, script, first screen); before
// it, the program's and WebKit's start and the page's process coming up.
const navigation = (steps) => steps['page navigation start'];
const fromNavigation = (steps) => painted(steps) - navigation(steps);
const upToNavigation = (starts) => starts.map((steps, i) => navigation(steps) - navigation(runs.floor[i]));
const pageAboveFloor = (starts) => starts.map((steps, i) => fromNavigation(steps) - fromNavigation(runs.floor[i]));
console.log(`  navigation to painted, floor:          ${fmt(runs.floor.map(fromNavigation))}`);
// The floor program painting the grown start's first screen, still: what the engine takes for
// that screen's document, style, layout and paint, with no script of the page's.
const { still } = runs;
console.log(`  still first screen (${still.width}x${still.height}, ${still.bytes} B) in the floor program: ${fmt(runs.stillStarts.map(painted))}`);
console.log(`  still first screen above the floor, paired by round:    ${fmt(aboveFloor(runs.stillStarts))}`);
console.log(`  navigation to painted, still first screen:              ${fmt(runs.stillStarts.map(fromNavigation))}`);
const aboveStill = (starts) => starts.map((steps, i) => painted(steps) - painted(runs.stillStarts[i]));
console.log(`  grown above the still first screen, paired by round:    ${fmt(aboveStill(runs.grown))}`);
console.log(`  navigation to painted, direct / grown: ${fmt(runs.direct.map(fromNavigation))} / ${fmt(runs.grown.map(fromNavigation))}`);
console.log(`  of the direct start above the floor, up to the navigation / after it: ${fmt(upToNavigation(runs.direct))} / ${fmt(pageAboveFloor(runs.direct))}`);
console.log(`  of the grown start above the floor, up to the navigation / after it:  ${fmt(upToNavigation(runs.grown))} / ${fmt(pageAboveFloor(runs.grown))}`);
if (baseline) {
  console.log(`  baseline ${path.relative(root, baseline)}, direct, as the user starts it: ${fmt(runs.baselineDirect.map(painted))}`);
  console.log(`  baseline ${path.relative(root, baseline)}, direct above the floor, paired by round: ${fmt(aboveFloor(runs.baselineDirect))}`);
  console.log(`  baseline ${path.relative(root, baseline)}, grown above the floor, paired by round: ${fmt(aboveFloor(runs.baselineGrown))}`);
  // This build less the baseline, start by start: the pairs ran one after the other.
  const lessBaseline = (ours, theirs) => ours.map((steps, i) => painted(steps) - painted(theirs[i]));
  console.log(`  this build less the baseline, direct, paired by round: ${fmt(lessBaseline(runs.direct, runs.baselineDirect))}`);
  console.log(`  this build less the baseline, grown, paired by round:  ${fmt(lessBaseline(runs.grown, runs.baselineGrown))}`);
  console.log(`  baseline ${path.relative(root, baseline)}, driver, from process start: ${fmt(runs.baseline)}`);
  console.log(`  baseline ${path.relative(root, baseline)}, driver, from the request:   ${fmt(runs.baselineRequest)}`);
}
// Each step's median in the direct and the grown start, side by side: where the larger window's
// time goes.
console.log('  start by step (median ms from the spawn): direct, grown');
for (const [key, label] of STEPS) {
  const at = (starts) => starts.map((steps) => steps[key]).filter((v) => v !== undefined);
  const [direct, grown] = [at(runs.direct), at(runs.grown)];
  const column = (values) => (values.length ? median(values).toFixed(0) : '-').padStart(5);
  if (direct.length || grown.length) console.log(`    ${column(direct)} ${column(grown)}  ${label}`);
}
console.log('  floor start by step (median ms from the spawn):');
for (const key of ['main', 'gtk initialised', 'window created', 'page load started', 'page navigation start', 'page main-painted']) {
  const values = runs.floor.map((steps) => steps[key]).filter((v) => v !== undefined);
  if (values.length) console.log(`    ${median(values).toFixed(0).padStart(5)}  ${key}`);
}
console.log(`main script ${js.name}: ${js.raw} B, gzip -9 ${js.gzip} B, brotli 11 ${js.brotli} B`);
console.log(`icon drawings in it (${js.icons.length}): ${js.icons.join(', ')}`);
