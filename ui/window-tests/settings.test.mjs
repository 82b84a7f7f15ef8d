// The settings panel, the theme editor and the quick selector in the real window: every setting
// changed here reaches config.json (or the feed store), a theme made in the editor previews
// live, is saved, listed, selected and copied, and the quick selector switches the look.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';
import {
  doroze,
  makeHome,
  newWindowSince,
  pickerOpensInWorkingFolder,
  programEnv,
  settingsWith,
  startDisplay,
  startDriver,
  visibleWindows,
  waitForConfig,
  xdotool,
} from './driver.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const invokePath = path.join(path.dirname(doroze), 'doroze-invoke');

/** Runs one command against the same HOME as the window. */
async function invoke(display, home, command, args = {}) {
  const { stdout } = await run(invokePath, [command, JSON.stringify(args)], { env: programEnv(display, home) });
  return JSON.parse(stdout);
}

async function waitForInvoke(display, home, command, check, what) {
  let value;
  for (let i = 0; i < 100; i++) {
    value = await invoke(display, home, command);
    if (check(value)) return value;
    await sleep(100);
  }
  throw new Error(`${command} never showed ${what}: ${JSON.stringify(value)}`);
}

/** Clicks a range input at `fraction` of its width (a real click moves the thumb there). */
async function clickRange(session, css, fraction) {
  const rect = await session.execute(
    `const e = document.querySelector(arguments[0]); e.scrollIntoView({ block: 'center' }); const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height];`,
    css,
  );
  const [left, top, width, height] = rect;
  void session;
  await session.pointer([{ x: left + width * fraction, y: top + height / 2 }, { press: 'down' }, { press: 'up' }]);
  return Number(await session.execute('return document.querySelector(arguments[0]).value;', css));
}

/** Clicks the centre of the element `css` with the pointer, scrolled into view first. */
async function press(session, css) {
  const [x, y] = await session.execute(
    `const e = document.querySelector(arguments[0]); e.scrollIntoView({ block: 'center' }); const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`,
    css,
  );
  await session.pointer([{ x, y }, { press: 'down' }, { press: 'up' }]);
}

/**
 * Presses a bottom-bar button from the keyboard. The bar's groups are scaled with CSS zoom once
 * its height changed, and the driver then finds a zoomed button's box in the wrong place and
 * refuses to click it, though it is drawn and answers the pointer where it is seen.
 */
async function pressBarButton(session, css) {
  await session.execute('document.querySelector(arguments[0]).focus(); return true;', css);
  await session.pressKeys('\uE007'); // Enter
}

/** Moves the pointer over an element (for the controls shown only on hover). */
async function hover(session, css) {
  const [x, y] = await session.execute(
    `const r = document.querySelector(arguments[0]).getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];`,
    css,
  );
  await session.pointer([{ x, y }]);
}

/** Ends every running animation: under Xvfb frames come only when asked, so a slide stands still. */
const settle = (session) => session.execute('document.getAnimations().forEach((a) => a.finish()); return true;');

/** Replaces the text of the field `css` by typing `text`, as key presses. */
async function fill(session, css, text) {
  const element = await session.find(css);
  await session.type(element, `\uE009a\uE009${text}`); // Ctrl+A first, so the text replaces the field's

}

const fieldValue = (session, css) => session.execute('return document.querySelector(arguments[0]).value;', css);

const card = (title) => `.settings-card[data-card="${title}"]`;
const rootProperty = (session, name) =>
  session.execute('return document.documentElement.style.getPropertyValue(arguments[0]);', name);

// Under Xvfb the page draws frames only when asked, so a transition can stand still halfway and
// leave a card under another; the flows here test the settings, not the motion.
const noTransitions =
  "const s = document.createElement('style'); s.textContent = '*, *::before { transition: none !important; }'; document.head.append(s); return true;";

let display;
let home;
let driver;
let session;
let library;

