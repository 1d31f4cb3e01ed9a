import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { projectVersion } from './projectVersion.ts';

// Three pages, one build. The host embeds dist/ and serves it from its own
// origin; the engine is Chromium 102, hence the target.
export default defineConfig({
  plugins: [react()],
  base: './',
  define: { __CORVANE_VERSION__: JSON.stringify(projectVersion()) },
  build: {
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, 'index.html'),
        overlay: resolve(import.meta.dirname, 'overlay.html'),
        pill: resolve(import.meta.dirname, 'pill.html'),
      },
    },
  },
  server: { port: 5173, strictPort: true, host: '127.0.0.1' },
});
