// Styles and SVG references in Chromium's own parser: a Markdown document whose raw HTML names
// pictures at 127.0.0.2 in forms that CSS reads otherwise than a pattern does makes the page
// request none of them, while its control picture and a style of the web are requested.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { hostileCssDocument } from '../testdata/hostileCss.mjs';
import { openApp, startBrowser, startOnboardedHost } from './harness.mjs';

const screenshots = path.resolve(process.env.DOROZE_BUILD_DIR ?? path.resolve(import.meta.dirname, '../../build'), 'screenshots');
let host;
let browser;

before(async () => {
  // Nothing listens there: the page's own record of its requests is the log.
  host = await startOnboardedHost((home, env, docs) => writeFile(path.join(docs, 'styles.md'), hostileCssDocument(9)));
  browser = await startBrowser();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('a document naming a private host in styles and SVG references makes no request to it', async () => {
  const { page, requests } = await openApp(browser, host);
  await page.waitForSelector('.markdown-viewer .markdown-content h2', { timeout: 30_000 });
  await page.evaluate((file) => window.__dorozeTest.openDocument(file), path.join(host.docs, 'styles.md'));
  await page.waitForSelector('.markdown-content svg');
  await page.waitForFunction(() => document.querySelector('.markdown-content')?.textContent?.includes('Text after the styles.'));
  const controls = ['/css-control.png', '/style-control.png'];
  const requested = () => controls.every((name) => requests.some((url) => url.endsWith(name)));
  for (let waited = 0; !requested() && waited < 10_000; waited += 100) await page.waitForTimeout(100);
  await page.waitForTimeout(1000); // time for any other request to be made
  await page.screenshot({ path: path.join(screenshots, 'hostile-css-chromium.png') });
  for (const name of controls) assert.ok(requests.some((url) => url.endsWith(name)), `${name} was requested: ${JSON.stringify(requests)}`);
  assert.deepEqual(requests.filter((url) => url.includes('hostile-')), []);
  const shown = await page.evaluate(() => {
    const elements = [...document.querySelectorAll('.markdown-content *')];
    return {
      naming: elements.flatMap((e) => [...e.attributes].map((a) => a.value)).filter((value) => value.includes('hostile-')),
      covering: elements.filter((e) => /fixed|sticky/.test(getComputedStyle(e).position)).length,
    };
  });
  assert.deepEqual(shown, { naming: [], covering: 0 });
  await page.close();
});
