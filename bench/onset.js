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

const ROOT = path.join(__dirname, '..');
const RATE = 16000;
const NEAR = 0.3;

// The detector, as the page has it.
function loadDetector() {
  const ctx = {};
  vm.createContext(ctx);
  vm.runInContext(fs.readFileSync(process.env.ONSET_JS || path.join(ROOT, 'src/assets/page/onset.js'), 'utf8') +
    '\nthis.onsetDetector = onsetDetector;', ctx);
  return ctx.onsetDetector;
}

const sox = (...args) => execFileSync('sox', ['-V1', ...args], { stdio: ['ignore', 'ignore', 'inherit'] });

// The backing: four chords of two seconds (three sawtooth voices, low-passed,
// strummed in quarter notes) over a drum bar at 120 bpm (kick, snare, hats).
// Stereo: the chords spread wide (a detuned copy on each side), the hats to
// one side; the kick and snare in the middle.
function makeBacking(dir, seconds, stereo) {
  const chords = [[130.81, 164.81, 196.0], [110.0, 130.81, 164.81], [87.31, 110.0, 130.81], [98.0, 123.47, 146.83]];
  const beat = path.join(dir, 'beat.wav');
  const parts = [];
  chords.forEach((c, k) => {
    const f = path.join(dir, `chord${k}.wav`);
    const tones = c.flatMap(hz => ['sawtooth', String(hz)]);
    sox('-n', '-r', String(RATE), '-c', '1', f, 'synth', '0.5', ...tones, 'remix', '-', 'lowpass', '1800',
      'fade', 'q', '0.01', '0.5', '0.3', 'vol', '0.25', 'repeat', '3');
    parts.push(f);
  });
  const bar = path.join(dir, 'chords.wav');
  sox(...parts, bar);
  const kick = path.join(dir, 'kick.wav');
  sox('-n', '-r', String(RATE), '-c', '1', kick, 'synth', '0.12', 'sine', '120-45', 'fade', 'q', '0.002', '0.12', '0.1',
    'pad', '0', '0.38', 'vol', '0.9');
  const snare = path.join(dir, 'snare.wav');
  sox('-n', '-r', String(RATE), '-c', '1', snare, 'synth', '0.1', 'whitenoise', 'bandpass', '1800', '1.5q',
    'fade', 'q', '0.002', '0.1', '0.09', 'pad', '0.5', '0.4', 'vol', '0.5');
  const hat = path.join(dir, 'hat.wav');
  sox('-n', '-r', String(RATE), '-c', '1', hat, 'synth', '0.03', 'whitenoise', 'highpass', '7000',
    'fade', 'q', '0.001', '0.03', '0.025', 'pad', '0', '0.22', 'vol', '0.3', 'repeat', '3');
  const kicks = path.join(dir, 'kicks.wav');
  sox(kick, kick, kick, kick, kicks);
  const snares = path.join(dir, 'snares.wav');
  sox(snare, snare, snares);
  const hats = path.join(dir, 'hats.wav');
  sox(hat, hat, hats);
  const loops = Math.ceil(seconds / 8);
  const chordsLong = path.join(dir, 'chordsLong.wav');
  sox(bar, chordsLong, 'repeat', String(loops - 1));
  const drumLong = path.join(dir, 'drums.wav');
  sox('-m', kicks, snares, hats, drumLong, 'repeat', String(loops * 4 - 1));
  const out = path.join(dir, stereo ? 'backing2.wav' : 'backing1.wav');
  if (!stereo) {
    sox('-m', chordsLong, drumLong, out, 'trim', '0', String(seconds));
  } else {
    const wideL = path.join(dir, 'wideL.wav');
    const wideR = path.join(dir, 'wideR.wav');
    sox(chordsLong, wideL, 'pitch', '12', 'delay', '0.011');
    sox(chordsLong, wideR, 'pitch', '-12', 'delay', '0.017');
    const chordsWide = path.join(dir, 'chordsWide.wav');
    sox('-M', wideL, wideR, chordsWide);
    const hatsLong = path.join(dir, 'hatsLong.wav');
    sox(hats, hatsLong, 'repeat', String(loops * 4 - 1));
    const hatsSide = path.join(dir, 'hatsSide.wav');
    sox(hatsLong, hatsSide, 'remix', '1v0.8', '1v0.2');
    const middle = path.join(dir, 'middle.wav');
    const kickSnare = path.join(dir, 'kickSnare.wav');
    sox('-m', kicks, snares, kickSnare, 'repeat', String(loops * 4 - 1));
    sox(kickSnare, middle, 'remix', '1', '1');
    sox('-m', chordsWide, hatsSide, middle, out, 'trim', '0', String(seconds));
  }
  return out;
}

// A voice saying `text` from `at` seconds, `seconds` long in all; where in
// the file its sound really begins is worked out from the file.
function makeVoice(dir, name, text, { at, seconds, speed, pitch, vol }) {
  const raw = path.join(dir, name + '.raw.wav');
  execFileSync('espeak-ng', ['-s', String(speed), '-p', String(pitch), '-w', raw, text]);
  const out = path.join(dir, name + '.wav');
  sox(raw, '-r', String(RATE), '-c', '1', out, 'vol', String(vol), 'pad', String(at), '0', 'trim', '0', String(seconds));
  return out;
}

// Where sound first rises above 2% of full scale in 10 ms, in seconds.
function firstSound(file) {
  const buf = execFileSync('sox', [file, '-t', 'f32', '-c', '1', '-r', String(RATE), '-'], { maxBuffer: 1 << 30 });
  const v = new Float32Array(buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.length));
  const w = RATE / 100;
  for (let i = 0; i + w <= v.length; i += w) {
    let e = 0;
    for (let k = i; k < i + w; k++) e = Math.max(e, Math.abs(v[k]));
    if (e > 0.02) return i / RATE;
  }
  return null;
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

function makeSong(dir, s) {
  const seconds = s.at + 22;
  const backing = makeBacking(dir, seconds, s.stereo);
  const voice = makeVoice(dir, `voice${s.n}`, s.lyric + '. ' + s.lyric, { at: s.at, seconds, speed: 95, pitch: 75, vol: s.vol });
  const truth = firstSound(voice);
  const parts = [backing, voice];
  if (s.spoken) {
    // Spoken from the second second, ending at least a second before the singing.
    const words = makeVoice(dir, `words${s.n}`, s.words, { at: 1.5, seconds: s.at - 1, speed: 170, pitch: 40, vol: s.vol * 0.8 });
    parts.push(words);
  }
  const out = path.join(dir, `song${s.n}.wav`);
  const voices = parts.slice(1).map((p, k) => {
    if (!s.stereo) return p;
    const both = path.join(dir, `centre${s.n}-${k}.wav`);
    sox(p, both, 'remix', '1', '1');
    return both;
  });
  sox('-m', backing, ...voices, out, 'norm', '-3');
  return { file: out, truth };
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
