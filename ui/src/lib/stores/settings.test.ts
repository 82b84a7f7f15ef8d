import { beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakePage, type FakePage } from '../../testing/fakePage';
import type { DorozeConfig } from '../generated/types';

// The command wrappers, answered by each test.
const client = {
  getSettings: vi.fn(),
  updateSettings: vi.fn(),
  setWindowTheme: vi.fn(),
  setVibrancy: vi.fn(),
};
vi.mock('../generated/commands', () => ({ commandBindings: client }));

let page: FakePage;
let store: typeof import('./settings');

const ok = (data: unknown) => ({ status: 'ok', data });
const bridgeFailure = () => Promise.reject(new Error('bridge failure'));

function record(overrides: Partial<DorozeConfig> = {}): DorozeConfig {
  return {
    directories: [{ path: '/home/ann/Documents/Raridar', enabled_formats: null }],
    defaults: { enabled_formats: ['markdown'] },
    appearance: { theme: 'ember', font: 'sans', font_size: 18, vibrancy: true, board_opacity: 0.5, board_follows: 'theme' },
    layout: { left_sidebar_width: 240, right_sidebar_width: 260, island_position: 'Bottom', left_sidebar_visible: true, right_sidebar_visible: true },
    onboarded: true,
    ...overrides,
  };
}

const sent = () => client.updateSettings.mock.calls.map(([config]) => config as DorozeConfig);

beforeEach(async () => {
  vi.resetModules();
  for (const fn of Object.values(client)) fn.mockReset();
  client.updateSettings.mockResolvedValue(ok(null));
  client.setWindowTheme.mockResolvedValue(ok(null));
  page = installFakePage();
  store = await import('./settings');
});

describe('loading', () => {
  it('puts the record in the store and applies its appearance', async () => {
    client.getSettings.mockResolvedValue(ok(record()));
    await store.loadSettings();
    expect(store.settings.current.appearance.theme).toBe('ember');
    expect(page.attributes.get('data-theme')).toBe('ember');
    expect(page.properties.get('--active-font')).toBe('var(--font-sans)');
    expect(page.properties.get('--font-size')).toBe('18px');
    expect(page.properties.get('--board-opacity')).toBe('0.5');
    expect(client.setWindowTheme).toHaveBeenCalledWith('dark');
    expect(client.updateSettings).not.toHaveBeenCalled();
  });

  it.each([
    [true, 'midnight'],
    [false, 'parchment'],
  ])('before onboarding (dark=%s) the system theme %s replaces the stored one, and reaches the file with the next change', async (dark, theme) => {
    page.setDark(dark);
    client.getSettings.mockResolvedValue(ok(record({ onboarded: false })));
    await store.loadSettings();
    expect(store.settings.current.appearance.theme).toBe(theme);
    await store.patchSettings({ onboarded: true });
    expect(sent()).toEqual([expect.objectContaining({ onboarded: true, appearance: expect.objectContaining({ theme }) })]);
  });

  it('after an error answer nothing is ever sent, so the unreadable file stays', async () => {
    client.getSettings.mockResolvedValue({ status: 'error', error: 'poisoned lock: another task failed inside' });
    await store.loadSettings();
    expect(store.settings.current).toEqual(store.defaultSettings);
    await store.patchSettings({ onboarded: true });
    await store.addDirectory('/x');
    expect(store.settings.current.onboarded).toBe(true);
    expect(client.updateSettings).not.toHaveBeenCalled();
    expect(page.storage.size).toBe(0);
    expect(page.attributes.get('data-theme')).toBe('parchment'); // shown in the system's theme
  });

  it('without a back end the record comes from browser storage and goes back there', async () => {
    client.getSettings.mockImplementation(bridgeFailure);
    client.updateSettings.mockImplementation(bridgeFailure);
    page.storage.set(store.BROWSER_STORAGE_KEY, JSON.stringify(record({ onboarded: true })));
    await store.loadSettings();
    expect(store.settings.current.appearance.theme).toBe('ember');
    await store.patchSettings({ onboarded: false });
    expect(JSON.parse(page.storage.get(store.BROWSER_STORAGE_KEY) ?? '')).toMatchObject({ onboarded: false });
  });

  it.each([
    ['absent', null],
    ['invalid JSON', '{"onboarded":'],
  ])('without a back end and with %s storage, the defaults in the system theme', async (_, stored) => {
    page.setDark(true);
    client.getSettings.mockImplementation(bridgeFailure);
    if (stored !== null) page.storage.set(store.BROWSER_STORAGE_KEY, stored);
    await store.loadSettings();
    expect(store.settings.current).toEqual({ ...store.defaultSettings, appearance: { ...store.defaultSettings.appearance, theme: 'midnight' } });
  });
});

