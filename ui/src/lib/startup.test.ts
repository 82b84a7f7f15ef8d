import { describe, expect, it } from 'vitest';
import { runStartup, type StartupSteps } from './startup';

function steps(onboarded: boolean) {
  const log: string[] = [];
  const step = (name: string) => async () => void log.push(name);
  const all: StartupSteps = {
    loadSettings: step('loadSettings'),
    registerShortcuts: () => void log.push('registerShortcuts'),
    scheduleUpdateChecks: () => void log.push('scheduleUpdateChecks'),
    isOnboarded: () => onboarded,
    rescanDirectories: step('rescanDirectories'),
    listenFileEvents: async () => (log.push('listenFileEvents'), () => void log.push('stopFileEvents')),
    startFeeds: () => void log.push('startFeeds'),
    hasOpenDocument: () => false,
    showWelcome: step('showWelcome'),
    listenEscape: () => void log.push('listenEscape'),
    loadLibrary: step('loadLibrary'),
  };
  return { all, log };
}

describe('start-up', () => {
  it.each([
    [true, ['loadSettings', 'registerShortcuts', 'scheduleUpdateChecks', 'rescanDirectories', 'listenFileEvents', 'startFeeds', 'showWelcome', 'listenEscape', 'loadLibrary']],
    [false, ['loadSettings', 'registerShortcuts', 'scheduleUpdateChecks', 'showWelcome', 'listenEscape', 'loadLibrary']],
  ])('onboarded=%s runs the steps in order', async (onboarded, order) => {
    const { all, log } = steps(onboarded);
    const stop = await runStartup(all);
    expect(log).toEqual(order);
    stop?.();
    expect(log.includes('stopFileEvents')).toBe(onboarded);
  });
});
