// The entry imports this module first, so its mark is set once the main script has arrived and
// compiled, before any other of its modules runs: the start-up's "script running" then tells
// the running of the modules apart from their loading.
import { markStartup } from './startupTrace';

markStartup('script evaluating');
