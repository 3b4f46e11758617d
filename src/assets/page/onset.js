
/* ===== Where the singing starts =====
   A measure of voice-like sound over time, and the moment it first rises
   clearly above what came before: where the singing starts. The measure is
   a spectral flux of the 200 Hz to 4 kHz band of the song's centre (mid
   less side, where the song is stereo, so that what is spread wide, most
   backings, weighs less than a voice in the middle): in each sixth of an
   octave, how far the energy now (in logarithm) rises above that band's own
   slow mean, counted in its own slow spread (adaptive whitening). A backing
   heard for a while counts for little, also one whose notes beat against
   each other, and a voice that comes in for much. Its median over half a
   second passes over drum hits. No model, nothing downloaded.
   The detector is fed as the song is decoded, in chunks of any size, and
   answers once fed: onsetDetector() gives { feed(samples, rate, channels),
   finish() }. `samples` is a Float32Array with `channels` channels
   interleaved, or an array of one Float32Array per channel; the rate and the
   channel count stay those of the first chunk. finish() yields
   { at: seconds, clear: true }, or { at: null, clear: false } when the
   measure does not say (see onsetDecide). Only the first ONSET_SPAN seconds
   count: singing that starts later is not looked for. */
const ONSET_SPAN = 180;        // seconds of the song looked at
const ONSET_HOP = 0.01;        // seconds between two frames
const ONSET_FRAME = 0.032;     // seconds a frame takes in, at least (a power of two of samples)
const ONSET_LOW = 200;         // Hz: the band of the voice
const ONSET_HIGH = 4000;
const ONSET_BANDS = 26;        // bands across it, about a sixth of an octave each
const ONSET_MEMORY = 10;       // seconds over which a band's slow mean and spread forget half
const ONSET_FLOOR = 1e-4;      // the least energy, so that silence is not blown up into flux
const ONSET_FLOOR_SHARE = 0.01; // nor a quiet band: the least energy against the loudest band's mean
const ONSET_Z = 1;             // how many spreads above its mean a band's energy must be to count
const ONSET_Z0 = 0.5;          // added to every spread, so that a steady band is not blown up into flux
const ONSET_MEDIAN = 0.5;      // seconds of the median that passes over drum hits
// The decision (onsetDecide).
const ONSET_BEFORE = 8;        // seconds before a candidate that set the level it rises from
const ONSET_AFTER = 4;         // seconds after it that must stay up
const ONSET_QUIET = 0.3;       // the share of the values before that is taken for their level
const ONSET_RISE = 5;          // how many times the level after must be the level before
const ONSET_HOLD = 0.8;        // the share of the seconds after that must be above midway
const ONSET_MIN_AT = 0.5;      // an onset earlier than this is not told from the song's start

