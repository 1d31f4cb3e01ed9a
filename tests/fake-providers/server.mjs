// Test-only stand-in for the four providers' HTTP APIs (Groq, OpenAI, Gemini,
// OpenRouter) and, on request, a self-hosted OpenAI-compatible server on a
// port of its own, on plain node:http with no dependencies. It answers the
// requests the app makes (transcription uploads, chat completions streamed as
// server-sent events or in one piece, Gemini generateContent and
// interactions, model lists, the OpenRouter catalog and key lookup), records
// every request it receives, and lets a test script the answers.
//
// In process:   const fake = await startFakeProviders({ port: 0 });
// Standalone:   node tests/fake-providers/server.mjs --port N   (prints the port)
//
// OpenAI-compatible server: `compatible: { prefix: "/api/v1", key }` (CLI:
// --compatible /api/v1 [--compatible-key KEY]; the first line then holds
// both ports) serves GET {prefix}/models, POST {prefix}/audio/transcriptions
// and POST {prefix}/chat/completions with OpenAI's checks and answers, and
// wants `Authorization: Bearer KEY` only when a key is set. Its requests are
// recorded with the others, marked `server: "compatible"`; scripts match
// them by their full path.
//
// Control API (JSON):
//   POST /__control/script    one script entry or an array; appended to the queue
//   POST /__control/release   {"gate": name}: lets streams waiting on that gate go on
//   GET  /__control/received  every request received so far, oldest first
//   POST /__control/reset     forgets scripts, gates and received requests
//                             (and puts the model lists back to their defaults)
//   POST /__control/models    {"provider": "openai"|"groq"|"gemini", "listed"?: [...],
//                             "gone"?: [ids]}: what the provider's model list holds
//                             (entries as DEFAULT_MODELS) and which ids it answers
//                             "model not found" for
//   POST /__control/compatible {"key"?: string|null, "listed"?: [ids]}: the
//                             compatible server's key (null: none needed) and models
//   GET  /__control/health    {"ok": true}
//
// Script entry: the first queued entry whose method (optional) and path (the
// exact request path without query, or "*") match answers the request, and
// is used up after `times` requests (default 1). Fields:
//   status (200), headers, delayMs (before the answer starts),
//   json | body (whole body), or
//   chunks: [string | {text} | {base64} | {delayMs} | {waitFor: gate} | {destroy}]
//     written one by one as they come (a gate holds the stream until released;
//     {destroy: true} cuts the connection there, a failure mid-answer),
//   sse: [string | object] shorthand for chunks "data: <payload>\n\n".
//   stamp: true  records when each chunk was written, as `sent` (ms) on the
//     received request (benchmarks).
// Every received request gets `doneAt` (ms) once its answer has ended.
// Without a matching entry the request gets a built-in plausible answer.
// Keys that begin with "invalid" are refused by the built-in answers.
//
// Model lists: each provider lists DEFAULT_MODELS in its own wire format
// (OpenAI with `shutdown_date`, Groq's OpenAI-compatible list, Gemini's
// paged `models`), and answers a request naming a gone model the way it
// does: OpenAI 404 `model_not_found`, Groq 400 `model_decommissioned`,
// Gemini 404 NOT_FOUND. By default the gone ones are those listed with a
// shutdown date already past, and the ids of DEFAULT_GONE.

import http from "node:http";
import { pathToFileURL } from "node:url";

const DEFAULT_TEXT = "Hello from the fake provider.";
const DEFAULT_TRANSCRIPT = "fake transcript";

export const DEFAULT_CATALOG = [
  {
    id: "openrouter/free",
    name: "Free Models Router",
    context_length: 200000,
    created: 1750000000,
    pricing: { prompt: "0", completion: "0" },
    architecture: { output_modalities: ["text"] },
  },
  {
    id: "anthropic/claude-3.5-sonnet",
    name: "Anthropic: Claude 3.5 Sonnet",
    context_length: 200000,
    created: 1718841600,
    pricing: { prompt: "0.000003", completion: "0.000015" },
    architecture: { output_modalities: ["text"] },
  },
  {
    id: "meta-llama/llama-3.3-70b-instruct:free",
    name: "Meta: Llama 3.3 70B Instruct (free)",
    context_length: 131072,
    created: 1733506137,
    pricing: { prompt: "0", completion: "0" },
    architecture: { output_modalities: ["text"] },
  },
  {
    id: "google/gemini-2.5-flash-image",
    name: "Google: Gemini 2.5 Flash Image",
    context_length: 32768,
    created: 1759000000,
    pricing: { prompt: "0.0000003", completion: "0.0000025" },
    architecture: { output_modalities: ["image", "text"] },
  },
];

