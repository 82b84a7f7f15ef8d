// Pictures at private hosts in the real window: an article that names a picture on another
// address of this machine (however the address is written) shows its alt text and never sends the
// request. A loopback sink on 127.0.0.2 logs every request it gets and is also the window's proxy,
// so it sees the page's web requests whether they go through the proxy or straight to it; a
// picture of a public-looking name shows that requests do reach it. And a feed on 127.0.0.1 whose
// entry page is gone, its text naming the sink's picture and a picture file of the reader's disk:
// the stored entry shows neither, and only its own stored picture is drawn. And a document whose
// raw HTML names the sink in styles and SVG references written as CSS reads them (unclosed,
// commented inside strings, escaped, continued lines): the sink sees none of them, while a style
// of the web, written back as the engine read it, still draws.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createServer } from 'node:http';
import { appendFile, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import { onboardedConfig } from '../testdata/documents.mjs';
import { hostileCssDocument } from '../testdata/hostileCss.mjs';
import { doroze, makeHome, saveThroughDialog, startDisplay, startDriver, visibleWindows } from './driver.mjs';

const invoker = path.join(path.dirname(doroze), 'doroze-invoke');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A 1×1 picture, served for every request.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC',
  'base64',
);

/**
 * A server on `address` that logs each request's target as it came (absolute when proxied) and
 * answers `reply(target)`, by default the picture.
 */
