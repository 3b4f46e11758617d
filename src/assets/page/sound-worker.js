
/* ===== The song's sound: the decoding Worker =====
   The body of the Worker that decodes a song's audio in a stream: Mediabunny
   reads the container piece by piece (from the dropped file, or from
   "/media" by ranges) and WebCodecs decodes it; each decoded piece is mixed
   down to mono, resampled to 16 kHz and posted to the page at once, so that
   neither the file nor the decoded song is ever held whole. Its source is
   this function's text, run in a Worker of its own (sound.js): it reads
   nothing of the page's script.

   One Worker makes one stretch of the song's sound, from `from` to `to`
   seconds (the page starts a new Worker for each): the library keeps an
   index of every packet it has read, and the decoder's chunks hold memory
   outside the script's heap that is freed only when the heap is collected,
   which a Worker's heap is not often enough; a Worker that ends frees all
   of it. Each stretch decodes from PAD seconds before its start, so the
   resampler's window and the decoder's warm-up lie outside what it gives,
   and the stretches join sample for sample.

   Messages in:  {file} or {url}, with {from, to} (seconds; `to` Infinity
   for the rest of the song) and {disk}, the name of the file of the page's
   private file system the 16-bit samples go on into (each chunk then says
   `written`); {taken: true} for each chunk the page has
   dealt with; {stop: true} to end early.
   Messages out: {type: 'start', duration} (the first stretch only),
   {type: 'chunk', samples, end} (a Float32Array at 16 kHz; `end` the
   second the chunk reaches), {type: 'end', last} (`last` once the song's
   end is reached), {type: 'none'} (no sound track), {type: 'undecodable'}
   (this browser cannot decode the codec or read the container), and
   {type: 'fail', reason}. */