/** Each provider's list as the fake serves it: id and, for OpenAI, the shutdown date. */
export const DEFAULT_MODELS = {
  openai: [
    ["gpt-6-luna", null],
    ["gpt-6.1-sol", null],
    ["gpt-6.1-terra", null],
    ["gpt-4o-mini", "2027-01-14"],
    ["gpt-4o", "2027-01-14"],
    ["gpt-4.1-mini", "2027-01-14"],
    ["gpt-4.1", "2027-01-14"],
    ["gpt-transcribe", null],
    ["gpt-4o-mini-transcribe", "2027-02-26"],
    ["gpt-4o-transcribe", "2027-02-26"],
    ["whisper-1", "2027-02-26"],
    // Shut down, still listed: the real list keeps such ids.
    ["gpt-5-mini", "2026-12-11"],
  ].map(([id, shutdown_date]) => ({ id, shutdown_date })),
  groq: [
    "openai/gpt-oss-120b",
    "openai/gpt-oss-20b",
    "whisper-large-v3-turbo",
  ].map((id) => ({ id })),
  gemini: [
    "gemini-3.5-flash-lite",
    "gemini-3.5-flash",
    "gemini-3.8-flash",
    "gemini-3.5-transcribe",
  ].map((id) => ({ id })),
};

/** Ids answered "not found" besides those listed with a past shutdown date. */
export const DEFAULT_GONE = {
  openai: [],
  groq: ["llama-3.3-70b-versatile"],
  gemini: ["gemini-2.5-flash", "gemini-2.5-pro", "gemini-2.0-flash"],
};

function defaultModelState() {
  const today = new Date().toISOString().slice(0, 10);
  const state = {};
  for (const p of Object.keys(DEFAULT_MODELS)) {
    const listed = DEFAULT_MODELS[p].map((m) => ({ ...m }));
    const past = listed
      .filter((m) => m.shutdown_date && m.shutdown_date <= today)
      .map((m) => m.id);
    state[p] = { listed, gone: new Set([...DEFAULT_GONE[p], ...past]) };
  }
  return state;
}

/** A provider's answer to a request that names a model it does not have. */
function modelGoneAnswer(provider, model) {
  if (provider === "gemini")
    return {
      status: 404,
      json: {
        error: {
          code: 404,
          message: `models/${model} is not found for API version v1beta, or is not supported for generateContent. Call ListModels to see the list of available models and their supported methods.`,
          status: "NOT_FOUND",
        },
      },
    };
  if (provider === "groq")
    return {
      status: 400,
      json: {
        error: {
          message: `The model \`${model}\` has been decommissioned and is no longer supported. Please refer to https://console.groq.com/docs/deprecations for a recommendation on which model to use instead.`,
          type: "invalid_request_error",
          code: "model_decommissioned",
        },
      },
    };
  return {
    status: 404,
    json: {
      error: {
        message: `The model \`${model}\` does not exist or you do not have access to it.`,
        type: "invalid_request_error",
        param: null,
        code: "model_not_found",
      },
    },
  };
}

/** Which provider a request path belongs to, by the API's own prefix. */
function providerOf(path) {
  if (path.startsWith("/openai/v1/")) return "groq";
  if (path.startsWith("/v1beta/")) return "gemini";
  if (path.startsWith("/v1/")) return "openai";
  return null;
}

/** The model a request names: the form field, the JSON body, or Gemini's path. */
function requestedModel(rec) {
  const field = rec.multipart?.find((p) => p.name === "model" && "value" in p);
  if (field) return field.value;
  const inPath = /^\/v1beta\/models\/([^/:]+):/.exec(rec.path);
  if (inPath) return decodeURIComponent(inPath[1]);
  return typeof rec.json?.model === "string" ? rec.json.model : null;
}

