// The page's process can end under the window (an engine crash, its memory limit): the window
// starts the page again, with its document, and says why in the log. WebKitWebDriver ends its
// session with the page's process, so the program runs here on its own, its start-up traced:
// each time the page paints its main view it says so.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import { after, before, test } from 'node:test';
import { onboardedConfig } from '../testdata/documents.mjs';
import { makeHome, startDisplay, startTracedProgram, stopChild, webProcessMemory } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let display;
let home;
let program;
const log = () => program.log();
const paints = () => program.paints();

async function until(check, what) {
  for (let i = 0; i < 300; i++) {
    if (check()) return;
    await sleep(100);
  }
  assert.fail(`${what} did not happen:\n${log()}`);
}

before(async () => {
  display = await startDisplay();
  home = await makeHome();
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(home.home)));
  program = startTracedProgram(display.display, home);
});

after(async () => {
  if (program) await stopChild(program.child);
  await home?.remove();
  await display?.stop();
});

test('when the page\'s process ends, the page starts again with its main view', async () => {
  await until(() => paints() === 1, 'the first paint');
  const first = await webProcessMemory(program);
  assert.ok(first, 'the page has a process');
  process.kill(first.pid, 'SIGKILL');
  await until(() => paints() === 2, 'the page painting again');
  assert.match(log(), /The page's process crashed; loading the page again/);
  const second = await webProcessMemory(program);
  assert.ok(second && second.pid !== first.pid, 'a new process holds the page');
});
