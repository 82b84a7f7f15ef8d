// Local images in the real window: the asset scheme serves only pictures reached without a link,
// told by their bytes, so a document that points at a private file (a link named key.png, a path
// up and out of its folder, a linked folder, a text file named .png) shows it nowhere and carries
// it into no export; and a picture far too large is refused before it is read, while the window
// goes on answering.
import assert from 'node:assert/strict';
import { copyFile, mkdir, mkdtemp, open as openFile, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { onboardedConfig, writeDocuments } from '../testdata/documents.mjs';
import { makeHome, saveThroughDialog, startDisplay, startDriver, visibleWindows } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const exists = (css) => `return document.querySelector(${JSON.stringify(css)}) !== null;`;

const SECRET = 'TOPSECRET-4f1c9e';
const PNG_HEADER = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82]);

let display;
let home;
let driver;
let session;
let docs;

/** Each picture of the hostile document: its alt text, and whether the window may show it. */
const pictures = [
  { alt: 'key', src: 'key.png', shown: false }, // a link to a private key
  { alt: 'up', src: '../../secret/x.png', shown: false }, // up and out, to text named .png
  { alt: 'linked', src: 'linked/real.png', shown: false }, // a real picture behind a linked folder
  { alt: 'text', src: 'notes.png', shown: false }, // text named .png
  { alt: 'real', src: 'real.png', shown: true },
  { alt: 'drawing', src: 'drawing.svg', shown: true },
];
/** The media type the scheme serves a picture of the list as, or null for a refused one. */
const servedType = (p) => (p.shown ? (p.src.endsWith('.svg') ? 'image/svg+xml' : 'image/png') : null);

async function sparseFile(file, bytes) {
  const handle = await openFile(file, 'w');
  await handle.write(PNG_HEADER, 0, PNG_HEADER.length, 0);
  await handle.truncate(bytes);
  await handle.close();
}

before(async () => {
  display = await startDisplay();
  home = await makeHome();
  docs = path.join(home.home, 'docs');
  await writeDocuments(docs);
  const dot = path.join(docs, 'img', 'dot.png');
  const secret = path.join(home.home, 'secret');
  await mkdir(secret, { recursive: true });
  await writeFile(path.join(secret, 'id_rsa'), `-----BEGIN OPENSSH PRIVATE KEY-----\n${SECRET}\n`);
  await writeFile(path.join(secret, 'x.png'), `${SECRET} named as a picture\n`);
  const repo = path.join(docs, 'repo');
  await mkdir(path.join(docs, 'pics'), { recursive: true });
  await mkdir(repo, { recursive: true });
  await copyFile(dot, path.join(docs, 'pics', 'real.png'));
  await copyFile(dot, path.join(repo, 'real.png'));
  await symlink(path.join(secret, 'id_rsa'), path.join(repo, 'key.png'));
  await symlink(path.join(docs, 'pics'), path.join(repo, 'linked'));
  await writeFile(path.join(repo, 'notes.png'), `${SECRET} notes\n`);
  await writeFile(path.join(repo, 'drawing.svg'), '<?xml version="1.0"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="120" height="40"><rect width="120" height="40" fill="#8c5020"/></svg>\n');
  await writeFile(path.join(repo, 'pictures.md'), `# Pictures\n\n${pictures.map((p) => `![${p.alt}](${p.src})`).join('\n\n')}\n`);

  const large = path.join(docs, 'large');
  await mkdir(large, { recursive: true });
  await sparseFile(path.join(large, 'huge.png'), 1024 * 1024 * 1024); // 1 GB, past the budget
  await sparseFile(path.join(large, 'big.png'), 24 * 1024 * 1024); // within it: read in pieces
  await copyFile(dot, path.join(large, 'dot.png'));
  await writeFile(path.join(large, 'large.md'), '# Large pictures\n\n![huge](huge.png)\n\n![big](big.png)\n\n![dot](dot.png)\n\nText after the pictures.\n');

  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs)));
  await home.windowSize(1200, 800);
  driver = await startDriver(display.display, home);
  session = await driver.newSession();
  await session.waitFor("return document.querySelector('.markdown-viewer h2') !== null;", 'the welcome document');
});

after(async () => {
  await session?.end().catch(() => {});
  await driver?.stop();
  await home?.remove();
  await display?.stop();
});

/** Each image of the open document once it has settled: its alt text and whether it drew. */
function settledImages() {
  return session.waitFor(
    `const images = [...document.querySelectorAll('.markdown-content img')];
     if (images.length === 0 || images.some((i) => !i.complete)) return false;
     return images.map((i) => ({ alt: i.alt, shown: i.naturalWidth > 0 }));`,
    'the pictures settled',
  );
}