function sleep(ms) {
  return new Promise((r) => setTimeout(r, ms));
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const parts = [];
    req.on("data", (c) => parts.push(c));
    req.on("end", () => resolve(Buffer.concat(parts)));
    req.on("error", reject);
  });
}

/** Parses multipart/form-data into its parts, in order. */
export function parseMultipart(body, contentType) {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType || "");
  if (!m) return null;
  const delimiter = Buffer.from(`--${m[1] ?? m[2].trim()}`);
  const parts = [];
  let pos = body.indexOf(delimiter);
  if (pos < 0) return null;
  for (;;) {
    pos += delimiter.length;
    if (body.subarray(pos, pos + 2).toString() === "--") break; // closing delimiter
    pos += 2; // CRLF after the delimiter
    const headEnd = body.indexOf("\r\n\r\n", pos);
    if (headEnd < 0) return null;
    const head = body.subarray(pos, headEnd).toString("utf8");
    const next = body.indexOf(
      Buffer.concat([Buffer.from("\r\n"), delimiter]),
      headEnd + 4,
    );
    if (next < 0) return null;
    const content = body.subarray(headEnd + 4, next);
    const disposition = /content-disposition:([^\r\n]*)/i.exec(head)?.[1] ?? "";
    const name = /\bname="([^"]*)"/i.exec(disposition)?.[1] ?? "";
    const filename = /\bfilename="([^"]*)"/i.exec(disposition)?.[1];
    const type = /content-type:\s*([^\r\n]*)/i.exec(head)?.[1]?.trim();
    if (filename !== undefined) {
      parts.push({
        name,
        filename,
        contentType: type ?? "",
        size: content.length,
        base64: content.toString("base64"),
      });
    } else {
      parts.push({ name, value: content.toString("utf8") });
    }
    pos = next + 2;
  }
  return parts;
}

function bearer(headers) {
  const v = headers.authorization;
  return typeof v === "string" && v.startsWith("Bearer ") ? v.slice(7) : null;
}

function refused(key) {
  return !key || key.startsWith("invalid");
}

/** Problems of a refused request: a missing key is the caller's fault, an "invalid…" one a test's choice. */
function keyProblems(key) {
  return key ? [] : ["no API key"];
}

function sse(payload) {
  return `data: ${typeof payload === "string" ? payload : JSON.stringify(payload)}\n\n`;
}

function chatChunk(content) {
  return {
    id: "chatcmpl-fake",
    object: "chat.completion.chunk",
    choices: [{ index: 0, delta: { content } }],
  };
}