function onsetDetector() {
  let rate = 0;
  let chans = 0;
  let size = 0;           // samples a frame takes in
  let hop = 0;
  let lo = 0;             // the band's bins
  let hi = 0;
  let win = null;         // Hann window
  let mid = null;         // samples waiting for their frame, mid and side
  let side = null;
  let have = 0;           // how many are waiting
  let taken = 0;          // samples taken in so far (per channel)
  let bandOf = null;      // each bin's band
  let bands = 0;
  let energy = null;      // this frame's energy in each band
  let mean = null;        // each band's slow mean of the log energy, and its spread (the whitening)
  let spread = null;
  let adapt = 0;
  let started = false;
  const flux = [];
  const fft = { re: null, im: null, re2: null, im2: null };

  function setUp(r, c) {
    rate = r;
    chans = Math.max(1, c | 0);
    hop = Math.max(1, Math.round(rate * ONSET_HOP));
    size = 1;
    while (size < rate * ONSET_FRAME) size *= 2;
    lo = Math.max(1, Math.ceil(ONSET_LOW * size / rate));
    hi = Math.min(size / 2 - 1, Math.ceil(Math.min(ONSET_HIGH, rate * 0.45) * size / rate));
    win = new Float32Array(size);
    for (let k = 0; k < size; k++) win[k] = 0.5 - 0.5 * Math.cos(2 * Math.PI * k / size);
    mid = new Float32Array(size + hop * 64);
    side = new Float32Array(mid.length);
    bandOf = new Int16Array(hi + 1);
    const per = Math.log(ONSET_HIGH / ONSET_LOW) / ONSET_BANDS;
    for (let k = lo; k <= hi; k++) {
      bandOf[k] = Math.max(0, Math.min(ONSET_BANDS - 1, Math.floor(Math.log(k * rate / size / ONSET_LOW) / per)));
    }
    bands = bandOf[hi] + 1;
    energy = new Float64Array(bands);
    mean = new Float64Array(bands);
    spread = new Float64Array(bands);
    adapt = 1 - Math.pow(0.5, ONSET_HOP / ONSET_MEMORY);
    fft.re = new Float64Array(size);
    fft.im = new Float64Array(size);
    fft.re2 = new Float64Array(size);
    fft.im2 = new Float64Array(size);
  }

  // One frame from the first `size` waiting samples; then a hop is dropped.
  function frame() {
    const { re, im, re2, im2 } = fft;
    for (let k = 0; k < size; k++) {
      re[k] = mid[k] * win[k];
      im[k] = 0;
      re2[k] = side[k] * win[k];
      im2[k] = 0;
    }
    onsetFFT(re, im);
    if (chans > 1) onsetFFT(re2, im2);
    // Each band's energy against its own slow mean and spread: what is new in it.
    energy.fill(0);
    for (let k = lo; k <= hi; k++) {
      let x = Math.hypot(re[k], im[k]);
      if (chans > 1) x = Math.max(0, x - Math.hypot(re2[k], im2[k]));
      energy[bandOf[k]] += x * x;
    }
    let loudest = 0;
    if (started) for (let b = 0; b < bands; b++) loudest = Math.max(loudest, Math.exp(mean[b]));
    const floor = Math.max(ONSET_FLOOR, ONSET_FLOOR_SHARE * loudest);
    let sum = 0;
    for (let b = 0; b < bands; b++) {
      const l = Math.log(energy[b] + floor);
      if (!started) {
        mean[b] = l;
        spread[b] = ONSET_Z0;
      }
      const z = (l - mean[b]) / Math.sqrt(spread[b] + ONSET_Z0);
      if (z > ONSET_Z) sum += z - ONSET_Z;
      const d = l - mean[b];
      mean[b] += d * adapt;
      spread[b] += (d * d - spread[b]) * adapt;
    }
    started = true;
    flux.push(sum / bands);
    mid.copyWithin(0, hop, have);
    side.copyWithin(0, hop, have);
    have -= hop;
  }

  function feed(samples, r, c) {
    if (!rate) setUp(r, c);
    const planar = Array.isArray(samples);
    const n = planar ? samples[0].length : Math.floor(samples.length / chans);
    const left = Math.max(0, Math.min(n, Math.ceil(ONSET_SPAN * rate) - taken));
    for (let s = 0; s < left; s++) {
      let a;
      let b;
      if (planar) {
        a = samples[0][s];
        b = chans > 1 ? samples[1][s] : a;
      } else {
        a = samples[s * chans];
        b = chans > 1 ? samples[s * chans + 1] : a;
      }
      mid[have] = (a + b) / 2;
      side[have] = (a - b) / 2;
      have++;
      if (have === mid.length) while (have >= size) frame();
    }
    while (have >= size) frame();
    taken += left;
  }

  function finish() {
    return onsetDecide(onsetMedian(flux, Math.round(ONSET_MEDIAN / ONSET_HOP)), ONSET_HOP);
  }

  return { feed, finish, measure: () => flux };
}

