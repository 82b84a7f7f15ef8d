// Documents as people write them, opened in the real window: footnotes in the shapes real files
// use them, a README saved with a byte-order mark, and a multi-document YAML file under a licence
// header. Every heading stays a heading and an entry of the table of contents.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { onboardedConfig } from '../testdata/documents.mjs';
import { makeHome, startDisplay, startDriver } from './driver.mjs';

let display;
let home;
let driver;
let session;
let docs;

const FOOTNOTES = `# Footnote Shapes

A claim with a code note.[^code]

[^code]:
    \`\`\`json
    {"a": 1}
    \`\`\`

## Requirements

It is _reducing the risk_[^risk]. Every reader has rights![^erase]

- the first item
[^risk]: This reworks the plan.

## After The List

[^erase]: https://example.com/erase

### The End

Text after every note.
`;

const BOM_README = `\uFEFF# Bom Readme

Saved by an editor that writes a byte-order mark.

## Install

Run it.
`;

const LICENSED_YAML = `# Licensed under the terms of the licence.
# Two documents follow.
---
name: first
value: 1
---
name: second
value: 2
`;

const tocLabels = () => session.execute("return [...document.querySelectorAll('.context-item')].map((e) => e.textContent.trim());");
const headings = () =>
  session.execute("return [...document.querySelectorAll('.markdown-content :is(h1,h2,h3,h4,h5,h6)')].map((h) => `${h.tagName.toLowerCase()}#${h.id} ${h.textContent}`);");

before(async () => {
  display = await startDisplay();
  home = await makeHome();
  docs = path.join(home.home, 'docs');
  await mkdir(docs, { recursive: true });
  await writeFile(path.join(docs, 'footnotes.md'), FOOTNOTES);
  await writeFile(path.join(docs, 'bom-readme.md'), BOM_README);
  await writeFile(path.join(docs, 'licensed.yaml'), LICENSED_YAML);
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(onboardedConfig(docs)));
  await home.windowSize(1200, 800);
  driver = await startDriver(display.display, home);
  session = await driver.newSession();
});

after(async () => {
  await session?.end().catch(() => {});
  await driver?.stop();
  await home?.remove();
  await display?.stop();
});

describe('real documents', () => {
  test('footnotes take only their own definitions, and every heading stays', async () => {
    await session.openDocument(path.join(docs, 'footnotes.md'), '.markdown-content #the-end');
    assert.deepEqual(await headings(), [
      'h1#footnote-shapes Footnote Shapes',
      'h2#requirements Requirements',
      'h2#after-the-list After The List',
      'h3#the-end The End',
    ]);
    await session.waitFor("return [...document.querySelectorAll('.context-item')].some((e) => e.textContent.trim() === 'The End');", 'the table of contents');
    assert.deepEqual(await tocLabels(), ['Footnote Shapes', 'Requirements', 'After The List', 'The End']);
    const shapes = await session.execute(`
      const content = document.querySelector('.markdown-content');
      const notes = [...content.querySelectorAll('.footnote-definition')];
      return {
        notes: notes.map((n) => n.id),
        code: notes[0]?.querySelector('pre code')?.textContent ?? null,
        emphasis: content.querySelector('em')?.textContent ?? null,
        references: [...content.querySelectorAll('.footnote-reference a')].map((a) => a.getAttribute('href')),
        item: content.querySelector('ul li')?.textContent ?? null,
        after: [...content.querySelectorAll('p')].some((p) => p.textContent === 'Text after every note.'),
        underscores: content.textContent.includes('_reducing'),
      };`);
    assert.deepEqual(shapes, {
      notes: ['code', 'risk', 'erase'],
      code: '{"a": 1}\n',
      emphasis: 'reducing the risk',
      references: ['#code', '#risk', '#erase'],
      item: 'the first item',
      after: true,
      underscores: false,
    });
    await session.screenshot('real-documents-footnotes');
    await session.execute("const s = document.querySelector('main.content-sheet'); s.scrollTop = s.scrollHeight;");
    await new Promise((resolve) => setTimeout(resolve, 300));
    await session.screenshot('real-documents-footnotes-end');
  });

  test('a README with a byte-order mark keeps its title heading', async () => {
    await session.openDocument(path.join(docs, 'bom-readme.md'), '.markdown-content #install');
    assert.deepEqual(await headings(), ['h1#bom-readme Bom Readme', 'h2#install Install']);
    await session.waitFor("return [...document.querySelectorAll('.context-item')].some((e) => e.textContent.trim() === 'Install');", 'the table of contents');
    assert.deepEqual(await tocLabels(), ['Bom Readme', 'Install']);
    assert.equal(await session.execute("return document.querySelector('.markdown-content').textContent.includes('\\uFEFF');"), false);
    await session.screenshot('real-documents-bom-readme');
  });

  test('a multi-document YAML file under a licence header opens with both documents', async () => {
    await session.openDocument(path.join(docs, 'licensed.yaml'), '.yaml-viewer .tabs button');
    assert.deepEqual(await session.execute("return [...document.querySelectorAll('.yaml-viewer .tabs button')].map((b) => b.textContent.trim());"), ['Document 1', 'Document 2']);
    assert.match(await session.execute("return document.querySelector('.yaml-viewer pre').textContent;"), /^# Licensed under the terms of the licence\.\n# Two documents follow\.\nname: first\nvalue: 1$/);
    await session.screenshot('real-documents-licensed-yaml');
  });
});
