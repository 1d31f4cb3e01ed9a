import { describe, expect, it } from 'vitest';
import { checkBaseUrl } from './baseUrl';

describe('the custom server base URL', () => {
  // [entered, base or null when refused, insecure]
  it.each([
    // Paths kept, trailing slashes dropped.
    ['http://localhost:8000/v1', 'http://localhost:8000/v1', true],
    ['http://localhost:8000/v1/', 'http://localhost:8000/v1', true],
    ['  https://gw.example.com/openai/v1//  ', 'https://gw.example.com/openai/v1', false],
    ['https://gw.example.com/api/v1', 'https://gw.example.com/api/v1', false],
    ['https://gw.example.com', 'https://gw.example.com', false],
    ['https://gw.example.com:443/v1', 'https://gw.example.com/v1', false],
    ['HTTP://LocalHost:11434/V1', 'http://localhost:11434/V1', true],
    // Plain http: this computer and private networks only.
    ['http://127.0.0.1:8080/v1', 'http://127.0.0.1:8080/v1', true],
    ['http://127.1/v1', 'http://127.0.0.1/v1', true],
    ['http://10.0.0.5/v1', 'http://10.0.0.5/v1', true],
    ['http://172.16.0.1/v1', 'http://172.16.0.1/v1', true],
    ['http://172.31.255.254/v1', 'http://172.31.255.254/v1', true],
    ['http://192.168.1.20:1234/v1', 'http://192.168.1.20:1234/v1', true],
    ['http://169.254.0.9/v1', 'http://169.254.0.9/v1', true],
    ['http://studio.local/v1', 'http://studio.local/v1', true],
    ['http://speech.localhost/v1', 'http://speech.localhost/v1', true],
    ['http://172.32.0.1/v1', null, false],
    ['http://172.15.255.255/v1', null, false],
    ['http://192.169.0.1/v1', null, false],
    ['http://8.8.8.8/v1', null, false],
    ['http://llm.example.com/v1', null, false],
    ['http://localhost.example.com/v1', null, false],
    ['http://10.0.0.5.example.com/v1', null, false],
    // Other schemes, credentials, queries, IPv6 literals, nonsense.
    ['ftp://localhost/v1', null, false],
    ['ws://localhost:8000/v1', null, false],
    ['localhost:8000/v1', null, false],
    ['https://user:pw@gw.example.com/v1', null, false],
    ['https://gw.example.com/v1?key=abc', null, false],
    ['https://gw.example.com/v1#x', null, false],
    ['http://[::1]:8000/v1', null, false],
    ['not a url', null, false],
    ['', null, false],
  ])('%s', (entered, base, insecure) => {
    const c = checkBaseUrl(entered);
    if (base === null) {
      expect(c.ok).toBe(false);
      if (!c.ok) expect(c.error).not.toBe('');
    } else {
      expect(c).toEqual({ ok: true, base, origin: new URL(base).origin, insecure });
    }
  });

  it('says why plain http to the internet is refused', () => {
    expect(checkBaseUrl('http://llm.example.com/v1')).toEqual({
      ok: false,
      error: 'http:// only for this computer or a private network — use https://',
    });
  });
});
