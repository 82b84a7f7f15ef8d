// A large answer in Chromium against the test host: the page's real bridge takes it in slices,
// as in the window, shows its start while the rest arrives and then the whole document.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, startBrowser, startOnboardedHost } from './harness.mjs';

const screenshots = path.resolve(process.env.DOROZE_BUILD_DIR ?? path.resolve(import.meta.dirname, '../../build'), 'screenshots');
const KEYS = 60_000;
let host;
let browser;

// About 3.5 MB of one object, its keys' values with characters of two, three and four bytes, so
// the slices' edges fall inside them too.
function longJson() {
  const entries = [];
  for (let i = 0; i < KEYS; i++) entries.push(`  "key-${String(i).padStart(5, '0')}": "value ${i} é € 😀 of a long document"`);
  return `{\n${entries.join(',\n')}\n}\n`;
}

before(async () => {
  host = await startOnboardedHost(async (home, env, folder) => {
    await writeFile(path.join(folder, 'long.json'), longJson());
  });
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('a long JSON document arrives in slices and is shown whole', async () => {
  const { page, requests } = await openApp(browser, host);
  await page.waitForSelector('.markdown-viewer .markdown-content h2', { timeout: 30_000 });
  const file = path.join(host.docs, 'long.json');
  await page.evaluate((f) => window.__dorozeTest.openDocument(f), file);
  await page.waitForFunction(
    (keys) => document.querySelector('.json-viewer .row')?.textContent === `▾ {${keys} keys`,
    KEYS,
    { timeout: 60_000 },
  );
  const slices = requests.filter((url) => new URL(url).pathname === '/__slice');
  assert.ok(slices.length >= 2, `the answer came in slices: ${slices.length} asked for`);
  const status = await page.$eval('.sheet-footer .status, .status', (node) => node.textContent);
  assert.match(status, /^depth \d+ · \d+\.\d MB$/);
  // The last key is in the document the page holds: scrolled to the end, its row is drawn.
  await page.evaluate(() => {
    const sheet = document.querySelector('main.content-sheet');
    sheet.scrollTop = sheet.scrollHeight;
  });
  await page.waitForFunction(
    (last) => [...document.querySelectorAll('.json-viewer .row')].some((row) => row.textContent.includes(last)),
    `key-${String(KEYS - 1).padStart(5, '0')}`,
    { timeout: 30_000 },
  );
  await mkdir(screenshots, { recursive: true });
  await page.screenshot({ path: path.join(screenshots, 'browser-large-json-in-slices.png') });
  await page.close();
});
