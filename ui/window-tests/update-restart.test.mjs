// "Restart to update" in the real window: the program runs from a folder of its own, an install
// replaces its file (the running process's own link then names a deleted file), and the page's
// restart starts the installed program, with the same arguments.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFile, mkdir, readdir, readFile, readlink, rename, rm, stat, symlink, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { doroze, makeHome, screenshotDir, settingsWith, startDisplay, startDriver, xdotool } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const screenGrab = path.join(path.dirname(doroze), 'doroze-screen-grab');

let display;
let home;
let driver;
let session;
let restarted = null; // the pid of the program the restart started

before(async () => {
  display = await startDisplay();
  home = await makeHome();
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(settingsWith([])));
});

after(async () => {
  await session?.end().catch(() => {});
  await driver?.stop();
  if (restarted) {
    try {
      process.kill(restarted, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  await home?.remove();
  await display?.stop();
});

/** Puts a copy of the built program into `folder` as `doroze`, by rename, as an install does. */
async function installProgram(folder) {
  const temporary = path.join(folder, '.doroze.update-window');
  await copyFile(doroze, temporary);
  await rename(temporary, path.join(folder, 'doroze'));
}

/** The processes whose program is `file` now (not a deleted file of that name). */
async function processesOf(file) {
  const found = [];
  for (const name of await readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const exe = await readlink(`/proc/${name}/exe`).catch(() => '');
    if (exe === file) found.push(Number(name));
  }
  return found;
}

const arguments_ = async (pid) => (await readFile(`/proc/${pid}/cmdline`, 'utf8')).split('\0').filter(Boolean);

test('after an install the page restarts into the installed program, and shows a failed restart', async () => {
  const folder = path.join(home.home, 'Programs');
  await mkdir(folder, { recursive: true });
  // The program finds its modules beside it, as in the build folder.
  for (const name of await readdir(path.dirname(doroze))) {
    if (/^libdoroze-.*\.so$/.test(name)) await symlink(path.join(path.dirname(doroze), name), path.join(folder, name));
  }
  await installProgram(folder);
  const program = path.join(folder, 'doroze');

  driver = await startDriver(display.display, home);
  session = await driver.newSession({ binary: program });
  await session.waitFor("return document.querySelector('.app-layout .title-text')?.textContent === 'Welcome to Doroze';", 'the main view');
  const [first] = await processesOf(program);
  assert.ok(first, 'the program runs from its own folder');
  assert.deepEqual((await arguments_(first)).slice(1), ['--automation']);

  // An update has been installed (the check and its download are the updater's tests).
  await session.execute("window.__dorozeTest.updateStatus.set({ state: 'ready', version: '9.9.9' });");
  const pill = await session.find('.update-pill.ready');
  assert.equal(await session.execute("return document.querySelector('.update-pill.ready').title;"), 'Restart to update');
  await session.screenshot('update-restart-1-ready');

  // With no program at its path, the restart fails and the page says why.
  await rm(program);
  assert.equal(await readlink(`/proc/${first}/exe`), `${program} (deleted)`);
  await session.click(pill);
  const failure = await session.waitFor("return document.querySelector('.update-failed')?.textContent;", 'the restart failure');
  assert.match(failure, /^Restart failed: .*doroze.*No such file or directory/);
  await session.screenshot('update-restart-2-failed');

  // The install renames the new program into place; the restart starts that one.
  await installProgram(folder);
  const installed = await stat(program);
  const again = await session.find('.update-pill.ready');
  await session.click(again).catch(() => {}); // the click may go unanswered: its window ends
  for (let i = 0; i < 600 && !restarted; i++) {
    restarted = (await processesOf(program)).find((pid) => pid !== first) ?? null;
    if (!restarted) await sleep(100);
  }
  assert.ok(restarted, 'a new process of the installed program runs');
  assert.deepEqual((await arguments_(restarted)).slice(1), ['--automation'], 'with the same arguments');
  assert.equal((await stat(`/proc/${restarted}/exe`)).ino, installed.ino, 'from the installed file');

  // The old process ends and the new one shows its window (whose id may be the old one's again).
  let window = '';
  for (let i = 0; i < 600 && !window; i++) {
    const shown = await xdotool(display.display, 'search', '--onlyvisible', '--pid', String(restarted)).catch(() => '');
    window = shown.trim().split('\n')[0] ?? '';
    if (!window) await sleep(100);
  }
  assert.ok(window, 'the restarted program shows its window');
  assert.match(await xdotool(display.display, 'getwindowname', window), /Doroze/);
  await sleep(2_000); // its page draws
  await mkdir(screenshotDir, { recursive: true });
  await promisify(execFile)(screenGrab, [path.join(screenshotDir, 'update-restart-3-restarted.png')], {
    env: { ...process.env, DISPLAY: display.display },
  });
  const running = (pid) => readlink(`/proc/${pid}/exe`).then(() => true, () => false);
  for (let i = 0; i < 100 && (await running(first)); i++) await sleep(100);
  assert.equal(await running(first), false, 'the old process has ended');
  session = null; // it went with the old process
});
