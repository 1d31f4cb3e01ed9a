import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  test: {
    include: ['src/**/*.test.{ts,tsx}', '../tests/fake-providers/**/*.test.ts'],
    environment: 'node',
    testTimeout: 15000,
  },
});
