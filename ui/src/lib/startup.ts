// The shell's start-up, in order, each step after the previous one has finished unless said
// otherwise. The steps that other parts of the page own (trees, feeds, library) are passed in,
// so this order is stated once and can be tested on its own.

import { markStartup } from './startupTrace';

export interface StartupSteps {
  loadSettings(): Promise<void>;
  registerShortcuts(): void;
  scheduleUpdateChecks(): void; // timers of their own; nothing waits for them
  isOnboarded(): boolean;
  rescanDirectories(): Promise<void>;
  listenFileEvents(): Promise<() => void>;
  startFeeds(): void; // feeds and feed events, not waited for
  hasOpenDocument(): boolean;
  showWelcome(): Promise<void>;
  listenEscape(): void;
  loadLibrary(): Promise<void>;
}

/** Runs the start-up; resolves with the function that stops the file events, if they started. */
export async function runStartup(steps: StartupSteps): Promise<(() => void) | null> {
  await steps.loadSettings();
  markStartup('settings loaded');
  steps.registerShortcuts();
  steps.scheduleUpdateChecks();
  let stopFileEvents: (() => void) | null = null;
  if (steps.isOnboarded()) {
    await steps.rescanDirectories();
    stopFileEvents = await steps.listenFileEvents();
    steps.startFeeds();
  }
  // Runs before onboarding too: the welcome document is there when the main view first shows.
  if (!steps.hasOpenDocument()) {
    await steps.showWelcome();
    markStartup('welcome shown');
  }
  steps.listenEscape();
  await steps.loadLibrary();
  return stopFileEvents;
}
