// Songs made with sox and espeak-ng for the detector of where the singing
// starts (onset.js): a backing of chords and drums from the first second, a
// voice (espeak-ng, slow and high: "singing") from a known moment, words
// spoken over the intro when asked, mono or stereo. Used by the onset bench
// (bench/onset.js) and the browser test of the suggestion. Makers block
// this process while they run: make songs before the program starts.
'use strict';
const { execFileSync } = require('node:child_process');
const path = require('node:path');

const RATE = 16000;

// Quiet, and the same song every run: no dither, the noise generator seeded.
const sox = (...args) => execFileSync('sox', ['-V1', '-D', '-R', ...args], { stdio: ['ignore', 'ignore', 'inherit'] });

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

// A song of `s`: { at (seconds the voice comes in), stereo, spoken, vol (the
// voice's level), lyric, words (spoken over the intro), n (a name for its
// files) } in folder `dir`; gives its WAV file and the moment its singing
// really begins.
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

module.exports = { makeSong, RATE };
