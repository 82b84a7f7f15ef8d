// The spotlight field's text: it searches the library and filters the sidebar's trees alike.

import { derived, writable } from 'svelte/store';
import { flattenFiles } from '../tree';
import { tree } from './tree';

export const spotlightQuery = writable('');

/** Every file of the configured folders (not the assistant's), recomputed with the tree. */
export const spotlightCandidates = derived(tree, (roots) => flattenFiles(roots));
