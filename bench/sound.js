// Sending the song's sound instead of its media, and making that sound in
// the page:
// - a 4-minute 1080p video (ffmpeg: a moving test picture at 10 Mbit/s, about 300 MB, a
//   stereo tone), uploaded through the page, whose sound the page makes;
//   then the transcription sent today's way (the original, "original": true)
//   beside the new (the sound), each timed from "/api/transcribe" to "done"
//   with a fake Gemini behind a link limited to 20 Mbit/s up (the fake reads
//   every request body at that rate), and the bytes it received;
// - the page's peak memory (the renderer's proportional set size, which
//   holds the page and its Workers, sampled every 100 ms) while it makes the
//   sound of a 40-minute audio file (MP3, 44.1 kHz stereo), beside the same
//   page at rest, and how long that took; SOUND_MINUTES and SOUND_TYPE take
//   lists, every length in every kind ("40 80 160", "mp3 m4a ogg").
//
//   scripts/own-network node bench/sound.js [video|memory]   (default both)
//
// Uses the browser tests' harness (tests/e2e) and the program at LYRAFON_BIN
// (default build/lyrafon). Prints result lines like the other scripts.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { openApp, sleep } = require('../tests/e2e/lib/app');

const UP_BYTES_PER_SECOND = 20e6 / 8;
const VIDEO_SECONDS = 240;
// Other lengths and kinds, to see the memory stay put.
const AUDIO_MINUTES = String(process.env.SOUND_MINUTES || '40').split(/[\s,]+/).filter(Boolean).map(Number);
const AUDIO_TYPES = String(process.env.SOUND_TYPE || 'mp3').split(/[\s,]+/).filter(Boolean);   // mp3, m4a, ogg
const KEY = 'AIzaBenchKey';
const ONLY = process.argv[2] || '';

function result(figure, ours, ref, refName) {
  process.stdout.write(`result\t${figure}\t${ours}\t${ref}\t${refName}\n`);
}

function make(dir, name, args) {
  const file = path.join(dir, name);
  if (!fs.existsSync(file)) {
    execFileSync('ffmpeg', ['-loglevel', 'error', '-y', ...args, file], { stdio: 'inherit' });
  }
  return file;
}

// Gemini's upload, file and generateContent calls, every body read at the
// link's rate.
function startFake() {
  const fake = { received: 0, url: '' };
  const server = http.createServer((req, res) => {
    let start = Date.now();
    let got = 0;
    req.on('data', chunk => {
      got += chunk.length;
      fake.received += chunk.length;
      const due = start + got / UP_BYTES_PER_SECOND * 1000;
      const wait = due - Date.now();
      if (wait > 1) {
        req.pause();
        setTimeout(() => req.resume(), wait);
      }
    });
    req.on('end', () => {
      const p = req.url.split('?')[0];
      const json = (status, body, headers = {}) => {
        res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
        res.end(JSON.stringify(body));
      };
      const file = { name: 'files/bench', uri: fake.url + '/v1beta/files/bench', state: 'ACTIVE',
        expirationTime: '2099-01-01T00:00:00Z', sizeBytes: String(got) };
      if (p === '/upload/v1beta/files') json(200, {}, { 'X-Goog-Upload-URL': fake.url + '/upload/session' });
      else if (p === '/upload/session') json(200, { file }, { 'X-Goog-Upload-Status': 'final' });
      else if (p.startsWith('/v1beta/files/')) json(200, file);
      else if (p.endsWith(':generateContent')) {
        json(200, { candidates: [{ content: { parts: [{ text: JSON.stringify({ language: 'en', lines: [{ start: 1, end: 2, text: 'one' }] }) }] } }] });
      } else json(404, { error: { code: 404, message: 'not found', status: 'NOT_FOUND' } });
    });
  });
  return new Promise(resolve => server.listen(0, '127.0.0.1', () => {
    fake.url = `http://127.0.0.1:${server.address().port}`;
    fake.close = () => new Promise(r => server.close(r));
    resolve(fake);
  }));
}

// The proportional set size of this run's Chromium processes (those under
// this script; other programs' are left out), in MB: its renderers (the page
// and its Worker), and the rest (the browser process, which holds the
// Blobs, the GPU and network processes).
function chromiumMB() {
  const parent = new Map();
  for (const pid of fs.readdirSync('/proc').filter(d => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parent.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch { /* gone meanwhile */ }
  }
  const ours = pid => {
    for (let p = pid, n = 0; p && p !== '0' && n < 20; p = parent.get(p), n++) if (p === String(process.pid)) return true;
    return false;
  };
  const kb = { renderer: 0, rest: 0 };
  for (const pid of parent.keys()) {
    try {
      if (pid === String(process.pid) || !ours(pid)) continue;
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      if (!cmd.includes('chrom')) continue;
      const m = /^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) kb[cmd.includes('--type=renderer') ? 'renderer' : 'rest'] += Number(m[1]);
    } catch { /* gone meanwhile */ }
  }
  return { renderer: kb.renderer / 1024, rest: kb.rest / 1024 };
}