before(async () => {
  display = await startDisplay();
  home = await makeHome();
  library = path.join(home.home, 'Library');
  await mkdir(library, { recursive: true });
  await writeFile(path.join(library, 'note.md'), '# Note\n\nText.\n');
  await mkdir(path.join(home.home, 'Other'), { recursive: true });
  // The Claude assistant's folders: plans and two projects' memories.
  const claude = path.join(home.home, '.claude');
  await mkdir(path.join(claude, 'plans'), { recursive: true });
  await writeFile(path.join(claude, 'plans', 'plan.md'), '# Plan\n');
  for (const project of ['-work-alpha', '-work-beta']) {
    await mkdir(path.join(claude, 'projects', project, 'memory'), { recursive: true });
    await writeFile(path.join(claude, 'projects', project, 'memory', 'm.md'), '# Memory\n');
  }
  await mkdir(home.configDir, { recursive: true });
  await writeFile(home.configFile, JSON.stringify(settingsWith([library])));
  // One subscribed feed in the feed store (nothing is fetched: the feed's address is closed).
  const feedsDir = path.join(home.configDir, 'feeds');
  await mkdir(path.join(feedsDir, 'loopback-news'), { recursive: true });
  const subscription = {
    id: 'loopback-news',
    url: 'http://127.0.0.1:9/feed.xml',
    title: 'Loopback News',
    site_url: '',
    favicon_path: null,
    added_at: '2026-01-01T00:00:00Z',
    last_fetched: null,
    retention: 100,
    notify: true,
  };
  await writeFile(path.join(feedsDir, 'feeds.json'), JSON.stringify({ feeds: [subscription], defaults: { refresh_interval_minutes: 240, retention: 100 } }, null, 2));
  await home.windowSize(1200, 800);
  driver = await startDriver(display.display, home, await pickerOpensInWorkingFolder(home), { cwd: path.join(home.home, 'Other') });
  session = await driver.newSession();
  await session.waitFor("return document.querySelector('.app-layout');", 'the main view');
  await session.execute(noTransitions);
});

after(async () => {
  await session?.end().catch(() => {});
  await driver?.stop();
  await home?.remove();
  await display?.stop();
});

