import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { projectVersion } from './projectVersion.ts';

export default defineConfig({
  plugins: [react()],
  define: { __CORVANE_VERSION__: JSON.stringify(projectVersion()) },
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    environment: 'node',
    testTimeout: 15000,
    setupFiles: ['src/shared/testing/setup.ts'],
  },
});
