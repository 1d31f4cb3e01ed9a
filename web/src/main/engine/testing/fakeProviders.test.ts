import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const SERVER = fileURLToPath(
  new URL('../../../../../tests/fake-providers/server.mjs', import.meta.url),
);

async function post(origin: string, path: string, body: unknown) {
  return fetch(origin + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

describe('fake provider server as a standalone process', () => {
  it('prints its port and is scripted and read back over its control API', async () => {
    const child = spawn(process.execPath, [SERVER, '--port', '0'], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    try {
      const [first] = (await once(child.stdout, 'data')) as [Buffer];
      const port = Number(first.toString().trim());
      expect(port).toBeGreaterThan(0);
      const origin = `http://127.0.0.1:${port}`;

      expect(await (await fetch(`${origin}/__control/health`)).json()).toEqual({ ok: true });
      const preflight = await fetch(`${origin}/v1/chat/completions`, {
        method: 'OPTIONS',
        headers: {
          Origin: 'corvane://app',
          'Access-Control-Request-Method': 'POST',
          'Access-Control-Request-Headers': 'authorization,content-type',
        },
      });
      expect(preflight.status).toBe(204);
      expect(preflight.headers.get('access-control-allow-headers')).toBe(
        'authorization,content-type',
      );
      expect(preflight.headers.get('access-control-allow-origin')).toBe('*');
      await post(origin, '/__control/script', [
        { method: 'GET', path: '/openai/v1/models', status: 401, json: { error: 'no' }, times: 2 },
      ]);
      const statuses = [];
      for (let i = 0; i < 3; i++) {
        statuses.push(
          (await fetch(`${origin}/openai/v1/models`, { headers: { Authorization: 'Bearer k' } }))
            .status,
        );
      }
      expect(statuses).toEqual([401, 401, 200]); // scripted twice, then the built-in answer

      const form = new FormData();
      form.append(
        'file',
        new Blob([new Uint8Array([1, 2, 3])], { type: 'audio/webm' }),
        'recording.webm',
      );
      const bad = await fetch(`${origin}/v1/audio/transcriptions`, {
        method: 'POST',
        headers: { Authorization: 'Bearer k' },
        body: form,
      });
      expect(bad.status).toBe(400); // no model field

      const received = await (await fetch(`${origin}/__control/received`)).json();
      expect(received).toHaveLength(4);
      expect(received[3].problems).toEqual(['no model']);
      expect(received[3].multipart[0]).toMatchObject({
        name: 'file',
        filename: 'recording.webm',
        contentType: 'audio/webm',
        size: 3,
        base64: 'AQID',
      });

      await post(origin, '/__control/reset', {});
      expect(await (await fetch(`${origin}/__control/received`)).json()).toEqual([]);
      expect((await post(origin, '/__control/script', { status: 200 })).status).toBe(400);
    } finally {
      child.kill('SIGTERM');
      await once(child, 'exit');
    }
  });
});