function soundWorkerMain() {
  'use strict';
  const RATE = 16000;
  const ZEROS = 8;       // zero crossings of the filter on each side
  const PHASES = 256;    // fractional positions the filter is tabled at
  const PASS = 0.92;     // of the output's Nyquist frequency kept
  const PAD = 1;         // seconds decoded before a stretch's start
  // A read of the program's media that fails is tried again three times,
  // then given up: on the loopback, failing longer means the program is gone
  // (the library's own default tries for ever).
  const retryDelay = attempts => (attempts < 3 ? 0.5 * 2 ** attempts : null);
  let stopped = false;

  // A windowed-sinc resampler from `inRate` to RATE that takes its input in
  // pieces of any length, its first sample the song's input sample `start`,
  // and hands `emit` each output sample it makes whole, from the output
  // sample `from` to before `to`; `flush` gives the rest at the end, and
  // `done` says `to` is reached.
  function makeResampler(inRate, start, from, to) {
    if (inRate === RATE) {
      let at = start;
      return {
        push(x, emit) {
          const a = Math.max(0, from - at), b = Math.min(x.length, to - at);
          for (let i = a; i < b; i++) emit(x[i]);
          at += x.length;
        },
        flush: () => {},
        done: () => at >= to,
      };
    }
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
    // The input from index `base` on, in `buf` up to `len`; silence stands
    // before the first sample. The buffer is kept and grown, never made per
    // piece.
    let buf = new Float32Array(1 << 16);
    let len = half;
    let base = start - half;
    let next = from;                     // the next output sample
    let seen = start;                    // the input sample after those taken in

    function run(limit, emit) {
      for (;;) {
        if (next >= to) break;
        const pos = next * step;
        if (pos >= limit) break;
        const i0 = Math.floor(pos);
        if (i0 + half >= base + len) break;
        const row = Math.floor((pos - i0) * PHASES) * taps;
        const off = i0 - half + 1 - base;
        let acc = 0;
        for (let j = 0; j < taps; j++) acc += buf[off + j] * table[row + j];
        emit(acc);
        next++;
      }
      // What the next output needs no longer; all of it while the input
      // has not yet reached a stretch's start.
      const keep = Math.min(Math.floor(next * step) - half + 1, base + len);
      if (keep > base) {
        buf.copyWithin(0, keep - base, len);
        len -= keep - base;
        base = keep;
      }
    }
    function append(x) {
      if (len + x.length > buf.length) {
        const grown = new Float32Array(2 * (len + x.length));
        grown.set(buf.subarray(0, len));
        buf = grown;
      }
      buf.set(x, len);
      len += x.length;
    }
    return {
      push(x, emit) {
        seen += x.length;
        append(x);
        run(Infinity, emit);
      },
      flush(emit) {
        append(new Float32Array(half + 1));
        run(seen, emit);
      },
      done: () => next >= to,
    };
  }

  // One decoded piece as mono, the mean of its channels, in `mono` (as
  // long as the piece or longer).
  function monoOf(sample, plane, mono) {
    const n = sample.numberOfFrames;
    const chans = sample.numberOfChannels;
    mono.fill(0, 0, n);
    for (let c = 0; c < chans; c++) {
      sample.copyTo(plane, { planeIndex: c, format: 'f32-planar' });
      for (let i = 0; i < n; i++) mono[i] += plane[i];
    }
    if (chans > 1) for (let i = 0; i < n; i++) mono[i] /= chans;
    return mono.subarray(0, n);
  }

  // The output goes to the page half a second at a time, and the decoding
  // waits while the page has more than a few chunks still to take: a page
  // slower than the decoder would otherwise queue up the whole song.
  const CHUNK = RATE / 2;
  const AHEAD = 8;
  let chunk = new Float32Array(CHUNK);
  let filled = 0;
  let unread = 0;
  let wake = null;
  let reached = 0;   // the second of the song the output has reached
  function emit(v) {
    chunk[filled++] = v;
    if (filled === CHUNK) send();
  }
  // Where the 16-bit samples go when the browser has a private file system
  // for the page: a file there, written as they are made, so that neither
  // the page nor the browser holds the song's sound in memory.
  let disk = null;
  let pcm = new Int16Array(CHUNK);
  function send() {
    if (!filled) return;
    const samples = filled === CHUNK ? chunk : chunk.slice(0, filled);
    if (disk) {
      for (let i = 0; i < samples.length; i++) {
        const v = Math.max(-1, Math.min(1, samples[i]));
        pcm[i] = v < 0 ? v * 32768 : v * 32767;
      }
      const bytes = new Uint8Array(pcm.buffer, 0, 2 * samples.length);
      if (disk.write(bytes, { at: disk.getSize() }) !== bytes.length) throw new Error('the sound could not be written');
    }
    self.postMessage({ type: 'chunk', samples, end: reached, written: !!disk }, [samples.buffer]);
    unread++;
    chunk = new Float32Array(CHUNK);
    filled = 0;
  }
  async function keepPace() {
    while (unread > AHEAD && !stopped) await new Promise(resolve => { wake = resolve; });
  }
  function taken() {
    unread--;
    if (wake && unread <= AHEAD) {
      const w = wake;
      wake = null;
      w();
    }
  }

  async function openDisk(name) {
    try {
      const root = await navigator.storage.getDirectory();
      const file = await root.getFileHandle(name, { create: true });
      disk = await file.createSyncAccessHandle();
    } catch {
      disk = null;   // the page keeps the samples itself
    }
  }

  async function run(job) {
    const from = job.from || 0;
    const to = job.to === undefined || job.to === null ? Infinity : job.to;
    const M = await import(location.origin + '/lib/mediabunny.js');
    const source = job.file ? new M.BlobSource(job.file) : new M.UrlSource(job.url, { getRetryDelay: retryDelay });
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
      if (!from) self.postMessage({ type: 'start', duration: await track.computeDuration() });
      const outFrom = Math.round(from * RATE);
      const outTo = to === Infinity ? Infinity : Math.round(to * RATE);
      if (job.disk) await openDisk(job.disk);
      if (disk && !from) disk.truncate(0);
      const sink = new M.AudioSampleSink(track);
      let resampler = null;
      let rate = 0;
      let plane = new Float32Array(0);
      let mono = new Float32Array(0);
      let ended = true;   // whether the track ran out, rather than the stretch
      for await (const sample of sink.samples(from ? Math.max(0, from - PAD) : undefined)) {
        if (stopped) {
          sample.close();
          break;
        }
        if (!resampler) {
          rate = sample.sampleRate;
          if (!from) {
            resampler = makeResampler(rate, 0, 0, outTo);
            // A track that starts late (a video's sound often does) keeps its
            // place in the song: silence stands before it.
            if (first > 0) resampler.push(new Float32Array(Math.round(first * rate)), emit);
          } else {
            resampler = makeResampler(rate, Math.round(Math.max(0, sample.timestamp) * rate), outFrom, outTo);
          }
        }
        if (plane.length < sample.numberOfFrames) {
          plane = new Float32Array(sample.numberOfFrames);
          mono = new Float32Array(sample.numberOfFrames);
        }
        let piece = monoOf(sample, plane, mono);
        reached = sample.timestamp + sample.duration;
        // Priming before zero is not part of the song.
        if (sample.timestamp < 0) piece = piece.subarray(Math.min(piece.length, Math.round(-sample.timestamp * rate)));
        sample.close();
        resampler.push(piece, emit);
        await keepPace();
        if (resampler.done()) {
          ended = false;
          break;
        }
      }
      if (stopped) return;
      if (resampler && ended) resampler.flush(emit);
      send();
      if (disk) {
        disk.flush();
        disk.close();
        disk = null;
      }
      self.postMessage({ type: 'end', last: ended });
    } finally {
      if (disk) disk.close();
      input.dispose();
    }
  }

  self.onmessage = e => {
    const m = e.data || {};
    if (m.taken) return taken();
    if (m.stop) {
      stopped = true;
      if (wake) wake();
      return;
    }
    run(m).catch(err => self.postMessage({ type: 'fail', reason: String(err && err.message || err) }));
  };
}