/** The built-in answer for a request nobody scripted: [script-like entry, problems]. */
function builtIn(rec, models) {
  const { method, path, query, headers, json, multipart } = rec;
  const problems = [];
  const error = (status, message) => ({ status, json: { error: { message } } });

  // A request naming a model the provider no longer has, with a key it accepts.
  const provider = providerOf(path);
  const model = method === "POST" ? requestedModel(rec) : null;
  const key = provider === "gemini" ? query.key : bearer(headers);
  if (provider && model && !refused(key) && models[provider]?.gone.has(model))
    return [modelGoneAnswer(provider, model), problems];

  // Transcription uploads (Groq, OpenAI).
  if (
    method === "POST" &&
    (path === "/openai/v1/audio/transcriptions" ||
      path === "/v1/audio/transcriptions")
  ) {
    if (refused(bearer(headers)))
      return [error(401, "Invalid API Key"), keyProblems(bearer(headers))];
    if (!multipart)
      return [
        error(400, "multipart/form-data body expected"),
        ["not multipart"],
      ];
    const file = multipart.find((p) => p.name === "file");
    if (!file || file.filename === undefined) problems.push("no file part");
    if (file && file.size === 0) problems.push("empty file");
    if (!multipart.some((p) => p.name === "model" && p.value))
      problems.push("no model");
    // OpenAI's list of terms: one line each, no angle brackets; one bad
    // term refuses the whole request.
    const terms = multipart
      .filter((p) => p.name === "keywords[]")
      .map((p) => p.value);
    if (
      terms.some((t) => typeof t !== "string" || t === "" || /[<>\r\n]/.test(t))
    )
      problems.push("bad keywords term");
    if (problems.length) return [error(400, problems.join("; ")), problems];
    return [
      { status: 200, json: { text: ` ${DEFAULT_TRANSCRIPT} ` } },
      problems,
    ];
  }

  // OpenAI-compatible chat completions (Groq, OpenAI, OpenRouter).
  if (
    method === "POST" &&
    (path === "/openai/v1/chat/completions" ||
      path === "/v1/chat/completions" ||
      path === "/api/v1/chat/completions")
  ) {
    if (refused(bearer(headers)))
      return [error(401, "Invalid API Key"), keyProblems(bearer(headers))];
    if (
      !json ||
      typeof json.model !== "string" ||
      !Array.isArray(json.messages)
    ) {
      return [error(400, "model and messages required"), ["bad chat body"]];
    }
    if (json.stream) {
      const words = DEFAULT_TEXT.split(/(?<= )/);
      return [
        { status: 200, sse: [...words.map(chatChunk), "[DONE]"] },
        problems,
      ];
    }
    return [
      {
        status: 200,
        json: {
          choices: [
            { index: 0, message: { role: "assistant", content: DEFAULT_TEXT } },
          ],
        },
      },
      problems,
    ];
  }

  // Gemini.
  if (path.startsWith("/v1beta/")) {
    if (refused(query.key))
      return [
        error(400, "API key not valid. Please pass a valid API key."),
        keyProblems(query.key),
      ];
    if (
      method === "POST" &&
      /^\/v1beta\/models\/[^/]+:generateContent$/.test(path)
    ) {
      if (!json || !Array.isArray(json.contents))
        return [error(400, "contents required"), ["bad gemini body"]];
      const text = json.system_instruction ? DEFAULT_TEXT : DEFAULT_TRANSCRIPT;
      return [
        {
          status: 200,
          json: {
            candidates: [{ content: { role: "model", parts: [{ text }] } }],
          },
        },
        problems,
      ];
    }
    if (method === "POST" && path === "/v1beta/interactions") {
      if (
        !json ||
        typeof json.model !== "string" ||
        !Array.isArray(json.input)
      ) {
        return [
          error(400, "model and input required"),
          ["bad interactions body"],
        ];
      }
      return [
        {
          status: 200,
          json: { output: [{ type: "text", text: DEFAULT_TRANSCRIPT }] },
        },
        problems,
      ];
    }
    if (method === "GET" && path === "/v1beta/models") {
      // Paged as the real list is: pageSize (default 50) and pageToken.
      const all = models.gemini.listed;
      const size = Math.max(1, Number(query.pageSize) || 50);
      const from = Number(query.pageToken) || 0;
      const page = all.slice(from, from + size).map((m) => ({
        name: `models/${m.id}`,
        version: "001",
        displayName: m.id,
        supportedGenerationMethods: ["generateContent", "countTokens"],
      }));
      const next =
        from + size < all.length ? { nextPageToken: String(from + size) } : {};
      return [{ status: 200, json: { models: page, ...next } }, problems];
    }
  }

  // Model lists used as key checks (Groq, OpenAI).
  if (
    method === "GET" &&
    (path === "/openai/v1/models" || path === "/v1/models")
  ) {
    if (refused(bearer(headers)))
      return [error(401, "Invalid API Key"), keyProblems(bearer(headers))];
    const groq = path === "/openai/v1/models";
    const data = models[groq ? "groq" : "openai"].listed.map((m) =>
      groq
        ? {
            id: m.id,
            object: "model",
            created: 1754000000,
            owned_by: "Groq",
            active: true,
          }
        : {
            id: m.id,
            object: "model",
            created: 1744316542,
            owned_by: "system",
            shutdown_date: m.shutdown_date ?? null,
          },
    );
    return [{ status: 200, json: { object: "list", data } }, problems];
  }

  // OpenRouter catalog and key lookup.
  if (method === "GET" && path === "/api/v1/models") {
    return [{ status: 200, json: { data: DEFAULT_CATALOG } }, problems];
  }
  if (method === "GET" && path === "/api/v1/auth/key") {
    if (refused(bearer(headers)))
      return [
        error(401, "No auth credentials found"),
        keyProblems(bearer(headers)),
      ];
    return [
      {
        status: 200,
        json: { data: { label: "fake-key", usage: 0, limit: null } },
      },
      problems,
    ];
  }

  return [
    error(404, `No fake for ${method} ${path}`),
    [`unknown route ${method} ${path}`],
  ];
}

