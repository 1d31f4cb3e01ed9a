// Launcher of the fake provider server (tests/fake-providers/server.mjs): a
// real HTTP server standing in for Groq, OpenAI, Gemini and OpenRouter. It
// prints its port on its first stdout line.

import fs from 'node:fs';
import path from 'node:path';
import { repoRoot } from './app.mjs';
import { startProcess, withTimeout } from './proc.mjs';

export const fakeProviderScript = path.join(repoRoot, 'tests/fake-providers/server.mjs');

/**
 * Starts the server on a free port. Returns { port, origin, env, proc, stop() },
 * where env holds the four provider origin variables pointing at it. With
 * `args` ['--compatible', PREFIX] the OpenAI-compatible server runs too, on a
 * port of its own: `compatible` is then { port, origin, base }.
 */
export async function startFakeProviders({ args = [], env = process.env } = {}) {
  if (!fs.existsSync(fakeProviderScript))
    throw new Error(`fake provider server missing: ${fakeProviderScript}`);
  const proc = startProcess(
    'fake-providers',
    process.execPath,
    [fakeProviderScript, '--port', '0', ...args],
    { env },
  );
  const firstLine = new Promise((resolve, reject) => {
    let text = '';
    proc.child.stdout.on('data', (chunk) => {
      text += chunk.toString();
      const nl = text.indexOf('\n');
      if (nl >= 0) resolve(text.slice(0, nl));
    });
    proc.exited.then((info) =>
      reject(new Error(`fake provider server exited: ${JSON.stringify(info)} ${proc.err}`)),
    );
  });
  let line;
  try {
    line = await withTimeout(firstLine, 15000, 'fake provider server start');
  } catch (err) {
    await proc.stop();
    throw err;
  }
  const ports = /^(\d+)(?:\s+(\d+))?$/.exec(line.trim());
  const port = Number(ports?.[1]);
  const compatiblePort = Number(ports?.[2] ?? 0);
  if (!port) {
    await proc.stop();
    throw new Error(`fake provider server printed no port: ${line}`);
  }
  const origin = `http://127.0.0.1:${port}`;
  const prefixAt = args.indexOf('--compatible');
  const compatibleOrigin = `http://127.0.0.1:${compatiblePort}`;
  return {
    port,
    origin,
    compatible: compatiblePort
      ? {
          port: compatiblePort,
          origin: compatibleOrigin,
          base: compatibleOrigin + args[prefixAt + 1].replace(/\/+$/, ''),
        }
      : null,
    proc,
    env: {
      CORVANE_API_GROQ: origin,
      CORVANE_API_OPENAI: origin,
      CORVANE_API_GEMINI: origin,
      CORVANE_API_OPENROUTER: origin,
    },
    stop: () => proc.stop('SIGTERM', 2000),
  };
}
