// Idle as the user leaves the window: the CPU the program's processes take while nothing happens,
// over a stretch of seconds, with the pointer resting in one place. The program starts as the
// user starts it (no WebDriver), in the real window under Xvfb with a session bus of its own,
// shows the welcome document, and the real X pointer is moved with xdotool. Beside it, in the
// same rounds, the floor: bench/tools/webkit_floor.cpp (GTK and one web view with a one-line
// page) left running with the pointer on it.
//
//   node bench/idle.mjs [rounds] [--seconds=10] [--only=text] [--against=path/to/doroze]   (after scripts/build)
//
// Printed for each place of the pointer, for the first stretch after the pointer came to rest
// and for the next one: the share of one core taken by the window's process (GTK, the
// commands), the web process (the page: script, style, layout, paint) and the network process,
// and their sum, as medians over the rounds (min, max).
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { onboardedConfig, writeDocuments } from '../ui/testdata/documents.mjs';
import { doroze, makeHome, programEnv, startDisplay, stopChild, xdotool } from '../ui/window-tests/driver.mjs';
import { cpuSeconds, now, processTree, sleep, spread, startSessionBus, startTraced } from './figures.mjs';

const args = process.argv.slice(2);
const option = (name) => args.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3);
const rounds = Number(args.find((a) => !a.startsWith('--')) ?? 3);
const seconds = Number(option('seconds') ?? 10);
const only = option('only');
const against = option('against');
const floorProgram = path.join(path.dirname(doroze), 'doroze-webkit-floor');

const SETTLE_MS = 8000;
const WIDTH = 1200;
const HEIGHT = 800;
// Where the pointer rests, in window coordinates (the layout of onboardedConfig: left sidebar
// 240 px, right sidebar 260 px, the sheet from 98 px down to the 36 px bar).
const PLACES = [
  { name: 'pointer outside the window', outside: true },
  { name: 'pointer on the sheet', x: 600, y: 400 },
  { name: 'pointer on the left sheet edge', x: 240 + 18, y: 400 },
  { name: 'pointer on the right sheet edge', x: WIDTH - 260 - 18, y: 400 },
  { name: 'pointer on the bottom bar', x: 600, y: HEIGHT - 18 },
];

const bus = await startSessionBus();
process.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
const display = await startDisplay();
const home = await makeHome();
const docs = path.join(home.home, 'docs');
await writeDocuments(docs);
await mkdir(home.configDir, { recursive: true });
await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs, 'midnight')));
await home.windowSize(WIDTH, HEIGHT);
const env = programEnv(display.display, home);

async function windowOf(pid) {
  for (let i = 0; i < 100; i++) {
    const ids = (await xdotool(display.display, 'search', '--onlyvisible', '--pid', String(pid)).catch(() => '')).trim().split('\n').filter(Boolean);
    if (ids.length) return ids[ids.length - 1];
    await sleep(50);
  }
  throw new Error(`no window of process ${pid}`);
}

// The share of a core each process group took over `seconds`, from the CPU time it used
// (the kernel's names are cut at 15 characters: "WebKitWebProces", "WebKitNetworkPr").
async function measure(pid) {
  const tree = await processTree(pid);
  const before = await Promise.all(tree.map((p) => cpuSeconds(p.pid)));
  const started = now();
  await sleep(seconds * 1000);
  const after = await Promise.all(tree.map((p) => cpuSeconds(p.pid)));
  const wall = (now() - started) / 1000;
  const groups = { window: 0, web: 0, network: 0 };
  tree.forEach((p, i) => {
    const share = ((after[i] - before[i]) / wall) * 100;
    if (p.name.startsWith('WebKitWebProc')) groups.web += share;
    else if (p.name.startsWith('WebKitNetwork')) groups.network += share;
    else groups.window += share;
  });
  return { ...groups, total: groups.window + groups.web + groups.network };
}

// The program started, left to finish its start-up (the library scan, the feeds, the lazy
// parts of the page), the pointer moved, then two stretches measured one after the other: the
// first holds what the pointer's arrival sets going (the edge's glow breathes a few times), the
// second is the window left alone.
async function idleRun(binary, place, args) {
  const { child } = await startTraced(binary, env, { args });
  try {
    const window = await windowOf(child.pid);
    await sleep(SETTLE_MS);
    if (place.outside) await xdotool(display.display, 'mousemove', String(WIDTH + 40), String(HEIGHT + 40));
    else await xdotool(display.display, 'mousemove', '--window', window, String(place.x), String(place.y));
    await sleep(500);
    return { arrived: await measure(child.pid), resting: await measure(child.pid) };
  } finally {
    await stopChild(child);
  }
}

const builds = [{ label: '', binary: doroze }, ...(against ? [{ label: ` [${against}]`, binary: against }] : [])];
const cases = [
  { name: 'floor: WebKitGTK, one-line page, pointer on it', binary: floorProgram, place: { x: 600, y: 400 }, floor: true },
  ...PLACES.flatMap((place) => builds.map((build) => ({ name: place.name + build.label, binary: build.binary, place }))),
].filter((c) => c.floor || !only || c.name.includes(only));
const figures = new Map(cases.map((c) => [c.name, []]));
try {
  for (let round = 0; round < rounds; round++) {
    for (const c of cases) figures.get(c.name).push(await idleRun(c.binary, c.place, c.floor ? ['--stay'] : []));
  }
} finally {
  await home.remove();
  await display.stop();
  bus.stop();
}

console.log(`idle, share of one core over ${seconds} s, ${rounds} rounds (the machine may be shared: load ${(await import('node:os')).loadavg().map((l) => l.toFixed(1)).join(' ')}):`);
for (const [name, runs] of figures) {
  console.log(`  ${name}`);
  for (const [stretch, label] of [['arrived', `the first ${seconds} s after the pointer came`], ['resting', `the ${seconds} s after`]]) {
    const of = (key) => spread(runs.map((r) => r[stretch][key]), { unit: '%', digits: 2 });
    console.log(`    ${label}: all processes ${of('total')}`);
    console.log(`      window process ${of('window')}; web process ${of('web')}; network process ${of('network')}`);
  }
}
