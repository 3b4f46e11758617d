// Reading a video file the program wrote, as a viewer would: ffprobe's
// account of it, one frame's pixels by its number, and the loudness of a
// stretch of its sound.
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');

function probe(file) {
  return JSON.parse(execFileSync('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_format', '-show_streams', file]));
}

// Frame number `n` of a video at `fps` frames a second as RGB pixels:
// { W, H, at(x, y) -> [r, g, b] }. The first frame from half a frame before
// its time on, found from the key frame before it rather than by decoding
// every frame from the start.
function frame(file, n, W, H, fps) {
  const from = String(Math.max(0, (n - 0.5) / fps));
  const raw = execFileSync('ffmpeg', ['-v', 'error', '-ss', from, '-copyts', '-i', file,
    '-vf', `select=gte(t\\,${from})`, '-frames:v', '1',
    '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: W * H * 3 + 1024 });
  if (raw.length !== W * H * 3) throw new Error(`frame ${n}: ${raw.length} bytes`);
  return { W, H, raw, at: (x, y) => { const k = (y * W + x) * 3; return [raw[k], raw[k + 1], raw[k + 2]]; } };
}

// What ffmpeg says is wrong when it decodes the whole file: '' for a sound one.
function decodeErrors(file) {
  return spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 'null', '-'], { encoding: 'utf8' }).stderr;
}

// The mean loudness in dB of the sound from `from` for `seconds`.
function loudness(file, from, seconds) {
  const r = spawnSync('ffmpeg', ['-v', 'info', '-ss', String(from), '-t', String(seconds), '-i', file,
    '-vn', '-af', 'volumedetect', '-f', 'null', '-'], { encoding: 'utf8' });
  const m = /mean_volume: (-?[\d.]+|-inf) dB/.exec(r.stderr);
  if (!m) throw new Error('no loudness: ' + r.stderr.slice(-400));
  return m[1] === '-inf' ? -Infinity : Number(m[1]);
}

module.exports = { probe, frame, loudness, decodeErrors };