/** Models an OpenAI-compatible server lists unless a test says otherwise. */
export const DEFAULT_COMPATIBLE_MODELS = ["whisper-local", "llama-local", "qwen-local"];

/**
 * Built-in answers of the OpenAI-compatible server (a self-hosted speech or
 * chat server): OpenAI's paths under `prefix`, a Bearer key required only
 * when `key` is set. Anything outside the prefix is unknown to it.
 */
function compatibleBuiltIn(rec, compat) {
  const { method, path, headers } = rec;
  const error = (status, message) => ({ status, json: { error: { message } } });
  if (!path.startsWith(`${compat.prefix}/`))
    return [error(404, `No fake for ${method} ${path}`), [`unknown route ${method} ${path}`]];
  const sub = path.slice(compat.prefix.length);
  if (compat.key !== null && bearer(headers) !== compat.key)
    return [error(401, "Invalid API key"), bearer(headers) ? [] : ["no API key"]];
  if (method === "GET" && sub === "/models") {
    const data = compat.listed.map((id) => ({ id, object: "model", owned_by: "local" }));
    return [{ status: 200, json: { object: "list", data } }, []];
  }
  if (method === "POST" && (sub === "/audio/transcriptions" || sub === "/chat/completions")) {
    // The same checks and answers as OpenAI's API; the key was checked above.
    const none = { openai: { listed: [], gone: new Set() } };
    return builtIn(
      { ...rec, path: `/v1${sub}`, headers: { ...headers, authorization: "Bearer compatible" } },
      none,
    );
  }
  return [error(404, `No fake for ${method} ${path}`), [`unknown route ${method} ${path}`]];
}

