// Pictures at private hosts in the real window: an article that names a picture on another
// address of this machine (however the address is written) shows its alt text and never sends the
// request. A loopback sink on 127.0.0.2 logs every request it gets and is also the window's proxy,
// so it sees the page's web requests whether they go through the proxy or straight to it; a
// picture of a public-looking name shows that requests do reach it.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { onboardedConfig } from '../testdata/documents.mjs';
import { makeHome, startDisplay, startDriver } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A 1×1 picture, served for every request.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC',
  'base64',
);

/** A server on 127.0.0.2 that logs each request's target as it came (absolute when proxied). */
async function startSink() {
  const hits = [];
  const server = createServer((request, response) => {
    hits.push(request.url ?? '');
    response.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': PNG.length }).end(PNG);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.2', resolve));
  return { port: server.address().port, hits, stop: () => new Promise((resolve) => server.close(resolve)) };
}

let display;
let sink;
let home;
let driver;
let session;
let article;

before(async () => {
  display = await startDisplay();
  sink = await startSink();
  home = await makeHome();
  const folder = path.join(home.home, 'Library', '2026-12-01-router');
  await mkdir(folder, { recursive: true });
  article = path.join(folder, 'article.md');
  const at = (host) => `http://${host}:${sink.port}/p.png`;
  await writeFile(
    article,
    `# Pictures of the network\n\nText before the pictures.\n\n![Router picture](${at('127.0.0.2')})\n\n` +
      `![Mapped picture](${at('[::ffff:127.0.0.2]')})\n\n<img src="${at('0x7f.0.0.2')}" alt="Hex picture">\n\n` +
      `![Localhost picture](${at('printer.localhost')})\n\n![Control picture](http://pictures.example/control.png)\n\nText after the pictures.\n`,
  );
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(path.join(home.home, 'Library'))));
  await home.windowSize(1200, 800);
  driver = await startDriver(display.display, home);
  session = await driver.newSession({ proxy: `127.0.0.2:${sink.port}` });
  await session.waitFor("return document.querySelector('.markdown-viewer h2') !== null;", 'the welcome document');
});

after(async () => {
  await session?.end().catch(() => {});
  await driver?.stop();
  await home?.remove();
  await sink?.stop();
  await display?.stop();
});

describe('an article naming pictures at private hosts', () => {
  test('shows their alt text and sends them no request', async () => {
    await session.openDocument(article, '.markdown-content img');
    // The control picture comes through the sink: the page's requests reach it.
    await session.waitFor(
      "const image = document.querySelector('.markdown-content img[alt=\"Control picture\"]'); return !!image && image.complete && image.naturalWidth > 0;",
      'the control picture drawn',
    );
    assert.ok(
      sink.hits.some((hit) => hit.endsWith('/control.png')),
      `the sink saw the control picture: ${JSON.stringify(sink.hits)}`,
    );
    await sleep(1500); // time for any other request to arrive
    const shown = await session.execute(
      `const content = document.querySelector('.markdown-content');
       return { text: content.textContent, images: [...content.querySelectorAll('img')].map((i) => i.alt + ' ' + (i.getAttribute('src') ?? '')) };`,
    );
    for (const alt of ['Router picture', 'Mapped picture', 'Hex picture', 'Localhost picture']) {
      assert.ok(shown.text.includes(alt), `${alt} is shown as text`);
    }
    assert.deepEqual(shown.images, ['Control picture http://pictures.example/control.png']);
    assert.ok(shown.text.includes('Text after the pictures.'));
    assert.deepEqual(
      sink.hits.filter((hit) => hit.endsWith('/p.png')),
      [],
      'no private picture was requested',
    );
    await session.screenshot('private-pictures-1-alt-text');
  });
});
