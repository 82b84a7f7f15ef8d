// The page's one document session, over the real commands.

import { previewAnswer } from '../bridge';
import { commandBindings } from '../generated/commands';
import { loadLibrary } from '../stores/library';
import { DocumentSession } from './documentSession.svelte';

export const session = new DocumentSession({
  commands: commandBindings,
  libraryShown: () => void loadLibrary(),
  previewOpening: (path, listener) => previewAnswer('open_file', { path }, listener),
});
