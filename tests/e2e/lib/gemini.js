// A stand-in for Google's Gemini API on loopback, speaking its wire format:
// the paged model list and generateContent. Start the program with
// GOOGLE_GEMINI_BASE_URL set to `url` to send its requests here.
'use strict';
const http = require('node:http');

// As Gemini lists them; the program keeps the usable ones and orders them.
const MODELS = [
  { name: 'models/gemini-2.5-flash', displayName: 'Gemini 2.5 Flash' },
  { name: 'models/gemini-2.0-flash-lite', displayName: 'Gemini 2.0 Flash-Lite' },
  { name: 'models/gemini-3.8-flash', displayName: 'Gemini 3.8 Flash' },
  { name: 'models/gemini-2.5-flash-preview-tts', displayName: 'TTS' },
].map(m => ({ ...m, supportedGenerationMethods: ['generateContent'] }));

function apiError(status, message, code) {
  return { status, body: { error: { code: status, message, status: code } } };
}

const BAD_KEY = apiError(400, 'API key not valid. Please pass a valid API key.', 'INVALID_ARGUMENT');

// What a generateContent body sends inline: {mime, bytes}.
function mediaOf(body) {
  try {
    const part = JSON.parse(body).contents[0].parts[0].inline_data;
    return { mime: part.mime_type, bytes: Buffer.from(part.data, 'base64').length };
  } catch {
    return null;
  }
}

// Options: models (Gemini's entries), and a key counts as refused when it
// begins with "bad". `generate` is the answer to generateContent
// ({status, body}); while `gate` holds a promise, generateContent waits for
// it before answering. Change any of them on the returned object between steps.
async function startGemini({ models = MODELS } = {}) {
  const g = {
    models,
    generate: apiError(500, 'not set by the test', 'INTERNAL'),
    gate: null,
    requests: [],   // {method, path, key, media (generateContent: what it sent inline)}
    url: '',
    close: () => new Promise(r => server.close(r)),
  };
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', c => chunks.push(c));
    req.on('end', async () => {
      const key = req.headers['x-goog-api-key'] || '';
      const path = req.url.split('?')[0];
      const rec = { method: req.method, path, key };
      g.requests.push(rec);
      let answer;
      if (key.startsWith('bad')) answer = BAD_KEY;
      else if (req.method === 'GET' && path === '/v1beta/models') answer = { status: 200, body: { models: g.models } };
      else if (req.method === 'POST' && path.endsWith(':generateContent')) {
        rec.media = mediaOf(Buffer.concat(chunks));
        if (g.gate) await g.gate;
        answer = g.generate;
      }
      else answer = apiError(404, 'not found', 'NOT_FOUND');
      res.writeHead(answer.status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(answer.body));
    });
  });
  await new Promise(r => server.listen(0, '127.0.0.1', r));
  g.url = `http://127.0.0.1:${server.address().port}`;
  return g;
}

module.exports = { startGemini, apiError, MODELS };
