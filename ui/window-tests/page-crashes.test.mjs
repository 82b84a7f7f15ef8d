// A page whose process ends at every start is not started again for ever behind a blank window:
// the window waits longer before each start in a row (0.5, 1, 2 s), and after the fourth end in a
// row shows a native screen that says what happened, from which the reader can try again.
// The program runs on its own (WebKitWebDriver ends its session with the page's process), its
// start-up traced so that each paint of the page's main view is seen; the page's process is
// killed each time it has painted, which is what a page that cannot be drawn does to it.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { promisify } from 'node:util';
import { onboardedConfig } from '../testdata/documents.mjs';
import { doroze, makeHome, screenshotDir, startDisplay, startTracedProgram, stopChild, visibleWindows, webProcessMemory, xdotool } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const screenGrab = path.join(path.dirname(doroze), 'doroze-screen-grab');

let display;
let home;
let program;
const log = () => program.log();
const paints = () => program.paints();

async function until(check, what, tries = 300) {
  for (let i = 0; i < tries; i++) {
    if (check()) return;
    await sleep(100);
  }
  assert.fail(`${what} did not happen:\n${log()}`);
}

async function grab(name) {
  await mkdir(screenshotDir, { recursive: true });
  await promisify(execFile)(screenGrab, [path.join(screenshotDir, `${name}.png`)], { env: { ...process.env, DISPLAY: display.display } });
}

before(async () => {
  display = await startDisplay();
  home = await makeHome();
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(home.home)));
  await home.windowSize(900, 640);
  program = startTracedProgram(display.display, home);
});

after(async () => {
  if (program) await stopChild(program.child);
  await home?.remove();
  await display?.stop();
});

test('a page that ends at every start is started again later each time, then shown as an error', async () => {
  await until(() => paints() === 1, 'the first paint');
  const gaps = [];
  let last = null;
  for (let end = 1; end <= 4; end++) {
    const web = await webProcessMemory(program);
    assert.ok(web && web.pid !== last, `a new page process for start ${end}`);
    last = web.pid;
    const killed = Date.now();
    process.kill(web.pid, 'SIGKILL');
    if (end < 4) {
      await until(() => paints() === end + 1, `paint ${end + 1}`);
      gaps.push(Date.now() - killed);
    }
  }
  await until(() => /crashed 4 times in a row; showing an error in place of the page/.test(log()), 'the error screen');
  const waits = [...log().matchAll(/loading the page again in (\d+) ms/g)].map((m) => Number(m[1]));
  assert.deepEqual(waits, [500, 1000, 2000]);
  gaps.forEach((gap, i) => assert.ok(gap >= waits[i], `start ${i + 2} came after its wait: ${gap} ms >= ${waits[i]} ms`));
  await sleep(3000);
  assert.equal(paints(), 4, 'not started again after the error screen');
  assert.equal(await webProcessMemory(program), null, 'no page process runs');
  await sleep(300);
  await grab('page-crashes-1-error-screen');

  // Try Again (its mnemonic) starts the page afresh.
  const [window] = await visibleWindows(display.display);
  assert.ok(window, 'the window is still shown');
  await xdotool(display.display, 'windowfocus', '--sync', window).catch(() => {});
  await xdotool(display.display, 'key', '--window', window, 'alt+t');
  await until(() => paints() === 5, 'the page painting again after Try Again');
  await sleep(500);
  await grab('page-crashes-2-tried-again');
});