export async function startFakeProviders({
  port = 0,
  host = "127.0.0.1",
  compatible = null,
} = {}) {
  const compatibleStart = compatible
    ? {
        prefix: String(compatible.prefix ?? "/v1").replace(/\/+$/, ""),
        key: compatible.key ?? null,
        listed: [...(compatible.listed ?? DEFAULT_COMPATIBLE_MODELS)],
      }
    : null;
  let compat = compatibleStart && { ...compatibleStart };
  let scripts = [];
  let received = [];
  let models = defaultModelState();
  const gates = new Map(); // name -> { open, waiters }

  function gate(name) {
    let g = gates.get(name);
    if (!g) {
      g = { open: false, waiters: [] };
      gates.set(name, g);
    }
    return g;
  }

  function release(name) {
    const g = gate(name);
    g.open = true;
    for (const w of g.waiters.splice(0)) w();
  }

  function waitFor(name) {
    const g = gate(name);
    return g.open ? Promise.resolve() : new Promise((r) => g.waiters.push(r));
  }

  function script(entries) {
    for (const e of Array.isArray(entries) ? entries : [entries]) {
      if (!e || typeof e.path !== "string")
        throw new Error("script entry needs a path");
      scripts.push({ ...e, left: e.times ?? 1 });
    }
  }

  function setModels({ provider, listed, gone }) {
    const current = models[provider];
    if (!current) throw new Error(`no model list for ${provider}`);
    if (listed)
      current.listed = listed.map((m) =>
        typeof m === "string" ? { id: m } : { ...m },
      );
    if (gone) current.gone = new Set(gone);
  }

  function setCompatible({ key, listed }) {
    if (!compat) throw new Error("no compatible server");
    if (key !== undefined) compat.key = key;
    if (listed) compat.listed = [...listed];
  }

  function reset() {
    scripts = [];
    received = [];
    models = defaultModelState();
    compat = compatibleStart && { ...compatibleStart };
    for (const g of gates.values()) for (const w of g.waiters.splice(0)) w();
    gates.clear();
  }

  function takeScript(method, path) {
    const i = scripts.findIndex(
      (s) =>
        (!s.method || s.method.toUpperCase() === method) &&
        (s.path === "*" || s.path === path),
    );
    if (i < 0) return null;
    const s = scripts[i];
    s.left -= 1;
    if (s.left <= 0) scripts.splice(i, 1);
    return s;
  }

  async function answer(res, entry, rec) {
    if (entry.delayMs) await sleep(entry.delayMs);
    const headers = { ...(entry.headers ?? {}) };
    const lower = Object.keys(headers).map((k) => k.toLowerCase());
    let chunks = entry.chunks;
    if (entry.sse) {
      chunks = entry.sse.map((p) =>
        p &&
        typeof p === "object" &&
        !Array.isArray(p) &&
        ("delayMs" in p || "waitFor" in p || "destroy" in p)
          ? p
          : sse(p),
      );
      if (!lower.includes("content-type"))
        headers["Content-Type"] = "text/event-stream";
    }
    if (chunks) {
      if (!lower.includes("content-type") && !headers["Content-Type"])
        headers["Content-Type"] = "text/plain; charset=utf-8";
      res.writeHead(entry.status ?? 200, headers);
      res.flushHeaders();
      for (const c of chunks) {
        if (res.destroyed) return;
        if (c && typeof c === "object" && c.destroy) {
          res.destroy();
          return;
        }
        if (typeof c === "string") res.write(c);
        else if (c.text !== undefined) res.write(c.text);
        else if (c.base64 !== undefined)
          res.write(Buffer.from(c.base64, "base64"));
        if (
          entry.stamp &&
          rec &&
          (typeof c === "string" || c.text !== undefined)
        )
          (rec.sent ??= []).push(Date.now());
        if (c && typeof c === "object") {
          if (c.delayMs) await sleep(c.delayMs);
          if (c.waitFor) await waitFor(c.waitFor);
        }
      }
      res.end();
      return;
    }
    let body = "";
    if (entry.json !== undefined) {
      body = JSON.stringify(entry.json);
      if (!lower.includes("content-type"))
        headers["Content-Type"] = "application/json";
    } else if (entry.body !== undefined) {
      body = String(entry.body);
      if (!lower.includes("content-type"))
        headers["Content-Type"] = "text/plain; charset=utf-8";
    }
    res.writeHead(entry.status ?? 200, headers);
    res.end(body);
  }

  function sendJson(res, status, value) {
    res.writeHead(status, { "Content-Type": "application/json" });
    res.end(JSON.stringify(value));
  }

  async function control(req, res, path, raw) {
    let json;
    try {
      json = raw.length ? JSON.parse(raw.toString("utf8")) : undefined;
    } catch {
      return sendJson(res, 400, { error: "body is not JSON" });
    }
    if (req.method === "GET" && path === "/__control/received")
      return sendJson(res, 200, received);
    if (req.method === "GET" && path === "/__control/health")
      return sendJson(res, 200, { ok: true });
    if (req.method === "POST" && path === "/__control/reset") {
      reset();
      return sendJson(res, 200, { ok: true });
    }
    if (req.method === "POST" && path === "/__control/script") {
      try {
        script(json);
      } catch (e) {
        return sendJson(res, 400, { error: String(e.message ?? e) });
      }
      return sendJson(res, 200, { ok: true, queued: scripts.length });
    }
    if (req.method === "POST" && path === "/__control/models") {
      try {
        setModels(json ?? {});
      } catch (e) {
        return sendJson(res, 400, { error: String(e.message ?? e) });
      }
      return sendJson(res, 200, { ok: true });
    }
    if (req.method === "POST" && path === "/__control/compatible") {
      try {
        setCompatible(json ?? {});
      } catch (e) {
        return sendJson(res, 400, { error: String(e.message ?? e) });
      }
      return sendJson(res, 200, { ok: true });
    }
    if (req.method === "POST" && path === "/__control/release") {
      if (!json || typeof json.gate !== "string")
        return sendJson(res, 400, { error: "gate required" });
      release(json.gate);
      return sendJson(res, 200, { ok: true });
    }
    return sendJson(res, 404, { error: "unknown control request" });
  }

  // One handler for both servers; `compatibleServer` marks the second one.
  const handler = (compatibleServer) => async (req, res) => {
    try {
      req.socket.setNoDelay(true);
      const url = new URL(req.url ?? "/", "http://fake");
      const path = url.pathname;
      const raw = await readBody(req);
      if (!compatibleServer && path.startsWith("/__control/"))
        return await control(req, res, path, raw);
      // The app's pages call from their own origin, as the real APIs allow:
      // answer the browser's preflight and mark every answer shareable.
      res.setHeader("Access-Control-Allow-Origin", "*");
      if (
        req.method === "OPTIONS" &&
        req.headers["access-control-request-method"]
      ) {
        res.writeHead(204, {
          "Access-Control-Allow-Methods": "GET, POST, DELETE, OPTIONS",
          "Access-Control-Allow-Headers":
            req.headers["access-control-request-headers"] ?? "*",
          "Access-Control-Max-Age": "600",
        });
        return res.end();
      }

      const headers = { ...req.headers };
      const contentType = headers["content-type"] ?? "";
      const rec = {
        method: req.method ?? "GET",
        path,
        query: Object.fromEntries(url.searchParams),
        headers,
        at: Date.now(),
        ...(compatibleServer ? { server: "compatible" } : {}),
      };
      if (contentType.startsWith("multipart/form-data")) {
        rec.multipart = parseMultipart(raw, contentType);
      } else if (raw.length) {
        rec.body = raw.toString("utf8");
        try {
          rec.json = JSON.parse(rec.body);
        } catch {
          // not JSON: the text is kept
        }
      }
      const [fallback, problems] = compatibleServer
        ? compatibleBuiltIn(rec, compat)
        : builtIn(rec, models);
      rec.problems = problems;
      // A scripted answer is sent even when the request failed validation:
      // `scripted` tells the tests which records must be checked for problems.
      const scripted = takeScript(rec.method, path);
      rec.scripted = scripted !== null;
      received.push(rec);
      await answer(res, scripted ?? fallback, rec);
      rec.doneAt = Date.now();
    } catch (e) {
      if (!res.headersSent)
        sendJson(res, 500, { error: String(e?.message ?? e) });
      else res.destroy();
    }
  };
  const listen = async (server, p) => {
    await new Promise((resolve, reject) => {
      server.once("error", reject);
      server.listen(p, host, resolve);
    });
    return server.address().port;
  };
  const server = http.createServer(handler(false));
  const actualPort = await listen(server, port);
  const origin = `http://${host}:${actualPort}`;
  // The OpenAI-compatible server on a port of its own, sharing the scripts,
  // the records and the control API of the main one.
  const compatServer = compat ? http.createServer(handler(true)) : null;
  const compatPort = compatServer ? await listen(compatServer, 0) : 0;
  const compatOrigin = compatServer ? `http://${host}:${compatPort}` : "";

  return {
    port: actualPort,
    origin,
    script,
    release,
    reset,
    models: setModels,
    received: () => received.slice(),
    ...(compatServer
      ? {
          compatible: {
            port: compatPort,
            origin: compatOrigin,
            base: compatOrigin + compatibleStart.prefix,
            set: setCompatible,
          },
        }
      : {}),
    close: async () => {
      reset();
      for (const s of [server, compatServer]) {
        if (!s) continue;
        s.closeAllConnections?.();
        await new Promise((resolve) => s.close(() => resolve()));
      }
    },
  };
}

function stringArg(argv, name) {
  const i = argv.indexOf(name);
  return i >= 0 && argv[i + 1] !== undefined ? argv[i + 1] : undefined;
}

function portArg(argv) {
  const i = argv.indexOf("--port");
  if (i >= 0 && argv[i + 1] !== undefined) return Number(argv[i + 1]);
  const eq = argv.find((a) => a.startsWith("--port="));
  return eq ? Number(eq.slice(7)) : 0;
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const prefix = stringArg(process.argv, "--compatible");
  const fake = await startFakeProviders({
    port: portArg(process.argv),
    compatible:
      prefix === undefined
        ? null
        : { prefix, key: stringArg(process.argv, "--compatible-key") ?? null },
  });
  // The port, then the compatible server's port when there is one.
  process.stdout.write(
    `${fake.port}${fake.compatible ? ` ${fake.compatible.port}` : ""}\n`,
  );
  const stop = () => fake.close().then(() => process.exit(0));
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
}