async function startServer(address, reply = () => ({ type: 'image/png', body: PNG })) {
  const hits = [];
  const server = createServer((request, response) => {
    hits.push(request.url ?? '');
    const answer = reply(request.url ?? '');
    if (answer === null) return response.writeHead(404).end();
    response.writeHead(200, { 'Content-Type': answer.type, 'Content-Length': Buffer.byteLength(answer.body) }).end(answer.body);
  });
  await new Promise((resolve) => server.listen(0, address, resolve));
  return {
    port: server.address().port,
    base: `http://${address}:${server.address().port}`,
    hits,
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}

/** The feed of the site at `base`: one entry, whose page is gone, with pictures in its text. */
function routerFeed(base, privatePicture, diskPicture) {
  const text = `<p>What the feed says.</p><img src="${privatePicture}" alt="Router picture">` +
    `<img src="${diskPicture}" alt="Disk photo"><img src="near.png" alt="Near photo">`;
  return `<?xml version="1.0"?><rss version="2.0"><channel><title>Router News</title><link>${base}/</link>
<item><title>Gone</title><link>${base}/posts/gone</link><guid>gone-1</guid><pubDate>Tue, 01 Dec 2026 10:00:00 GMT</pubDate>
<description><![CDATA[${text}]]></description></item></channel></rss>`;
}

let display;
let site;
let diskPicture;
let sink;
let home;
let driver;
let session;
let article;
let stylesDocument;

before(async () => {
  display = await startDisplay();
  sink = await startServer('127.0.0.2');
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
  stylesDocument = path.join(folder, 'styles.md');
  await writeFile(stylesDocument, hostileCssDocument(sink.port));
  // A real picture of the reader's disk, which the feed's text names by its path.
  diskPicture = path.join(home.home, 'Pictures', 'photo.png');
  await mkdir(path.dirname(diskPicture), { recursive: true });
  await writeFile(diskPicture, PNG);
  site = await startServer('127.0.0.1', (target) => {
    if (target === '/feed.xml') return { type: 'application/rss+xml', body: routerFeed(site.base, `${sink.base}/p.png`, diskPicture) };
    if (target === '/posts/near.png') return { type: 'image/png', body: PNG };
    return null;
  });
  await promisify(execFile)(invoker, ['subscribe_feed', JSON.stringify({ url: `${site.base}/feed.xml`, count: 5 })], {
    env: { ...process.env, ...home.env },
  });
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
  await site?.stop();
  await display?.stop();
});

// The control picture of the open document comes through the sink: the page's requests reach it.
const controlPictureDrawn = () =>
  session.waitFor(
    "const image = document.querySelector('.markdown-content img[alt=\"Control picture\"]'); return !!image && image.complete && image.naturalWidth > 0;",
    'the control picture drawn',
  );

describe('an article naming pictures at private hosts', () => {
  test('shows their alt text and sends them no request', async () => {
    await session.openDocument(article, '.markdown-content img');
    await controlPictureDrawn();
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

describe('a document naming the sink in styles and SVG references', () => {
  test('sends it no request, and a style of the web still draws', async () => {
    await session.openDocument(stylesDocument, '.markdown-content svg');
    await controlPictureDrawn();
    for (let waited = 0; !sink.hits.some((hit) => hit.endsWith('/style-control.png')) && waited < 10_000; waited += 100) await sleep(100);
    assert.ok(sink.hits.some((hit) => hit.endsWith('/style-control.png')), `the style of the web was drawn: ${JSON.stringify(sink.hits)}`);
    await sleep(1500); // time for any other request to arrive
    const shown = await session.execute(
      `const elements = [...document.querySelectorAll('.markdown-content *')];
       return {
         text: document.querySelector('.markdown-content').textContent,
         naming: elements.flatMap((e) => [...e.attributes].map((a) => a.value)).filter((value) => value.includes('hostile-')),
         covering: elements.filter((e) => /fixed|sticky/.test(getComputedStyle(e).position)).length,
         ownPaint: document.querySelector('.markdown-content rect[fill*="own-paint"]') !== null,
       };`,
    );
    await session.screenshot('private-pictures-5-styles');
    await session.execute("document.querySelector('.markdown-content rect[fill*=\"own-paint\"]').scrollIntoView({ block: 'center' });");
    await session.screenshot('private-pictures-6-svg-references');
    assert.deepEqual(sink.hits.filter((hit) => hit.includes('hostile-')), [], 'no picture named in a style or an SVG reference was requested');
    assert.deepEqual(shown.naming, []);
    assert.equal(shown.covering, 0, 'no element covers the window');
    assert.ok(shown.ownPaint, "the document's own paint is kept");
    assert.ok(shown.text.includes('Text after the styles.'));
  });
});

describe('a feed entry stored from its text', () => {
  test('shows its own picture only: neither the private one nor the file of the disk', async () => {
    const section = '.feed-section[data-feed-id="router-news"]';
    await session.waitFor(`return !!document.querySelector('${section}');`, 'the feed in the sidebar');
    await session.click(await session.find(`${section} .row-header`));
    await session.waitFor(`return !!document.querySelector('${section} .entry-row');`, 'the entry listed');
    await session.click(await session.find(`${section} .entry-row`));
    await session.waitFor("return document.querySelector('.content-sheet')?.textContent?.includes('What the feed says.');", "the feed's text");
    await session.waitFor(
      "const images = [...document.querySelectorAll('.markdown-content img')]; return images.length > 0 && images.every((i) => i.complete);",
      'the pictures settled',
    );
    await sleep(1500);
    const shown = await session.execute(
      `const content = document.querySelector('.markdown-content');
       return { text: content.textContent, images: [...content.querySelectorAll('img')].map((i) => ({ alt: i.alt, src: i.getAttribute('src'), drawn: i.naturalWidth > 0 })) };`,
    );
    assert.ok(shown.text.includes('Router picture') && shown.text.includes('Disk photo'), shown.text);
    assert.equal(shown.images.length, 1, JSON.stringify(shown.images));
    assert.equal(shown.images[0].alt, 'Near photo');
    assert.match(decodeURIComponent(shown.images[0].src), /\/router-news\/2026-12-01-gone\/images\/near\.thumb\.jpg$/);
    assert.ok(shown.images[0].drawn, 'the stored picture is drawn');
    assert.deepEqual(sink.hits.filter((hit) => hit.endsWith('/p.png')), [], 'no private picture was requested');
    await session.screenshot('private-pictures-2-feed-text');
  });

  // Exports the open article through the Share popover and the save dialog: its own picture is
  // embedded, the planted one keeps no address, and no path of the disk is in the file.
  async function exportedPictures() {
    await session.click(await session.find('button[title="Share"]'));
    await session.waitFor("return !!document.querySelector('.export-popover [data-action=\"html\"]');", 'the Share popover');
    const shownBefore = new Set(await visibleWindows(display.display));
    await session.click(await session.find('.export-popover [data-action="html"]'));
    const outDir = await mkdtemp(path.join(tmpdir(), 'doroze-export-'));
    const written = await saveThroughDialog(display.display, shownBefore, path.join(outDir, 'gone.html'));
    await rm(outDir, { recursive: true, force: true });
    assert.notEqual(written, null, 'the chosen file was written');
    const images = [...written.matchAll(/<img([^>]*)>/g)].map((m) => [/alt="([^"]*)"/.exec(m[1])?.[1], /src="data:image\//.test(m[1])]);
    assert.deepEqual(images, [
      ['Near photo', true],
      ['Planted photo', false],
    ]);
    assert.ok(!written.includes(diskPicture), 'no path of the disk is in the export');
  }

  // An article stored before its text was read against its link names the file by its path:
  // the window may draw it, but an export of the article embeds only its own folder's pictures.
  test('exported, embeds only the pictures of its own folder', async () => {
    const stored = path.join(home.env.XDG_CONFIG_HOME, 'doroze', 'feeds', 'router-news', '2026-12-01-gone', 'article.md');
    await appendFile(stored, `\n![Planted photo](${diskPicture})\n`);
    await session.openDocument(article, '.markdown-content img');
    await session.openDocument(stored, '.markdown-content img[alt="Planted photo"]');
    await session.waitFor(
      "return [...document.querySelectorAll('.markdown-content img')].some((i) => i.alt === 'Planted photo' && i.complete);",
      'the planted line shown',
    );
    await session.screenshot('private-pictures-3-planted-line');
    await exportedPictures();
  });

  // The window that has not listed the feed's entries yet knows the article only by its path:
  // the back end, which knows the feeds folder, says it is a stored one.
  test('opened by its path before its feed is listed, exported, embeds only its own pictures', async () => {
    const stored = path.join(home.env.XDG_CONFIG_HOME, 'doroze', 'feeds', 'router-news', '2026-12-01-gone', 'article.md');
    const section = '.feed-section[data-feed-id="router-news"]';
    await session.click(await session.find(`${section} .row-header`));
    await session.waitFor(`return !document.querySelector('${section} .entry-row');`, 'the feed folded');
    await session.execute('window.__beforeReload = true; setTimeout(() => location.reload(), 0);');
    await session.waitFor('return window.__beforeReload === undefined && !!window.__dorozeTest;', 'the window loaded afresh', 20_000);
    await session.waitFor(`return !!document.querySelector('${section}');`, 'the feed in the sidebar');
    await session.openDocument(stored, '.markdown-content img[alt="Planted photo"]');
    assert.equal(await session.execute(`return document.querySelectorAll('${section} .entry-row').length;`), 0, 'the entries are not listed');
    await session.screenshot('private-pictures-4-opened-by-path');
    await exportedPictures();
  });
});