// In-place radix-2 FFT of re + i·im (their length a power of two).
function onsetFFT(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      let t = re[i]; re[i] = re[j]; re[j] = t;
      t = im[i]; im[i] = im[j]; im[j] = t;
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const a = -2 * Math.PI / len;
    const wr = Math.cos(a);
    const wi = Math.sin(a);
    for (let i = 0; i < n; i += len) {
      let cr = 1;
      let ci = 0;
      for (let k = 0; k < len / 2; k++) {
        const p = i + k;
        const q = p + len / 2;
        const xr = re[q] * cr - im[q] * ci;
        const xi = re[q] * ci + im[q] * cr;
        re[q] = re[p] - xr;
        im[q] = im[p] - xi;
        re[p] += xr;
        im[p] += xi;
        const t = cr * wr - ci * wi;
        ci = cr * wi + ci * wr;
        cr = t;
      }
    }
  }
}

// The running median of `v` over `width` values, centred.
function onsetMedian(v, width) {
  const out = new Float32Array(v.length);
  const half = width >> 1;
  const buf = [];
  for (let i = 0; i < v.length; i++) {
    buf.length = 0;
    for (let k = Math.max(0, i - half); k <= Math.min(v.length - 1, i + half); k++) buf.push(v[k]);
    buf.sort((a, b) => a - b);
    out[i] = buf[buf.length >> 1];
  }
  return out;
}

// Where the measure `g` (one value a `hop` seconds) first rises to stay.
// Moments are tried a tenth of a second apart, from ONSET_MIN_AT on. At
// each, the level before is a low share (ONSET_QUIET) of the values over
// the ONSET_BEFORE seconds before it (all there is, near the start), so that
// a few words spoken over the intro do not count as its level; the level
// after is the mean over the ONSET_AFTER seconds after it. The first moment
// whose level after is at least ONSET_RISE times the level before, and
// after which the measure's one-second mean stays above midway for
// ONSET_HOLD of those seconds, is the onset, moved to where the measure
// first crosses midway. Words spoken over the intro rise too, but stop
// before ONSET_AFTER seconds have passed. The measure is clear when there
// is such a moment; otherwise { at: null, clear: false }.
function onsetDecide(g, hop) {
  const n = g.length;
  const after = Math.round(ONSET_AFTER / hop);
  const before = Math.round(ONSET_BEFORE / hop);
  const least = Math.round(ONSET_MIN_AT / hop);
  const step = Math.max(1, Math.round(0.1 / hop));
  const second = Math.round(1 / hop);
  const none = { at: null, clear: false };
  if (n < least + after) return none;
  const sum = new Float64Array(n + 1);
  for (let i = 0; i < n; i++) sum[i + 1] = sum[i] + g[i];
  const mean = (a, b) => (sum[b] - sum[a]) / Math.max(1, b - a);
  const smooth = k => mean(Math.max(0, k - (second >> 1)), Math.min(n, k + (second >> 1)));
  const tiny = 0.05 * mean(0, n) + 1e-9;
  const quiet = (a, b) => {
    const v = Array.from(g.subarray(a, b)).sort((x, y) => x - y);
    return v[Math.floor(ONSET_QUIET * (v.length - 1))];
  };
  for (let t = least; t + after <= n; t += step) {
    const low = quiet(Math.max(0, t - before), t);
    const high = mean(t, t + after);
    if (high + tiny < ONSET_RISE * (low + tiny)) continue;
    const midway = (low + high) / 2;
    let up = 0;
    for (let k = t; k < t + after; k += step) if (smooth(k) >= midway) up++;
    if (up < ONSET_HOLD * after / step) continue;
    // Where it crosses midway: from t back while it stays above, or on
    // to the first value above.
    let at = t;
    while (at < t + second && g[at] < midway) at++;
    const back = Math.max(least, t - second);
    while (at > back && g[at - 1] >= midway) at--;
    return { at: Math.round(at * hop * 100) / 100, clear: true };
  }
  return none;
}
