// The shell's start-up, in order, each step after the previous one has finished unless said
// otherwise. The steps that other parts of the page own (trees, feeds, library) are passed in,
// so this order is stated once and can be tested on its own.
//
// One exception to the order, for the first paint: the welcome document needs none of the steps
// before it to be shown, so its call goes out with the settings' and the document goes in as
// soon as it has answered. What does depend on those steps, adopting its folder into the
// settings' directories, keeps its place after the trees. The main view waits for the document
// (when it is still out, without holding up the steps after the settings), so that its first
// screen is the document and not the library view that the document would replace a moment later.

import { markStartup } from './startupTrace';

export interface StartupSteps<Welcome> {
  loadSettings(): Promise<void>;
  showScreen(): void; // the loading screen gives way to onboarding or the main view
  registerShortcuts(): void;
  scheduleUpdateChecks(): void; // timers of their own; nothing waits for them
  isOnboarded(): boolean;
  rescanDirectories(): Promise<void>;
  listenFileEvents(): Promise<() => void>;
  startFeeds(): void; // feeds and feed events, not waited for
  hasOpenDocument(): boolean;
  fetchWelcome(): Promise<Welcome>; // never rejects: a failed call is an answer of its own
  displayWelcome(reply: Welcome): void;
  adoptWelcomeFolder(reply: Welcome): Promise<void>;
  listenEscape(): void;
  loadLibrary(): Promise<void>;
}

/** Runs the start-up; resolves with the function that stops the file events, if they started. */
export async function runStartup<Welcome>(steps: StartupSteps<Welcome>): Promise<(() => void) | null> {
  // Nothing is open at start, so the welcome flow always runs; it runs before onboarding too, so
  // the document is there when the main view first shows.
  const welcome = steps.hasOpenDocument()
    ? null
    : steps.fetchWelcome().then((reply) => {
        // A document the user opened while the call was out stays.
        if (!steps.hasOpenDocument()) steps.displayWelcome(reply);
        markStartup('welcome shown');
        return reply;
      });
  const settingsLoaded = steps.loadSettings();
  await settingsLoaded;
  markStartup('settings loaded');
  if (welcome && steps.isOnboarded()) void welcome.then(() => steps.showScreen());
  else steps.showScreen();
  steps.registerShortcuts();
  steps.scheduleUpdateChecks();
  let stopFileEvents: (() => void) | null = null;
  if (steps.isOnboarded()) {
    await steps.rescanDirectories();
    stopFileEvents = await steps.listenFileEvents();
    steps.startFeeds();
  }
  if (welcome) await steps.adoptWelcomeFolder(await welcome);
  steps.listenEscape();
  await steps.loadLibrary();
  return stopFileEvents;
}
