// The window's size and place are written as they change, not only at exit: a program that is
// killed reopens at the size it had.
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { onboardedConfig } from '../testdata/documents.mjs';
import { makeHome, startDisplay, startDriver } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let display;
let home;
let driver;

before(async () => {
  display = await startDisplay();
  home = await makeHome();
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(home.home)));
  await home.windowSize(1200, 800);
});

after(async () => {
  await driver?.stop();
  await home?.remove();
  await display?.stop();
});

/** The program the driver started: its child named doroze. */
async function programOf(driverPid) {
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, 'utf8').catch(() => '');
    const match = /^\d+ \((.*)\) \S+ (\d+)/.exec(stat);
    if (match && match[1] === 'doroze' && Number(match[2]) === driverPid) return Number(entry);
  }
  return null;
}

async function savedMain() {
  const file = path.join(home.env.XDG_CONFIG_HOME, 'com.vuro.doroze', '.window-state.json');
  return JSON.parse(await readFile(file, 'utf8').catch(() => '{}')).main ?? null;
}

test('a window resized, then killed, reopens at its new size', async () => {
  driver = await startDriver(display.display, home);
  let session = await driver.newSession();
  await session.waitFor("return document.querySelector('.app-layout');", 'the main view');
  await session.waitFor('return innerWidth === 1200 && innerHeight === 800;', 'the stored 1200x800');
  await session.executeAsync(
    "const done = arguments[arguments.length - 1]; window.webkit.messageHandlers.doroze.postMessage({ cmd: 'plugin:window|set_size', args: { label: 'main', width: 900, height: 700 } }).then(done, done);",
  );
  await session.waitFor('return innerWidth === 900 && innerHeight === 700;', 'a 900x700 window');
  let saved = null;
  for (let i = 0; i < 50 && !(saved?.width === 900 && saved?.height === 700); i++) {
    await sleep(100);
    saved = await savedMain();
  }
  assert.deepEqual([saved?.width, saved?.height], [900, 700], 'written while the program runs');

  const pid = await programOf(driver.child.pid);
  assert.ok(pid, 'the program runs under the driver');
  process.kill(pid, 'SIGKILL');
  await driver.stop();

  driver = await startDriver(display.display, home);
  session = await driver.newSession();
  await session.waitFor("return document.querySelector('.app-layout');", 'the main view again');
  await session.waitFor('return innerWidth === 900 && innerHeight === 700;', 'the size it had when killed');
  await session.end().catch(() => {});
});