/**
 * What the asset scheme answers the page for each path: the media type of a picture it serves,
 * or null (a refusal carries no leave for the page to read it, so the page's fetch fails).
 */
function assetAnswers(paths) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.all(arguments[0].map(async (p) => {
       try {
         const answer = await fetch('asset://localhost/' + encodeURIComponent(p));
         return answer.ok ? answer.headers.get('content-type') : null;
       } catch { return null; }
     })).then(done);`,
    paths,
  );
}

describe('a document that points at private files', () => {
  test('shows only its real picture, and the scheme serves nothing else', async () => {
    const doc = path.join(docs, 'repo', 'pictures.md');
    await session.openDocument(doc, '.markdown-content img');
    assert.deepEqual(await settledImages(), pictures.map(({ alt, shown }) => ({ alt, shown })));
    const paths = pictures.map((p) => path.join(docs, 'repo', p.src));
    assert.deepEqual(
      await assetAnswers(paths),
      pictures.map((p) => servedType(p)),
    );
    await session.screenshot('local-images-1-private-files');
    await session.execute("[...document.querySelectorAll('.markdown-content img')].at(-1).scrollIntoView({ block: 'end' });");
    await sleep(500);
    await session.screenshot('local-images-1b-the-real-picture');
  });

  test('carries none of them into an export, and no address of the disk', async () => {
    await session.click(await session.find('button[title="Share"]'));
    await session.waitFor(exists('.export-popover [data-action="html"]'), 'the Share popover');
    const shownBefore = new Set(await visibleWindows(display.display));
    await session.click(await session.find('.export-popover [data-action="html"]'));
    const outDir = await mkdtemp(path.join(tmpdir(), 'doroze-export-'));
    const target = path.join(outDir, 'pictures.html');
    const written = await saveThroughDialog(display.display, shownBefore, target);
    assert.notEqual(written, null, 'the chosen file was written');
    const images = [...written.matchAll(/<img([^>]*)>/g)].map((m) => m[1]);
    assert.equal(images.length, pictures.length);
    assert.deepEqual(
      images.map((attributes) => /src="data:(image\/[a-z+]+);base64,/.exec(attributes)?.[1] ?? null),
      pictures.map((p) => servedType(p)),
      'the real pictures are embedded, and only they',
    );
    for (const p of pictures.filter((q) => !q.shown)) {
      assert.ok(images.some((attributes) => attributes === ` alt="${p.alt}"`), `${p.alt} keeps only its alt text`);
    }
    const secretBase64 = Buffer.from(SECRET).toString('base64').slice(0, 12);
    assert.ok(!written.includes(SECRET) && !written.includes(secretBase64), 'no private byte is in the export');
    assert.doesNotMatch(written, /file:/);
    await rm(outDir, { recursive: true, force: true });
  });
});

describe('a picture of 1 GB', () => {
  test('is refused before it is read, and the window answers all along', async () => {
    const doc = path.join(docs, 'large', 'large.md');
    const opening = session.openDocument(doc, '.markdown-content img');
    // Round trips while the document and its pictures load: to the window itself (its size, which
    // the window's main thread answers: a file read there held it for minutes), and through it to
    // the page (which the page's own work under a loaded machine slows as well).
    const windowTrips = [];
    const pageTrips = [];
    const started = Date.now();
    let settled = false;
    opening.finally(() => (settled = true));
    while (!settled || Date.now() - started < 3000) {
      let t = Date.now();
      await session.request('GET', '/window/rect');
      windowTrips.push(Date.now() - t);
      t = Date.now();
      await session.execute('return 1;');
      pageTrips.push(Date.now() - t);
      await sleep(50);
    }
    await opening;
    const images = await settledImages();
    const slowest = { window: Math.max(...windowTrips), page: Math.max(...pageTrips) };
    console.log(`round trips while loading: ${windowTrips.length}, slowest ${slowest.window} ms to the window, ${slowest.page} ms to the page`);
    assert.ok(slowest.window < 1000, `the window answered every time within 1 s (slowest ${slowest.window} ms)`);
    assert.ok(slowest.page < 5000, `the page answered every time (slowest ${slowest.page} ms)`);
    assert.deepEqual(images, [
      { alt: 'huge', shown: false },
      { alt: 'big', shown: false }, // a header and no picture: read, and drawn as broken
      { alt: 'dot', shown: true },
    ]);
    const t = Date.now();
    const [huge] = await assetAnswers([path.join(docs, 'large', 'huge.png')]);
    assert.equal(huge, null);
    assert.ok(Date.now() - t < 1000, 'refused at once');
    assert.ok(await session.execute("return document.body.textContent.includes('Text after the pictures.');"));
    await session.screenshot('local-images-2-huge-picture');
  });
});