describe('changes', () => {
  beforeEach(async () => {
    client.getSettings.mockResolvedValue(ok(record()));
    await store.loadSettings();
    client.setWindowTheme.mockClear();
  });

  it('go out one at a time, and only the latest waiting record is sent', async () => {
    let answer: (() => void) | null = null;
    client.updateSettings.mockImplementation(() => new Promise((resolve) => (answer = () => resolve(ok(null)))));
    const first = store.patchSettings({ onboarded: false });
    const second = store.patchSettings({ layout: { ...record().layout, left_sidebar_width: 300 } });
    const third = store.patchSettings({ layout: { ...record().layout, left_sidebar_width: 320 } });
    expect(client.updateSettings).toHaveBeenCalledTimes(1);
    expect(store.settings.current.layout.left_sidebar_width).toBe(320); // the store changed at once
    answer!();
    await first;
    await vi.waitFor(() => expect(client.updateSettings).toHaveBeenCalledTimes(2));
    answer!();
    await Promise.all([second, third]);
    expect(sent().map((c) => [c.onboarded, c.layout.left_sidebar_width])).toEqual([
      [false, 240],
      [false, 320],
    ]);
  });

  it('send whole numbers only', async () => {
    await store.patchSettings({ layout: { ...record().layout, left_sidebar_width: 251.6, bottom_bar_height: 40.2 } });
    await store.patchSettings({ appearance: { ...record().appearance, font_size: 17.5 } });
    expect(sent()[0].layout).toMatchObject({ left_sidebar_width: 252, bottom_bar_height: 40 });
    expect(sent()[1].appearance.font_size).toBe(18);
    expect(sent()[1].appearance.board_opacity).toBe(0.5);
  });

  it('re-apply the appearance only when it is part of the change', async () => {
    await store.patchSettings({ layout: { ...record().layout, left_sidebar_visible: false } });
    expect(client.setWindowTheme).not.toHaveBeenCalled();
    await store.patchSettings({ appearance: { ...record().appearance, theme: 'daylight', font: 'cursive', vibrancy: false } });
    expect(client.setWindowTheme).toHaveBeenCalledWith('light');
    expect(page.attributes.get('data-theme')).toBe('daylight');
    expect(page.properties.get('--active-font')).toBe('var(--font-serif)');
    expect(page.properties.get('--board-opacity')).toBe('1');
  });

  it.each([
    ['appearance fields', () => store.patchAppearance({ font_size: 20 }), 'appearance', { ...record().appearance, font_size: 20 }],
    ['appearance from itself', () => store.patchAppearance((a) => ({ font_size: a.font_size - 1 })), 'appearance', { ...record().appearance, font_size: 17 }],
    ['layout fields', () => store.patchLayout({ sidebar_footer_height: 240 }), 'layout', { ...record().layout, sidebar_footer_height: 240 }],
    ['a sidebar toggled', () => store.toggleSidebar('right_sidebar_visible'), 'layout', { ...record().layout, right_sidebar_visible: false }],
  ] as const)('%s go out with the rest of their member, the other members untouched', async (_, patch, member, expected) => {
    await patch();
    expect(sent()).toEqual([{ ...record(), [member]: expected }]);
    expect(client.setWindowTheme).toHaveBeenCalledTimes(member === 'appearance' ? 1 : 0);
  });

  it('a lost back end keeps the record in browser storage', async () => {
    client.updateSettings.mockImplementation(bridgeFailure);
    await store.patchSettings({ onboarded: false });
    expect(page.storage.has(store.BROWSER_STORAGE_KEY)).toBe(true);
  });

  it('a theme the page cannot apply shows the system default and stays in the settings', async () => {
    await store.patchSettings({ appearance: { ...record().appearance, theme: 'custom-from-last-run' } });
    expect(page.attributes.get('data-theme')).toBe('parchment');
    expect(sent()[0].appearance.theme).toBe('custom-from-last-run');
  });

  it('the board follows the system scheme while asked to', async () => {
    const stop = store.followSystemBoard();
    await store.patchSettings({ appearance: { ...record().appearance, board_follows: 'system' } });
    expect(page.properties.get('--board-bg')).toBe('#f0f0f0');
    page.setDark(true);
    expect([page.properties.get('--board-bg'), page.properties.get('--board-text')]).toEqual(['#1a1a1a', '#cccccc']);
    await store.patchSettings({ appearance: { ...record().appearance, board_follows: 'theme' } });
    expect(page.properties.get('--board-bg')).toBe('#0f0d0b'); // Ember's own board
    expect(page.schemeListeners()).toBe(0);
    stop();
  });
});

describe('directories', () => {
  beforeEach(async () => {
    client.getSettings.mockResolvedValue(ok(record()));
    await store.loadSettings();
  });

  it('a folder already listed is not added again; "\\" and "/" spellings are two folders', async () => {
    await store.addDirectory('/home/ann/Documents/Raridar');
    expect(client.updateSettings).not.toHaveBeenCalled();
    await store.addDirectory('C:\\Docs');
    await store.addDirectory('C:/Docs');
    expect(store.settings.current.directories.map((d) => d.path)).toEqual(['/home/ann/Documents/Raridar', 'C:\\Docs', 'C:/Docs']);
    expect(sent().at(-1)?.directories.at(-1)).toEqual({ path: 'C:/Docs', enabled_formats: null });
  });

  it('removes exactly the given folder', async () => {
    await store.addDirectory('/b');
    await store.removeDirectory('/home/ann/Documents/Raridar');
    expect(store.settings.current.directories.map((d) => d.path)).toEqual(['/b']);
  });

  it('a failed call leaves no browser copy', async () => {
    client.updateSettings.mockImplementation(bridgeFailure);
    await store.addDirectory('/c');
    expect(page.storage.size).toBe(0);
  });
});