describe('the settings panel', () => {
  test('opens from the bar with its four cards and the version line', async () => {
    await session.click(await session.find('.bottom-bar button[title="Settings"]'));
    await session.waitFor("return document.querySelector('.app-layout.settings-open');", 'the settings view');
    await session.waitFor(`return document.querySelector('${card('RSS Feeds')} .feed-row');`, 'the subscribed feed');
    await session.waitFor("return document.querySelector('.settings-panel .cards[data-placed]');", 'the masonry');
    const titles = await session.execute("return [...document.querySelectorAll('.settings-card .card-title')].map((e) => e.textContent);");
    assert.deepEqual(titles, ['Themes', 'Library', 'RSS Feeds', 'Window']);
    const version = await session.waitFor("return document.querySelector('.version-line')?.textContent;", 'the version line');
    assert.match(version.trim(), /^Doroze v\d+\.\d+\.\d+/);
    // On this platform the Window card has neither vibrancy nor the board's opacity.
    const windowText = await session.execute(`return document.querySelector('${card('Window')}').textContent;`);
    assert.ok(!windowText.includes('Vibrancy') && !windowText.includes('Board Opacity'), windowText);
    // The cards settle side by side in columns of one width, none overlapping (a card whose
    // content arrives late moves the ones below it on the next placement).
    const settled = `const boxes = [...document.querySelectorAll('.settings-panel .cards > *')].map((e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; });
      if (new Set(boxes.map((b) => Math.round(b[2]))).size !== 1) return false;
      for (let i = 0; i < boxes.length; i++) for (let j = i + 1; j < boxes.length; j++) {
        const [a, b] = [boxes[i], boxes[j]];
        if (!(a[0] + a[2] <= b[0] + 0.5 || b[0] + b[2] <= a[0] + 0.5 || a[1] + a[3] <= b[1] + 0.5 || b[1] + b[3] <= a[1] + 0.5)) return false;
      }
      return true;`;
    await session.waitFor(settled, 'the cards in columns of one width, none overlapping', 10_000);
    await sleep(400);
    await session.screenshot('settings-1-panel');
  });

  test('the Themes card sets the theme, the quick-selector list, the font and the size', async () => {
    await session.click(await session.find(`${card('Themes')} .theme-card[title="Ember"]`));
    await waitForConfig(home, (c) => c.appearance.theme === 'ember', 'the Ember theme');
    assert.equal(await session.execute('return document.documentElement.dataset.theme;'), 'ember');
    assert.equal(await rootProperty(session, '--accent'), '#c8956a');

    await hover(session, `${card('Themes')} .quick-toggle[data-theme-id="ember"]`);
    await session.click(await session.find(`${card('Themes')} .quick-toggle[data-theme-id="ember"]`));
    await waitForConfig(
      home,
      (c) => JSON.stringify(c.appearance.quick_selector_themes) === JSON.stringify(['midnight', 'parchment', 'daylight']),
      'Ember out of the quick selector',
    );

    await session.click(await session.find(`${card('Themes')} .font-card[data-font="mono"]`));
    await waitForConfig(home, (c) => c.appearance.font === 'mono', 'the mono font');
    assert.equal(await rootProperty(session, '--active-font'), 'var(--font-mono)');

    const size = await clickRange(session, `${card('Themes')} .size-row input`, 0.9);
    assert.ok(size > 18, `size ${size}`);
    await waitForConfig(home, (c) => c.appearance.font_size === size, `font size ${size}`);
    assert.equal(await rootProperty(session, '--font-size'), `${size}px`);
    await session.screenshot('settings-2-themes-card-ember');
  });

  test('the Library card changes the overrides, the formats and the Claude sources, and removes a folder', async () => {
    const library = card('Library');
    const libraryFolder = path.join(home.home, 'Library');
    await session.waitForRest('.settings-panel .cards', 'the masonry'); // it settles after the last change
    await press(session, `${library} .directory button[title="Format overrides"]`);
    await session.waitFor(`return document.querySelector('${library} .overrides [role=switch]');`, 'the override chips');
    await settle(session);
    await sleep(300);
    await session.screenshot('settings-3-format-overrides');
    await session.click(await session.findByText(`*[contains(@class,"overrides")]//button`, 'Markdown'));
    let config = await waitForConfig(home, (c) => Array.isArray(c.directories[0].enabled_formats), 'an explicit list');
    assert.deepEqual(config.directories[0].enabled_formats, ['plaintext', 'csv', 'json', 'yaml', 'fountain', 'ini', 'code']);
    assert.equal(config.defaults.enabled_formats.length, 8, 'the global list stays');

    await session.click(await session.findByText(`*[contains(@class,"global-formats")]//button`, 'JSON'));
    config = await waitForConfig(home, (c) => !c.defaults.enabled_formats.includes('json'), 'JSON off everywhere');
    assert.equal(await session.execute(`return document.querySelector('${library} .global-formats [aria-checked=false]').textContent.trim();`), 'JSON');

    // The Claude assistant's sources: on in the sidebar, then the plans left out.
    await session.click(await session.find(`${library} .switch-row [role=switch]`));
    await waitForConfig(home, (c) => c.claude_docs_enabled === true, 'Claude docs on');
    const label = await session.waitFor(`return document.querySelector('${library} .sources-button')?.textContent.trim();`, 'the sources button');
    assert.equal(label, 'Show sources (1 + 2 projects)');
    await session.click(await session.find(`${library} .sources-button`));
    await session.waitFor(`return document.querySelectorAll('${library} .source').length === 3;`, 'three sources');
    await settle(session);
    await session.click(await session.find(`${library} .source`));
    config = await waitForConfig(home, (c) => c.claude_docs_sources?.length === 2, 'the plans left out');
    assert.ok(config.claude_docs_sources.every((p) => p.endsWith('/memory')), JSON.stringify(config.claude_docs_sources));
    await sleep(300);
    await session.screenshot('settings-4-library-claude');

    await session.click(await session.find(`${library} .directory button[title="Remove directory"]`));
    await waitForConfig(home, (c) => !c.directories.some((d) => d.path === libraryFolder), 'the folder removed');
    await session.waitFor(`return !document.querySelector('${library} .directory[data-path="${libraryFolder}"]');`, 'the row to go');
  });

  test('"Add Directory" adds the folder chosen in the real folder picker', async () => {
    const other = path.join(home.home, 'Other');
    const before = (await waitForConfig(home, () => true, 'the settings')).directories.length;
    const shownBefore = new Set(await visibleWindows(display.display));
    await session.click(await session.find(`${card('Library')} .add-directory`));
    const dialog = await newWindowSince(display.display, shownBefore);
    assert.ok(dialog, 'the folder picker opened with the keyboard');
    // The picker opens in the program's working folder, Other; with nothing selected in it,
    // Enter ("Open") chooses that folder.
    await xdotool(display.display, 'key', 'Return');
    const config = await waitForConfig(home, (c) => c.directories.some((d) => d.path === other), 'the chosen folder');
    for (let i = 0; i < 50 && (await visibleWindows(display.display)).includes(dialog); i++) await sleep(100);
    assert.ok(!(await visibleWindows(display.display)).includes(dialog), 'the picker closed');
    assert.equal(config.directories.length, before + 1);
    assert.deepEqual(config.directories.at(-1), { path: other, enabled_formats: null });
    await session.waitFor(
      `return document.querySelector('${card('Library')} .directory[data-path="${other}"] .path')?.textContent === arguments[0];`,
      'the new row',
      10_000,
      other, // outside a home folder of /home or /Users, the path is shown as it is
    );
    await session.screenshot('settings-4b-directory-added');
  });

  test('the RSS Feeds card sets a feed\'s retention, the defaults, and removes the feed after "Confirm"', async () => {
    const feeds = card('RSS Feeds');
    const [feed] = await invoke(display.display, home, 'list_feeds');
    assert.equal(await session.execute(`return document.querySelector('${feeds} .feed-row .title').textContent;`), 'Loopback News');

    // A value that is no whole number above 0 is not sent and the field shows the stored one again.
    const retention = `${feeds} .feed-row input.retention`;
    await fill(session, retention, '0\uE007');
    await sleep(300);
    assert.equal((await invoke(display.display, home, 'list_feeds'))[0].retention, feed.retention);
    assert.equal(await fieldValue(session, retention), String(feed.retention));
    await fill(session, retention, '25\uE007');
    await waitForInvoke(display.display, home, 'list_feeds', (list) => list[0].retention === 25, 'retention 25');

    await session.execute(
      "const s = document.querySelector(arguments[0]); s.value = '60'; s.dispatchEvent(new Event('change', { bubbles: true }));",
      `${feeds} select`,
    );
    await waitForInvoke(display.display, home, 'get_feed_defaults', (d) => d.refresh_interval_minutes === 60, 'an hourly refresh');
    await fill(session, `${feeds} input.retention.wide`, '120\uE007');
    await waitForInvoke(display.display, home, 'get_feed_defaults', (d) => d.retention === 120 && d.refresh_interval_minutes === 60, 'retention 120');
    await session.screenshot('settings-5-feeds');

    await hover(session, `${feeds} .feed-row`);
    await session.click(await session.find(`${feeds} .feed-row button[title="Remove feed"]`));
    await session.waitFor(`return document.querySelector('${feeds} .confirm');`, 'the confirmation');
    await session.screenshot('settings-6-feed-confirm');
    assert.equal((await invoke(display.display, home, 'list_feeds')).length, 1, 'nothing removed before "Confirm"');
    await session.click(await session.find(`${feeds} .confirm`));
    await waitForInvoke(display.display, home, 'list_feeds', (list) => list.length === 0, 'the feed removed');
    await session.waitFor(`return !document.querySelector('${feeds} .feed-row');`, 'the row to go');
  });

  test('the Window card sets what the board follows, the bar height and the sheet radius', async () => {
    const windowCard = card('Window');
    await session.click(await session.findByText(`*[contains(@class,"two-part")]//button`, 'System'));
    await waitForConfig(home, (c) => c.appearance.board_follows === 'system', 'the board following the system');
    assert.match(await rootProperty(session, '--board-bg'), /^#(1a1a1a|f0f0f0)$/);

    const height = await clickRange(session, `${windowCard} input[data-setting="bottom_bar_height"]`, 0.75);
    assert.ok(height > 36 && Number.isInteger(height), `height ${height}`);
    await waitForConfig(home, (c) => c.layout.bottom_bar_height === height, `bar height ${height}`);
    assert.equal(await rootProperty(session, '--bar-height'), `${height}px`);

    const radius = await clickRange(session, `${windowCard} input[data-setting="sheet_radius"]`, 0.9);
    assert.ok(radius > 10, `radius ${radius}`);
    await waitForConfig(home, (c) => c.layout.sheet_radius === radius, `sheet radius ${radius}`);
    await sleep(400);
    await session.screenshot('settings-7-window-card');

    await session.click(await session.findByText(`*[contains(@class,"two-part")]//button`, 'Theme'));
    await waitForConfig(home, (c) => c.appearance.board_follows === 'theme', 'the board following the theme');
    assert.equal(await rootProperty(session, '--board-bg'), '#0f0d0b', "Ember's own board colour is back");
  });
});

let created; // the id of the theme made in the editor

describe('the theme editor', () => {
  const themes = card('Themes');

  test('a new theme previews live, is saved, listed, selected and stored', async () => {
    await session.waitForRest('.settings-panel .cards', 'the masonry');
    await press(session, `${themes} .text-button`);
    await session.waitFor(`return document.querySelector('${themes} .theme-row');`, 'the theme list');
    await session.screenshot('editor-1-list');
    await session.waitForRest('.settings-panel .cards', 'the masonry'); // the list made its card taller
    await press(session, `${themes} button[title="New theme"]`);
    assert.equal(await fieldValue(session, `${themes} .name-field`), 'New Theme');
    await fill(session, `${themes} .name-field`, 'Sea Glass');

    await fill(session, `${themes} .color-row[data-key="content-bg"] .color-text`, '#203040');
    assert.equal(await rootProperty(session, '--content-bg'), '#203040', 'the page previews the colour at once');
    await fill(session, `${themes} .color-row[data-key="accent"] .color-text`, '#e05a9b');
    assert.equal(await rootProperty(session, '--accent'), '#e05a9b');
    // Not a hex colour: the picker goes, the text stays and previews all the same.
    assert.equal(await session.execute(`return !document.querySelector('${themes} .color-row[data-key="accent-muted"] .picker');`), true);
    await session.click(await session.findByText('button', 'Light'));
    await sleep(300);
    await session.screenshot('editor-2-editing-preview');

    await session.click(await session.findByText('button', 'Save'));
    const config = await waitForConfig(home, (c) => c.appearance.theme.startsWith('custom-'), 'the new theme selected');
    created = config.appearance.theme;
    assert.equal(await session.execute('return document.documentElement.dataset.theme;'), created);
    const row = await session.waitFor(
      `return document.querySelector('${themes} .theme-row[data-theme-id="${created}"]')?.textContent;`,
      'the new row',
    );
    assert.match(row, /Sea Glass/);
    assert.match(row, /light/);
    assert.ok(
      await session.execute(`return document.querySelector('${themes} .theme-row[data-theme-id="${created}"]').classList.contains('active');`),
    );
    await session.screenshot('editor-3-saved');
  });

  test('"Copy as JSON" copies the theme and "Import" adds a changed copy of it', async () => {
    const rowCss = `${themes} .theme-row[data-theme-id="${created}"]`;
    // The page may write the clipboard but not read it back: note what it writes.
    await session.execute(
      'const write = navigator.clipboard.writeText.bind(navigator.clipboard); navigator.clipboard.writeText = (t) => { window.__copied = t; return write(t); };',
    );
    await hover(session, rowCss);
    await session.click(await session.find(`${rowCss} button[title="Copy as JSON"]`));
    const text = await session.waitFor('return window.__copied;', 'the copied text');
    await session.waitFor(`return document.querySelector('${rowCss} button[title="Copy as JSON"]').innerHTML.length > 0;`, 'the tick');
    const copied = JSON.parse(text);
    assert.deepEqual(Object.keys(copied), ['id', 'name', 'mode', 'builtin', 'colors']);
    assert.equal(copied.name, 'Sea Glass');
    assert.equal(copied.colors['content-bg'], '#203040');
    assert.equal(Object.keys(copied.colors).length, 23); // the three value colours among them

    await session.click(await session.find(`${themes} button[title="Import theme"]`));
    const area = `${themes} .import-area textarea`;
    assert.equal(await session.execute(`return document.querySelector('${themes} .import-area .import').disabled;`), true);
    const imported = { ...copied, id: 'sea-glass-2', name: 'Sea Glass Two', builtin: true };
    await session.execute(
      "const a = document.querySelector(arguments[0]); a.value = arguments[1]; a.dispatchEvent(new Event('input', { bubbles: true }));",
      area,
      JSON.stringify(imported),
    );
    await session.click(await session.find(`${themes} .import-area .import`));
    await session.waitFor(`return !document.querySelector('${themes} .import-area');`, 'the import area to close');
    const names = await session.execute(`return [...document.querySelectorAll('${themes} .theme-row .theme-name')].map((e) => e.textContent);`);
    assert.deepEqual(names, ['Midnight', 'Ember', 'Parchment', 'Daylight', 'Sea Glass', 'Sea Glass Two']);
    // Imported, not applied: the selection stays, and the import is a custom theme one can delete.
    assert.equal(await session.execute('return document.documentElement.dataset.theme;'), created);
    assert.ok(await session.execute(`return !!document.querySelector('${themes} .theme-row[data-theme-id="sea-glass-2"] button[title="Delete"]');`));
    await session.screenshot('editor-4-imported');

    // A text whose id is a built-in's closes the area and leaves the built-in as it was.
    await session.click(await session.find(`${themes} button[title="Import theme"]`));
    const again = `${themes} .import-area textarea`;
    await session.execute(
      "const a = document.querySelector(arguments[0]); a.value = arguments[1]; a.dispatchEvent(new Event('input', { bubbles: true }));",
      again,
      JSON.stringify({ ...copied, id: 'ember', name: 'Fake Ember' }),
    );
    await session.click(await session.find(`${themes} .import-area .import`));
    await session.waitFor(`return !document.querySelector('${themes} .import-area');`, 'the import area to close');
    assert.ok(!(await session.execute(`return document.querySelector('${themes} .theme-list').textContent.includes('Fake Ember');`)));
  });

  test('an import is checked: a bad record is refused with its reason, unknown keys never reach the page', async () => {
    const area = `${themes} .import-area textarea`;
    const paste = async (text) => {
      if (!(await session.execute(`return !!document.querySelector('${area}');`))) {
        await session.click(await session.find(`${themes} button[title="Import theme"]`));
      }
      await session.execute(
        "const a = document.querySelector(arguments[0]); a.value = arguments[1]; a.dispatchEvent(new Event('input', { bubbles: true }));",
        area,
        text,
      );
      await session.click(await session.find(`${themes} .import-area .import`));
    };
    const rows = () => session.execute(`return [...document.querySelectorAll('${themes} .theme-row')].map((e) => e.dataset.themeId);`);
    const before = await rows();
    const colors = { 'content-bg': '#102030', accent: '#e0a040' };
    // Each of these broke the page once chosen or listed: a number id, an object name, no mode, a huge text.
    for (const [bad, field] of [
      [JSON.stringify({ id: 7, name: 'Seven', mode: 'dark', colors }), '"id"'],
      [JSON.stringify({ id: 'obj', name: { text: 'x' }, mode: 'dark', colors }), '"name"'],
      [JSON.stringify({ id: 'nomode', name: 'No mode', colors }), '"mode"'],
      [`{"id":"big","name":"Big","mode":"dark","colors":{${'"k":"#000",'.repeat(20_000)}"accent":"#000"}}`, 'too long'],
    ]) {
      await paste(bad);
      const problem = await session.waitFor(`return document.querySelector('${themes} .problem')?.textContent;`, 'the reason');
      assert.ok(problem.includes(field), `${problem} names ${field}`);
      assert.ok(await session.execute(`return !!document.querySelector('${area}');`), 'the text stays to be mended');
    }
    await session.screenshot('editor-4b-import-refused');
    assert.deepEqual(await rows(), before);

    await paste(JSON.stringify({ id: 'checked', name: 'Checked', mode: 'light', colors: { ...colors, 'font-family': 'serif', evil: 'red' } }));
    await session.waitFor(`return !document.querySelector('${area}') && !document.querySelector('${themes} .problem');`, 'the import to go in');
    await session.click(await session.find(`${themes} .theme-row[data-theme-id="checked"]`));
    await waitForConfig(home, (c) => c.appearance.theme === 'checked', 'the checked theme selected');
    assert.equal(await rootProperty(session, '--content-bg'), '#102030');
    assert.equal(await rootProperty(session, '--evil'), '');
    assert.equal(await rootProperty(session, '--font-family'), '');
    // Later settings saves still go through.
    await session.click(await session.find(`${themes} .theme-row[data-theme-id="${created}"]`));
    await waitForConfig(home, (c) => c.appearance.theme === created, 'the next theme selected');
    const kept = await session.execute(`return JSON.parse(localStorage.getItem('zovozu2-custom-themes')).find((t) => t.id === 'checked');`);
    assert.deepEqual(Object.keys(kept.colors), ['content-bg', 'accent']);
    // Gone again, so the flows after this one find the themes they made.
    await hover(session, `${themes} .theme-row[data-theme-id="checked"]`);
    await session.click(await session.find(`${themes} .theme-row[data-theme-id="checked"] button[title="Delete"]`));
    await session.waitFor(`return !document.querySelector('${themes} .theme-row[data-theme-id="checked"]');`, 'the checked theme deleted');
  });

  test('editing Midnight saves Midnight (Custom); "Cancel" undoes a preview', async () => {
    await hover(session, `${themes} .theme-row[data-theme-id="midnight"]`);
    await session.click(await session.find(`${themes} .theme-row[data-theme-id="midnight"] button[title="Edit"]`));
    assert.equal(await fieldValue(session, `${themes} .name-field`), 'Midnight (Custom)');
    await session.click(await session.findByText('button', 'Save'));
    await waitForConfig(home, (c) => c.appearance.theme === 'midnight-custom', 'Midnight (Custom) selected');

    await hover(session, `${themes} .theme-row[data-theme-id="midnight-custom"]`);
    await session.click(await session.find(`${themes} .theme-row[data-theme-id="midnight-custom"] button[title="Edit"]`));
    await fill(session, `${themes} .color-row[data-key="content-bg"] .color-text`, '#ff0000');
    assert.equal(await rootProperty(session, '--content-bg'), '#ff0000');
    await session.click(await session.findByText('button', 'Cancel'));
    assert.equal(await rootProperty(session, '--content-bg'), '#1a1a2e', 'the selected theme is back');
    const ids = await session.execute(`return [...document.querySelectorAll('${themes} .theme-row')].map((e) => e.dataset.themeId);`);
    assert.equal(ids.filter((id) => id === 'midnight-custom').length, 1, 'saving again replaced the same custom theme');

    await session.click(await session.findByText('button', 'Back to themes'));
    await session.waitFor(`return document.querySelector('${themes} .theme-grid');`, 'the theme grid');
  });
});

describe('the quick selector', () => {
  test('opens from the bar, switches theme, font and size, and closes on a click outside', async () => {
    await sleep(300);
    await session.pressKeys('\uE00C'); // Escape closes the settings view
    await session.waitFor("return !document.querySelector('.app-layout.settings-open');", 'the settings view to close');
    await pressBarButton(session, '.bottom-bar button[title="Switch theme"]');
    await session.waitFor("return document.querySelector('.quick-selector');", 'the quick selector', 10_000);
    // Only the themes of the quick-selector list, in theme order: Ember was taken out above.
    const names = await session.execute("return [...document.querySelectorAll('.quick-selector .theme-card')].map((e) => e.title);");
    assert.deepEqual(names, ['Midnight', 'Parchment', 'Daylight']);
    await sleep(400);
    await session.screenshot('quick-1-open');

    await session.click(await session.find('.quick-selector .theme-card[title="Daylight"]'));
    await waitForConfig(home, (c) => c.appearance.theme === 'daylight', 'Daylight');
    assert.equal(await session.execute('return document.documentElement.dataset.theme;'), 'daylight');
    await session.click(await session.find('.quick-selector .font-card[data-font="sans"]'));
    await waitForConfig(home, (c) => c.appearance.font === 'sans', 'the sans font');
    const size = await clickRange(session, '.quick-selector .size-row input', 0.1);
    await waitForConfig(home, (c) => c.appearance.font_size === size, `size ${size}`);
    assert.ok(await session.execute("return !!document.querySelector('.quick-selector');"), 'choosing does not close it');
    await sleep(300);
    await session.screenshot('quick-2-daylight');

    await session.pointer([{ x: 300, y: 300 }, { press: 'down' }, { press: 'up' }]);
    await session.waitFor("return !document.querySelector('.quick-selector') && !document.querySelector('.popover-layer');", 'the popover to close');

    await pressBarButton(session, '.bottom-bar button[title="Switch theme"]');
    await session.waitFor("return document.querySelector('.quick-selector');", 'the quick selector again', 10_000);
    await session.pressKeys('\uE00C');
    await session.waitFor("return !document.querySelector('.quick-selector');", 'Escape to close it');
  });
});

describe('custom themes after a restart', () => {
  test('the themes made in the editor are there again, and the chosen one is applied', async () => {
    assert.ok(created, 'the editor made a theme');
    await session.end();
    session = null;
    // As if the theme made in the editor had been the last choice before quitting.
    const config = await waitForConfig(home, () => true, 'the settings');
    await writeFile(home.configFile, JSON.stringify({ ...config, appearance: { ...config.appearance, theme: created } }, null, 2));
    session = await driver.newSession();
    await session.waitFor("return document.querySelector('.app-layout');", 'the main view');
    await session.waitFor('return document.documentElement.dataset.theme === arguments[0];', 'the kept theme applied', 10_000, created);
    assert.equal(await rootProperty(session, '--content-bg'), '#203040');
    assert.equal(await rootProperty(session, '--accent'), '#e05a9b');

    await session.execute(noTransitions);
    await pressBarButton(session, '.bottom-bar button[title="Settings"]');
    await session.waitFor("return document.querySelector('.app-layout.settings-open');", 'the settings view', 10_000);
    const names = await session.waitFor(
      `const names = [...document.querySelectorAll('${card('Themes')} .theme-card')].map((e) => e.title); return names.length === 7 && names;`,
      'the seven themes',
      10_000,
    );
    assert.deepEqual(names, ['Midnight', 'Ember', 'Parchment', 'Daylight', 'Sea Glass', 'Sea Glass Two', 'Midnight (Custom)']);
    await sleep(400);
    await session.screenshot('editor-5-after-restart');
  });
});
