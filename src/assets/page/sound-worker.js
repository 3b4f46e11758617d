
/* ===== The song's sound: the decoding Worker =====
   The body of the Worker that decodes a song's audio in a stream: Mediabunny
   reads the container piece by piece (from the dropped file, or from
   "/media" by ranges) and WebCodecs decodes it; each decoded piece is mixed
   down to mono, resampled to 16 kHz and posted to the page at once, so that
   neither the file nor the decoded song is ever held whole. Its source is
   this function's text, run in a Worker of its own (sound.js): it reads
   nothing of the page's script.

   Messages in:  {file} or {url}, then {stop: true} to end early.
   Messages out: {type: 'start', duration}, {type: 'chunk', samples, end}
   (a Float32Array at 16 kHz; `end` the second the chunk reaches),
   {type: 'end'}, {type: 'none'} (no sound track), {type: 'undecodable'}
   (this browser cannot decode the codec or read the container), and
   {type: 'fail', reason}. */
function soundWorkerMain() {
  'use strict';
  const RATE = 16000;
  const ZEROS = 8;       // zero crossings of the filter on each side
  const PHASES = 256;    // fractional positions the filter is tabled at
  const PASS = 0.92;     // of the output's Nyquist frequency kept
  let stopped = false;

  // A windowed-sinc resampler from `inRate` to RATE that takes its input in
  // pieces of any length and gives, for each, the output samples it makes
  // whole; `flush` gives the rest at the end.
  function makeResampler(inRate) {
    if (inRate === RATE) return { push: x => x, flush: () => new Float32Array(0) };
    const step = inRate / RATE;                              // input samples per output sample
    const fc = 0.5 * Math.min(1, RATE / inRate) * PASS;      // cycles per input sample
    const half = Math.ceil(ZEROS / (2 * fc));
    const taps = 2 * half;
    const table = new Float32Array(PHASES * taps);
    for (let p = 0; p < PHASES; p++) {
      const frac = p / PHASES;
      let sum = 0;
      for (let j = 0; j < taps; j++) {
        const d = j - half + 1 - frac;
        const x = 2 * fc * d;
        const sinc = x === 0 ? 1 : Math.sin(Math.PI * x) / (Math.PI * x);
        const w = Math.abs(d) >= half ? 0 : 0.42 + 0.5 * Math.cos(Math.PI * d / half) + 0.08 * Math.cos(2 * Math.PI * d / half);
        table[p * taps + j] = sinc * w;
        sum += sinc * w;
      }
      for (let j = 0; j < taps; j++) table[p * taps + j] /= sum;   // unity at DC
    }
    let buf = new Float32Array(half);   // input from index `base` on; silence before the song
    let base = -half;
    let next = 0;                        // the next output sample
    let seen = 0;                        // input samples taken in

    function run(limit) {
      const out = new Float32Array(Math.ceil((base + buf.length - next * step) / step) + 2);
      let n = 0;
      for (;;) {
        const pos = next * step;
        if (pos >= limit) break;
        const i0 = Math.floor(pos);
        if (i0 + half >= base + buf.length) break;
        const row = Math.floor((pos - i0) * PHASES) * taps;
        const off = i0 - half + 1 - base;
        let acc = 0;
        for (let j = 0; j < taps; j++) acc += buf[off + j] * table[row + j];
        out[n++] = acc;
        next++;
      }
      const keep = Math.floor(next * step) - half + 1;
      if (keep > base) {
        buf = buf.slice(keep - base);
        base = keep;
      }
      return out.subarray(0, n);
    }
    function append(x) {
      const joined = new Float32Array(buf.length + x.length);
      joined.set(buf);
      joined.set(x, buf.length);
      buf = joined;
    }
    return {
      push(x) {
        seen += x.length;
        append(x);
        return run(Infinity);
      },
      flush() {
        append(new Float32Array(half + 1));
        return run(seen);
      },
    };
  }

  // One decoded piece as mono: the mean of its channels.
  function monoOf(sample, plane) {
    const n = sample.numberOfFrames;
    const chans = sample.numberOfChannels;
    const mono = new Float32Array(n);
    for (let c = 0; c < chans; c++) {
      sample.copyTo(plane, { planeIndex: c, format: 'f32-planar' });
      for (let i = 0; i < n; i++) mono[i] += plane[i];
    }
    if (chans > 1) for (let i = 0; i < n; i++) mono[i] /= chans;
    return mono;
  }

  function send(samples, end) {
    if (samples.length) self.postMessage({ type: 'chunk', samples, end }, [samples.buffer]);
  }

  async function run(job) {
    const M = await import(location.origin + '/lib/mediabunny.js');
    const source = job.file ? new M.BlobSource(job.file) : new M.UrlSource(job.url);
    const input = new M.Input({ source, formats: M.ALL_FORMATS });
    try {
      let track;
      try {
        track = await input.getPrimaryAudioTrack();
      } catch {
        return self.postMessage({ type: 'undecodable' });   // a container it cannot read
      }
      if (!track) return self.postMessage({ type: 'none' });
      if (!(await track.canDecode())) return self.postMessage({ type: 'undecodable' });
      const first = await track.getFirstTimestamp();
      const duration = await track.computeDuration();
      self.postMessage({ type: 'start', duration });
      const sink = new M.AudioSampleSink(track);
      let resampler = null;
      let rate = 0;
      let plane = new Float32Array(0);
      let at = Math.min(0, first);   // where the output has reached, in seconds of the song
      for await (const sample of sink.samples()) {
        if (stopped) {
          sample.close();
          break;
        }
        if (!resampler) {
          rate = sample.sampleRate;
          resampler = makeResampler(rate);
          // A track that starts late (a video's sound often does) keeps its
          // place in the song: silence stands before it.
          if (first > 0) send(resampler.push(new Float32Array(Math.round(first * rate))), first);
          at = Math.max(0, first);
        }
        if (plane.length < sample.numberOfFrames) plane = new Float32Array(sample.numberOfFrames);
        let mono = monoOf(sample, plane);
        const end = sample.timestamp + sample.duration;
        // Priming before zero is not part of the song.
        if (sample.timestamp < 0) mono = mono.subarray(Math.min(mono.length, Math.round(-sample.timestamp * rate)));
        sample.close();
        send(resampler.push(mono), end);
        at = end;
      }
      if (stopped) return;
      if (resampler) send(resampler.flush(), at);
      self.postMessage({ type: 'end' });
    } finally {
      input.dispose();
    }
  }

  self.onmessage = e => {
    const m = e.data || {};
    if (m.stop) {
      stopped = true;
      return;
    }
    run(m).catch(err => self.postMessage({ type: 'fail', reason: String(err && err.message || err) }));
  };
}
