#!/usr/bin/env node
// How right the page's guess of where the singing starts is (onset.js), on
// songs made here: a backing of chords and drums from the first second, a
// voice (espeak-ng, slow and high: "singing") from a known moment, some with
// words spoken over the intro, mono and stereo. Each song is fed to the
// detector as the page feeds it today (decoded at 8 kHz, its channels kept),
// and as a stream of 16 kHz mono. Prints one table: how often the guess is
// within 0.3 s, how often the detector stays silent (not clear), how often
// it is wrong. Reports and asserts nothing else; not part of scripts/test.
//   node bench/onset.js            every song
//   node bench/onset.js --keep     keeps the songs (their folder is printed)
//   node bench/onset.js --curve N  prints song N's measure, a value every 0.1 s
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vm = require('node:vm');
const { makeSong } = require('../tests/e2e/lib/sung');

const ROOT = path.join(__dirname, '..');
const NEAR = 0.3;

// The detector, as the page has it.
function loadDetector() {
  const ctx = {};
  vm.createContext(ctx);
  vm.runInContext(fs.readFileSync(process.env.ONSET_JS || path.join(ROOT, 'src/assets/page/onset.js'), 'utf8') +
    '\nthis.onsetDetector = onsetDetector;', ctx);
  return ctx.onsetDetector;
}

const LYRICS = [
  'Oh the night is long and the road leads home, I sing to you alone',
  'Hold me close tonight, and let the morning wait, the stars are bright',
  'Lai lai lai, under the moon we dance, and the river sings along',
];
const SPOKEN = [
  'Good evening everyone, this one goes out to all of you.',
  'Ladies and gentlemen, here is a song we wrote last summer.',
];

// Every song: the voice's start, mono or stereo, a spoken intro or not, and
// the voice's level against the backing.
function songs() {
  const list = [];
  const starts = [1.2, 3.0, 6.5, 9.2, 12.4, 17.8, 25.0];
  let n = 0;
  for (const stereo of [false, true]) {
    for (const spoken of [false, true]) {
      for (const at of starts) {
        if (spoken && at < 6) continue;   // no room for words before it
        for (const vol of [0.9, 0.45]) {
          list.push({ n: n++, stereo, spoken, at, vol, lyric: LYRICS[n % LYRICS.length], words: SPOKEN[n % 2] });
        }
      }
    }
  }
  return list;
}

// The song decoded as the page gets it, fed in chunks of 4096 frames.
function detect(onsetDetector, file, rate, channels) {
  const buf = execFileSync('sox', [file, '-t', 'f32', '-r', String(rate), '-c', String(channels), '-'],
    { maxBuffer: 1 << 30 });
  const v = new Float32Array(buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.length));
  const d = onsetDetector();
  const step = 4096 * channels;
  for (let i = 0; i < v.length; i += step) d.feed(v.subarray(i, i + step), rate, channels);
  return { ...d.finish(), measure: d.measure() };
}

function verdict(r, truth) {
  if (!r.clear) return 'silent';
  return Math.abs(r.at - truth) <= NEAR ? 'near' : 'wrong';
}

function main() {
  const args = process.argv.slice(2);
  const keep = args.includes('--keep');
  const curve = args.includes('--curve') ? Number(args[args.indexOf('--curve') + 1]) : -1;
  const onsetDetector = loadDetector();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lyrafon-onset-'));
  const rows = [];
  const list = songs().filter(s => curve < 0 || s.n === curve);
  for (const s of list) {
    const { file, truth } = makeSong(dir, s);
    const page = detect(onsetDetector, file, 8000, s.stereo ? 2 : 1);
    const stream = detect(onsetDetector, file, 16000, 1);
    rows.push({ ...s, truth, page, stream });
    const show = r => (r.clear ? r.at.toFixed(2) : '—');
    console.error(`song ${s.n}: ${s.stereo ? 'stereo' : 'mono'}${s.spoken ? ', spoken intro' : ''}, voice ${s.vol}: ` +
      `sung from ${truth.toFixed(2)}, page ${show(page)} (${verdict(page, truth)}), 16 kHz mono ${show(stream)} (${verdict(stream, truth)})`);
    if (curve >= 0) {
      const m = page.measure;
      const out = [];
      for (let i = 0; i < m.length; i += 10) out.push(`${(i / 100).toFixed(1)} ${m.slice(i, i + 10).reduce((a, b) => a + b, 0).toFixed(3)}`);
      console.log(out.join('\n'));
    }
  }
  if (!keep) fs.rmSync(dir, { recursive: true, force: true });
  else console.error('songs kept in ' + dir);
  if (curve >= 0) return;

  const groups = [
    ['mono', r => !r.stereo && !r.spoken],
    ['mono, words spoken over the intro', r => !r.stereo && r.spoken],
    ['stereo', r => r.stereo && !r.spoken],
    ['stereo, words spoken over the intro', r => r.stereo && r.spoken],
    ['all', () => true],
  ];
  const cell = (list, key, v) => {
    const k = list.filter(r => verdict(r[key], r.truth) === v).length;
    return `${k} (${Math.round(100 * k / Math.max(1, list.length))}%)`;
  };
  const lines = ['| songs | n | within 0.3 s | silent | wrong | within 0.3 s, 16 kHz mono | silent | wrong |',
    '|---|---|---|---|---|---|---|---|'];
  for (const [name, take] of groups) {
    const g = rows.filter(take);
    lines.push(`| ${name} | ${g.length} | ${cell(g, 'page', 'near')} | ${cell(g, 'page', 'silent')} | ${cell(g, 'page', 'wrong')} | ` +
      `${cell(g, 'stream', 'near')} | ${cell(g, 'stream', 'silent')} | ${cell(g, 'stream', 'wrong')} |`);
  }
  console.log(lines.join('\n'));
}

main();
