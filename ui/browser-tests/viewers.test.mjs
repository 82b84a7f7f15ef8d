// The viewers in Chromium against the test host: what a code document loads, where the links of
// a Markdown document go (the shell double records what would open outside), and what the
// Share popover's reveal hands to the file manager double.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, startBrowser, startOnboardedHost } from './harness.mjs';

const screenshots = path.resolve(process.env.DOROZE_BUILD_DIR ?? path.resolve(import.meta.dirname, '../../build'), 'screenshots');
let host;
let browser;
let docs;

before(async () => {
  host = await startOnboardedHost(async (home, env, folder) => {
    await writeFile(path.join(folder, 'lib.rs'), 'pub fn add(a: i32, b: i32) -> i32 {\n    a + b\n}\n');
  });
  docs = host.docs;
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

async function openMain() {
  const opened = await openApp(browser, host);
  await opened.page.waitForSelector('.markdown-viewer .markdown-content h2', { timeout: 30_000 });
  return opened;
}

const openDocument = (page, name) => page.evaluate((file) => window.__dorozeTest.openDocument(file), path.join(docs, name));

test('a Python document loads only its grammar, the two themes and the engine', async () => {
  const { page, requests } = await openMain();
  const scripts = () => requests.filter((url) => url.startsWith(host.url) && url.endsWith('.js')).map((url) => path.basename(new URL(url).pathname));
  // At start the main script, then, once the main view has painted, the pieces it shows later
  // (the settings panel, the popovers, the viewers of other formats): none of the highlighter.
  await page.waitForFunction(() => performance.getEntriesByName('doroze:later pieces loaded').length > 0);
  const atStart = scripts();
  assert.match(atStart[0], /^index-[\w-]{8}\.js$/);
  assert.ok(atStart.some((name) => name.startsWith('SettingsPanel-')), `the settings panel after the paint: ${atStart}`);
  assert.ok(['CodeViewer-', 'JsonViewer-', 'CsvViewer-'].every((piece) => atStart.some((name) => name.startsWith(piece))), `the viewers after the paint: ${atStart}`);
  assert.ok(!atStart.some((name) => /^(core|langs|engine-|github-)/.test(name)), `nothing of the highlighter at start: ${atStart}`);

  await openDocument(page, 'tool.py');
  await page.waitForSelector('.code-viewer.highlighted pre.shiki .line', { timeout: 30_000 });
  const loaded = scripts().slice(atStart.length).map((name) => name.replace(/-[\w-]{8}\.js$/, ''));
  assert.deepEqual(loaded.sort(), ['core', 'engine-javascript', 'github-dark', 'github-light', 'langs', 'python']);
  // Under a dark page theme the dark syntax theme, its own background given up for the sheet's.
  assert.equal(await page.$eval('.code-viewer pre.shiki', (pre) => pre.classList.contains('github-dark')), true);
  assert.equal(await page.$eval('.code-viewer pre.shiki', (pre) => getComputedStyle(pre).backgroundColor), 'rgba(0, 0, 0, 0)');

  // Another language adds its own grammar and nothing else.
  const before = scripts().length;
  await openDocument(page, 'lib.rs');
  await page.waitForSelector('.code-viewer.highlighted pre.shiki .line', { timeout: 30_000 });
  await page.waitForFunction(() => document.querySelector('.code-viewer pre.shiki').textContent.includes('fn add'));
  assert.deepEqual(scripts().slice(before).map((name) => name.replace(/-[\w-]{8}\.js$/, '')), ['rust']);
  await page.close();
});

test('links: web and mail addresses go to the shell, "#" stays in the page, others do nothing', async () => {
  const { page } = await openMain();
  await host.post('/__test/reset');
  await openDocument(page, 'guide.md');
  await page.waitForSelector('.markdown-content a[href="#the-table"]');
  const start = page.url();
  await page.click('.markdown-content a[href="https://example.com/guide"]');
  await page.click('.markdown-content a[href="mailto:ann@example.com"]');
  await page.evaluate(() => {
    const link = document.createElement('a');
    link.href = 'other.md';
    link.textContent = 'relative';
    document.querySelector('.markdown-content p').append(link);
  });
  await page.click('.markdown-content a[href="other.md"]');
  await page.click('.markdown-content a[href="#the-table"]');
  await page.waitForFunction(() => {
    const sheet = document.querySelector('main.content-sheet');
    return Math.abs(document.getElementById('the-table').getBoundingClientRect().top - sheet.getBoundingClientRect().top - 20) < 4;
  });
  const calls = await (await fetch(new URL('/__test/calls', host.url), { headers: { 'X-Doroze-Token': host.token } })).json();
  assert.deepEqual(
    calls.filter((c) => c.service === 'shell.open').map((c) => c.request.url),
    ['https://example.com/guide', 'mailto:ann@example.com'],
  );
  assert.equal(page.url(), start);
  await page.close();
});

test('Reveal in Finder hands the open document to the file manager', async () => {
  const { page } = await openMain();
  await host.post('/__test/reset');
  await openDocument(page, 'guide.md');
  await page.waitForSelector('.markdown-content a[href="#the-table"]');
  await page.click('button[title="Share"]');
  await page.waitForSelector('.export-popover .export-row[data-action="reveal"]');
  await mkdir(screenshots, { recursive: true });
  await page.screenshot({ path: path.join(screenshots, 'browser-share-popover.png') });
  await page.click('.export-popover .export-row[data-action="reveal"]');
  const reveals = async () => {
    const calls = await (await fetch(new URL('/__test/calls', host.url), { headers: { 'X-Doroze-Token': host.token } })).json();
    return calls.filter((c) => c.service === 'file_manager.reveal').map((c) => c.request.path);
  };
  // The page answers the click once the command has; poll the record until it holds the call.
  let shown = await reveals();
  for (let tries = 0; shown.length === 0 && tries < 100; ++tries) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    shown = await reveals();
  }
  assert.deepEqual(shown, [path.join(docs, 'guide.md')]);
  await page.close();
});
