// Node, with the page's modules compiled as the page gets them: runes and all, so that effects
// run (Node's own compile takes Svelte's server build, where they never do).

import type { Environment } from 'vitest/environments';

export default {
  name: 'runes',
  viteEnvironment: 'client',
  setup: () => ({ teardown() {} }),
} satisfies Environment;
