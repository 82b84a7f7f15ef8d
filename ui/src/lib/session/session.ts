// The page's one document session, over the real commands.

import { commandBindings } from '../generated/commands';
import { loadLibrary } from '../stores/library';
import { DocumentSession } from './documentSession.svelte';

export const session = new DocumentSession({
  commands: commandBindings,
  libraryShown: () => void loadLibrary(),
});
