import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The build output is embedded into the executables: one stylesheet and one main script under
// /assets/, every name but the start page's carrying an eight-character content hash.
export default defineConfig({
  plugins: [svelte()],
  // Characters beyond Latin-1 are written as escapes, so that the engine reads the main script
  // and the stylesheet as one-byte text: any such character makes the whole text two bytes a
  // character, slower to read and twice the memory.
  esbuild: { charset: 'ascii' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    target: 'es2022',
    cssCodeSplit: true,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    projects: [
      { extends: true, test: { name: 'unit', include: ['src/**/*.test.ts'], exclude: ['src/**/*.svelte.test.ts'], environment: 'node' } },
      // Tests named *.svelte.test.ts run the page's runes as the page does, effects and all: compiled
      // for the client and against Svelte's client build (Node would take the server's, where
      // effects never run).
      {
        extends: true,
        resolve: { conditions: ['browser'] },
        test: { name: 'runes', include: ['src/**/*.svelte.test.ts'], environment: './src/testing/runesEnvironment.ts' },
      },
    ],
  },
});
