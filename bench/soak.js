// The load of a long run (bench/soak starts the program and this script):
// a few clients at once, each with songs of its own that it saves, reads
// back, lists, plays from (media ranges) and exports, changing the settings
// between; one of them asks for a mock transcription every few minutes.
// Every minute the program's resident memory, open descriptors and threads
// are sampled from /proc. At the end every song must read back whole, as its
// client last saved it; the samples and the drift go to stdout.
//
//   node bench/soak.js PID TOKEN HOME MINUTES CLIENTS
'use strict';
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const [pid, token, home] = process.argv.slice(2, 5);
const minutes = Number(process.argv[5] || 60);
const clients = Number(process.argv[6] || 4);
const base = 'http://127.0.0.1:47826';
const outDir = path.join(home, 'Documents', 'תמלולים');
const TRANSCRIBE_EVERY_MS = 3 * 60 * 1000;
const PDF_EVERY_MS = 5 * 60 * 1000;
const MEDIA_BYTES = 1 << 20;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const counts = {};
const failures = [];
const count = (what) => { counts[what] = (counts[what] || 0) + 1; };
const failure = (what) => {
  failures.push(what);
  console.error(`soak: ${what}`);
};

async function api(route, body, headers = {}) {
  const res = await fetch(base + route, {
    method: 'POST',
    headers: { 'X-Token': token, ...headers },
    body: typeof body === 'string' || body instanceof Uint8Array ? body : JSON.stringify(body),
  });
  const text = await res.text();
  if (res.status !== 200) throw new Error(`${route}: ${res.status} ${text.trim()}`);
  return text ? JSON.parse(text) : null;
}

// --- samples from /proc

function sample(label) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (k) => Number(status.match(new RegExp(`^${k}:\\s+(\\d+)`, 'm'))[1]);
  return {
    label,
    rssKiB: field('VmRSS'),
    fds: fs.readdirSync(`/proc/${pid}/fd`).length,
    threads: field('Threads'),
  };
}

// --- one client

function randomLines(n, tag) {
  const lines = [];
  for (let i = 0; i < n; i++) {
    const line = { start: i * 2, end: i * 2 + 1.5, text: `${tag} שורה ${i} ${'ל'.repeat(i % 40)}` };
    if (i % 3 === 0) line.trans = `translation ${i}`;
    lines.push(line);
  }
  return lines;
}

class Client {
  constructor(n) {
    this.n = n;
    this.songs = new Map();  // id -> { media, title, lines }
    this.saves = 0;
  }

  async upload() {
    const media = crypto.randomBytes(MEDIA_BYTES);
    const p = await api('/api/upload', media, { 'X-Name': encodeURIComponent(`client ${this.n}.mp3`) });
    this.songs.set(p.id, { media, title: p.title, lines: [] });
    count('upload');
    return p.id;
  }

  pick() {
    const ids = [...this.songs.keys()];
    return ids[Math.floor(Math.random() * ids.length)];
  }

  async save(id) {
    const song = this.songs.get(id);
    const tag = `c${this.n}s${++this.saves}`;
    const lines = randomLines(1 + Math.floor(Math.random() * 300), tag);
    await api('/api/project/save', { id, title: tag, lines });
    song.title = tag;
    song.lines = lines;
    count('save');
  }

  async check(id) {
    const song = this.songs.get(id);
    const p = await api('/api/project', { id });
    const same = p.title === song.title && JSON.stringify(p.lines) === JSON.stringify(song.lines);
    if (!same) failure(`song ${id} of client ${this.n} does not read back as saved`);
    count('load');
  }

  async range(id) {
    const song = this.songs.get(id);
    const from = Math.floor(Math.random() * (MEDIA_BYTES - 65536));
    const res = await fetch(`${base}/media?k=${token}&id=${id}`,
      { headers: { Range: `bytes=${from}-${from + 65535}` } });
    const got = Buffer.from(await res.arrayBuffer());
    if (res.status !== 206 || !got.equals(song.media.subarray(from, from + 65536))) {
      failure(`media range of ${id}: ${res.status}, ${got.length} bytes`);
    }
    count('media');
  }

  async exportOne(id, kind) {
    if (!this.songs.get(id).lines.length) await this.save(id);  // nothing to export yet
    const r = await api('/api/export', { id, kind, trans: true });
    const size = fs.statSync(r.path).size;
    if (size === 0) failure(`empty export ${r.path}`);
    fs.unlinkSync(r.path);  // the names of one title run out at 999
    count(`export ${kind}`);
  }

