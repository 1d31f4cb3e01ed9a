// The program's version has one source: the project version in the top-level
// CMakeLists.txt. The host is built with it, and the pages get it at build
// time as __CORVANE_VERSION__.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

export function projectVersion(root: string = resolve(import.meta.dirname, '..')): string {
  const text = readFileSync(resolve(root, 'CMakeLists.txt'), 'utf8');
  const m = /project\s*\(\s*corvane\s+VERSION\s+([0-9][0-9A-Za-z.+-]*)/i.exec(text);
  if (!m) throw new Error('No project version in CMakeLists.txt');
  return m[1];
}
