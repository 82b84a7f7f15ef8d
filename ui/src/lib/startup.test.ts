import { describe, expect, it } from 'vitest';
import { runStartup, type StartupSteps } from './startup';

// Each asynchronous step answers when its gate opens (at once unless a test holds it).
function steps(onboarded: boolean, held: string[] = []) {
  const log: string[] = [];
  const gates = new Map<string, () => void>();
  const wait = (name: string) =>
    held.includes(name) ? new Promise<void>((open) => gates.set(name, open)) : Promise.resolve();
  const step = (name: string) => async () => {
    log.push(`${name} asked`);
    await wait(name);
    log.push(name);
  };
  let openDocument = false;
  const all: StartupSteps<string> = {
    loadSettings: step('loadSettings'),
    showScreen: () => void log.push('showScreen'),
    registerShortcuts: () => void log.push('registerShortcuts'),
    scheduleUpdateChecks: () => void log.push('scheduleUpdateChecks'),
    isOnboarded: () => onboarded,
    rescanDirectories: step('rescanDirectories'),
    listenFileEvents: async () => (log.push('listenFileEvents'), () => void log.push('stopFileEvents')),
    startFeeds: () => void log.push('startFeeds'),
    hasOpenDocument: () => openDocument,
    fetchWelcome: async () => {
      log.push('fetchWelcome asked');
      await wait('fetchWelcome');
      return 'welcome reply';
    },
    displayWelcome: (reply) => void log.push(`displayWelcome ${reply}`),
    adoptWelcomeFolder: async (reply) => void log.push(`adoptWelcomeFolder ${reply}`),
    listenEscape: () => void log.push('listenEscape'),
    loadLibrary: step('loadLibrary'),
  };
  const open = (name: string) => gates.get(name)?.();
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { all, log, open, settle, openADocument: () => (openDocument = true) };
}

const done = (log: string[]) => log.filter((entry) => !entry.endsWith(' asked'));

describe('start-up', () => {
  it.each([
    [
      true,
      ['loadSettings', 'displayWelcome welcome reply', 'registerShortcuts', 'scheduleUpdateChecks', 'showScreen', 'rescanDirectories', 'listenFileEvents', 'startFeeds', 'adoptWelcomeFolder welcome reply', 'listenEscape', 'loadLibrary'],
    ],
    [false, ['loadSettings', 'displayWelcome welcome reply', 'showScreen', 'registerShortcuts', 'scheduleUpdateChecks', 'adoptWelcomeFolder welcome reply', 'listenEscape', 'loadLibrary']],
  ])('onboarded=%s runs the steps in order', async (onboarded, order) => {
    const { all, log } = steps(onboarded);
    const stop = await runStartup(all);
    expect(done(log)).toEqual(order);
    stop?.();
    expect(log.includes('stopFileEvents')).toBe(onboarded);
  });

  it('asks for the welcome document with the settings, shows the document before the settings answer', async () => {
    const { all, log, open, settle } = steps(true, ['loadSettings']);
    const running = runStartup(all);
    await settle();
    expect(log).toEqual(['fetchWelcome asked', 'loadSettings asked', 'displayWelcome welcome reply']);
    open('loadSettings');
    await running;
    expect(log.at(-1)).toBe('loadLibrary');
  });

  it('adopts the welcome folder only after the trees, however late the welcome answers', async () => {
    const { all, log, open, settle } = steps(true, ['fetchWelcome', 'rescanDirectories']);
    const running = runStartup(all);
    await settle();
    open('rescanDirectories');
    await settle();
    expect(done(log)).not.toContain('adoptWelcomeFolder welcome reply');
    expect(done(log)).not.toContain('listenEscape');
    open('fetchWelcome');
    await running;
    const order = done(log);
    expect(order.indexOf('startFeeds')).toBeLessThan(order.indexOf('displayWelcome welcome reply'));
    expect(order.slice(-3)).toEqual(['adoptWelcomeFolder welcome reply', 'listenEscape', 'loadLibrary']);
  });

  it.each([
    [true, ['fetchWelcome asked', 'loadSettings asked', 'loadSettings', 'registerShortcuts', 'scheduleUpdateChecks', 'rescanDirectories asked']],
    [false, ['fetchWelcome asked', 'loadSettings asked', 'loadSettings', 'showScreen', 'registerShortcuts', 'scheduleUpdateChecks']],
  ])('onboarded=%s: the main view waits for a late welcome document, onboarding does not', async (onboarded, before) => {
    const { all, log, open, settle } = steps(onboarded, ['fetchWelcome']);
    const running = runStartup(all);
    await settle();
    expect(log.slice(0, before.length)).toEqual(before);
    expect(log.includes('showScreen')).toBe(!onboarded);
    open('fetchWelcome');
    await running;
    const order = done(log);
    if (onboarded) expect(order.indexOf('showScreen')).toBe(order.indexOf('displayWelcome welcome reply') + 1);
  });

  it('leaves a document the user opened while the welcome call was out', async () => {
    const { all, log, open, settle, openADocument } = steps(true, ['fetchWelcome']);
    const running = runStartup(all);
    await settle();
    openADocument();
    open('fetchWelcome');
    await running;
    expect(log).not.toContain('displayWelcome welcome reply');
    expect(log).toContain('adoptWelcomeFolder welcome reply');
  });
});