  async settings() {
    if (Math.random() < 0.5) {
      await api('/api/options', { client: this.n, at: Date.now() });
    } else {
      await api('/api/settings', { model: `gemini-soak-${this.n}` });
    }
    count('settings');
  }

  // The project's lines after a mock transcription are the mock song's; the
  // title stays.
  async transcribe(id) {
    await api('/api/transcribe', { id, lang: 'he', translate: false });
    for (let i = 0; i < 600; i++) {
      const job = (await api('/api/state', {})).job;
      if (job.stage === 'done') {
        this.songs.get(id).lines = (await api('/api/project', { id })).lines;
        count('transcription');
        return;
      }
      if (job.stage === 'error') throw new Error(`transcription: ${job.error}`);
      await sleep(200);
    }
    throw new Error('transcription did not end');
  }

  async run(until, transcriber) {
    for (let i = 0; i < 2; i++) await this.upload();
    let nextTranscription = Date.now() + TRANSCRIBE_EVERY_MS / 3;
    let nextPdf = Date.now() + PDF_EVERY_MS / 2;
    const kinds = ['srt', 'srt-he', 'lrc', 'txt', 'docx'];
    while (Date.now() < until) {
      const id = this.pick();
      const roll = Math.random();
      try {
        if (transcriber && Date.now() >= nextTranscription) {
          nextTranscription = Date.now() + TRANSCRIBE_EVERY_MS;
          await this.transcribe(id);
        } else if (transcriber && Date.now() >= nextPdf) {
          nextPdf = Date.now() + PDF_EVERY_MS;
          await this.exportOne(id, 'pdf');
        } else if (roll < 0.30) {
          await this.save(id);
        } else if (roll < 0.45) {
          await this.check(id);
        } else if (roll < 0.60) {
          await api('/api/projects', {});
          count('list');
        } else if (roll < 0.80) {
          await this.range(id);
        } else if (roll < 0.90) {
          await this.exportOne(id, kinds[Math.floor(Math.random() * kinds.length)]);
        } else if (roll < 0.98) {
          await this.settings();
        } else {
          // A new song in, an old one out.
          await this.upload();
          await api('/api/project/delete', { id });
          this.songs.delete(id);
          count('delete');
        }
      } catch (e) {
        failure(`client ${this.n}: ${e.message}`);
      }
      await sleep(50 + Math.random() * 150);
    }
  }
}

async function main() {
  const start = Date.now();
  const until = start + minutes * 60 * 1000;
  const samples = [sample('start')];
  const sampler = setInterval(() => {
    const m = Math.round((Date.now() - start) / 60000);
    samples.push(sample(`minute ${m}`));
  }, 60 * 1000);

  const all = Array.from({ length: clients }, (_, i) => new Client(i + 1));
  await Promise.all(all.map((c, i) => c.run(until, i === 0)));
  clearInterval(sampler);

  // Every song reads back whole.
  for (const c of all) {
    for (const id of c.songs.keys()) await c.check(id).catch((e) => failure(e.message));
  }
  const listed = await api('/api/projects', {});
  const owned = all.reduce((n, c) => n + c.songs.size, 0);
  if ((listed || []).length !== owned) failure(`${(listed || []).length} songs listed, ${owned} expected`);
  await sleep(5000);  // kept-alive connections of the clients go idle
  samples.push(sample('after the load'));

  console.log('| when | resident MiB | descriptors | threads |');
  console.log('|---|---:|---:|---:|');
  for (const s of samples) {
    console.log(`| ${s.label} | ${(s.rssKiB / 1024).toFixed(1)} | ${s.fds} | ${s.threads} |`);
  }
  const first = samples[1] || samples[0];
  const last = samples[samples.length - 2];
  const after = samples[samples.length - 1];
  const drift = (k) => `${first[k]} -> ${last[k]} (under load), ${after[k]} after`;
  console.log(`\nrequests: ${JSON.stringify(counts)}`);
  console.log(`drift from the first minute: RSS KiB ${drift('rssKiB')}; descriptors ${drift('fds')}; ` +
              `threads ${drift('threads')}`);
  console.log(`failures: ${failures.length}`);
  for (const f of failures.slice(0, 20)) console.log(`  ${f}`);
  process.exitCode = failures.length ? 1 : 0;
}

main().catch((e) => {
  console.error(e);
  process.exitCode = 1;
});
