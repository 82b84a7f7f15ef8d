// The window's size and place are written as they change, not only at exit: a program that is
// killed reopens at the size it had.
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { onboardedConfig } from '../testdata/documents.mjs';
import { makeHome, startDisplay, startDriver, webProcessMemory } from './driver.mjs';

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

// A size no monitor holds (a file edited by hand) is more than the page's process can draw: the
// window opens no larger than the screen, the page stays up, and what is written back fits too.
test('a saved size larger than the screen opens as large as the screen, and the page stays up', async () => {
  await driver?.stop();
  await home.windowSize(24000, 24000);
  driver = await startDriver(display.display, home);
  const session = await driver.newSession();
  await session.waitFor("return document.querySelector('.app-layout');", 'the main view');
  const size = await session.execute('return [innerWidth, innerHeight, screen.width, screen.height];');
  assert.ok(size[0] <= size[2] && size[1] <= size[3], `the window fits the ${size[2]}x${size[3]} screen: ${size[0]}x${size[1]}`);
  const first = await webProcessMemory(driver);
  assert.ok(first, 'the page has a process');
  await sleep(5000);
  const later = await webProcessMemory(driver);
  assert.equal(later?.pid, first.pid, 'the same page process, never started again');
  await session.waitFor("return document.querySelector('.app-layout');", 'the main view still there');
  let saved = null;
  for (let i = 0; i < 50 && !(saved?.width <= size[2]); i++) {
    await sleep(100);
    saved = await savedMain();
  }
  assert.ok(saved.width <= size[2] && saved.height <= size[3], `written back within the screen: ${saved.width}x${saved.height}`);
  await session.screenshot('window-state-2-oversized-state');
  await session.end().catch(() => {});
});
