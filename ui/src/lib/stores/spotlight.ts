// The spotlight field's text: it searches the library and filters the sidebar's trees alike.

import { PageState } from '../pageState.svelte';
import type { TreeNode } from '../generated/types';
import { flattenFiles } from '../tree';
import { tree } from './tree';

export const spotlightQuery = new PageState('');

// The files of the tree last asked about: worked out once per published tree.
let flattened: { roots: TreeNode[]; files: ReturnType<typeof flattenFiles> } | null = null;

/** Every file of the configured folders (not the assistant's), recomputed with the tree. */
export const spotlightCandidates: { readonly current: ReturnType<typeof flattenFiles> } = {
  get current() {
    const roots = tree.current;
    if (flattened?.roots !== roots) flattened = { roots, files: flattenFiles(roots) };
    return flattened.files;
  },
};