async function uploadAndPrepare(page, file) {
  const before = await page.evaluate(() => S.cur && S.cur.id);
  const chooser = page.waitForEvent('filechooser');
  await page.click('#drop');
  await (await chooser).setFiles(file);
  await page.waitForFunction(old => S.view === 'new' && S.cur && S.cur.id !== old, before, { timeout: 600000 });
  const t0 = Date.now();
  await page.waitForFunction(() => sound.state === 'done' || sound.state === 'none', null, { timeout: 1800000, polling: 200 });
  const { id, state, via, why, disk } = await page.evaluate(() => ({ id: S.cur.id, state: sound.state, via: sound.via, why: sound.why || '',
    disk: !!(sound.out && sound.out.written) }));
  return { id, state: `${state} (${via}${why ? ': ' + why : ''}${disk ? ', written to the private file system' : ''})`, seconds: (Date.now() - t0) / 1000 };
}

async function timedTranscription(s, fake, id, original) {
  const before = fake.received;
  const t0 = Date.now();
  const r = await s.app.api('/api/transcribe', { id, lang: 'en', ...(original ? { original: true } : {}) });
  if (r.status !== 200) throw new Error(r.text);
  for (;;) {
    const job = (await s.app.api('/api/state')).json.job;
    if (job.stage === 'done') break;
    if (job.stage === 'error') throw new Error(job.error);
    await sleep(50);
  }
  return { seconds: (Date.now() - t0) / 1000, bytes: fake.received - before, sent: r.json.sent };
}

async function main() {
  const dir = path.join(os.tmpdir(), 'lyrafon-bench-sound');
  fs.mkdirSync(dir, { recursive: true });
  const video = make(dir, 'video-1080p-4min.mp4', ['-f', 'lavfi', '-i', `testsrc2=s=1920x1080:r=25:d=${VIDEO_SECONDS}`,
    '-f', 'lavfi', '-i', `sine=frequency=440:sample_rate=48000:duration=${VIDEO_SECONDS}`, '-ac', '2',
    '-c:v', 'libx264', '-preset', 'ultrafast', '-b:v', '10M', '-maxrate', '10M', '-bufsize', '20M',
    '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '192k', '-shortest']);
  const audios = [];
  for (const type of ONLY === 'video' ? [] : AUDIO_TYPES) {
    const codec = { mp3: 'libmp3lame', m4a: 'aac', ogg: 'libvorbis' }[type];
    for (const minutes of AUDIO_MINUTES) {
      audios.push({ minutes, type, file: make(dir, `audio-${minutes}min.${type}`, ['-f', 'lavfi', '-i', `sine=frequency=330:sample_rate=44100:duration=${minutes * 60}`,
        '-ac', '2', '-c:a', codec, '-b:a', '192k']) });
    }
  }

  const fake = await startFake();
  const s = await openApp({ env: { GOOGLE_GEMINI_BASE_URL: fake.url } });
  try {
    await s.app.api('/api/accept');
    await s.app.api('/api/settings', { key: KEY, model: '' });
    await s.page.reload();
    await s.page.waitForFunction(() => typeof S === 'object');

    if (ONLY !== 'memory') await videoFigures(s, fake, video);
    for (const a of audios) await memoryFigure(s, a);
  } finally {
    await s.close();
    await fake.close();
  }
}

async function videoFigures(s, fake, video) {
    const v = await uploadAndPrepare(s.page, video);
    const mediaBytes = fs.statSync(video).size;
    result('sound of the 4-min 1080p video: made in the page (s)', v.seconds.toFixed(1), '', `state ${v.state}`);
    const today = await timedTranscription(s, fake, v.id, true);
    const sound = await timedTranscription(s, fake, v.id, false);
    result('4-min 1080p video: bytes sent to Gemini', sound.bytes, today.bytes,
      `today's way (the original, ${mediaBytes} B); ${(today.bytes / sound.bytes).toFixed(1)}x fewer`);
    result('4-min 1080p video: bytes of the file sent', sound.sent.size, today.sent.size,
      `today's way (${mediaBytes} B); ${(today.sent.size / sound.sent.size).toFixed(1)}x fewer (the sound goes inline, in Base64)`);
    result('4-min 1080p video: "transcribe" to "done" at 20 Mbit/s up (s)', sound.seconds.toFixed(2), today.seconds.toFixed(2),
      `today's way; ${(today.seconds / sound.seconds).toFixed(1)}x less`);

}

async function memoryFigure(s, { minutes, type, file: audio }) {
    await s.page.evaluate(() => view('home'));
    await sleep(2000);
    const rest = chromiumMB();
    const peak = { ...rest };
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        const now = chromiumMB();
        peak.renderer = Math.max(peak.renderer, now.renderer);
        peak.rest = Math.max(peak.rest, now.rest);
        await sleep(100);
      }
    })();
    const a = await uploadAndPrepare(s.page, audio);
    sampling = false;
    await sampler;
    const p = (await s.app.api('/api/project', { id: a.id })).json;
    result(`${minutes}-min ${type}: the page's peak memory while making its sound (MB)`, peak.renderer.toFixed(0), rest.renderer.toFixed(0),
      `the page at rest; ${a.seconds.toFixed(1)} s to make ${p.sound} B (${fs.statSync(audio).size} B file), state ${a.state}`);
    result(`${minutes}-min ${type}: the rest of Chromium meanwhile (MB)`, peak.rest.toFixed(0), rest.rest.toFixed(0),
      'the same at rest');
}

main().catch(e => {
  console.error(e);
  process.exit(1);
});
