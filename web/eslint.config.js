import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

export default tseslint.config(
  { ignores: ['dist', 'node_modules'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
    },
  },
  // Import boundaries. The overlay and the pill are pages of their own: what
  // they share with the main window lives in shared/, which in turn knows no
  // page. Within the main window, the pages, the shell and their common parts
  // use the engine through each group's index (engine/providers, engine/text,
  // ...), never a module inside a group; the data layer (main/data) is theirs
  // to use directly.
  {
    files: ['src/overlay/**', 'src/pill/**', 'src/shared/**'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              group: ['**/main/**', '**/main'],
              message: 'The overlay, the pill and shared/ never import from the main window.',
            },
          ],
        },
      ],
    },
  },
  {
    files: ['src/main/pages/**', 'src/main/shell/**', 'src/main/common/**'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            {
              group: ['**/engine/*/**'],
              message:
                "Use the engine group's index (e.g. engine/providers), not a module inside it.",
            },
          ],
        },
      ],
    },
  },
);
