
/* ===== The song's sound: made once, after an upload =====
   Gemini only listens, so the song goes to it as its sound: 16 kHz, mono,
   16-bit WAV, kept beside the song ("/api/sound"). The page makes it once,
   while the user fills in the new-song form, in a Worker that decodes the
   media in a stream (sound-worker.js); the same pass gives the waveform's
   peaks ("/api/peaks"), so the strip is ready when the song opens. Neither
   the file nor the decoded song is held whole: the Workers write the 16-bit
   samples into a file of the page's private file system as they make them
   (where there is none, the page keeps them as Blob parts), and each chunk
   goes into the peaks here. Where this browser cannot decode the codec, a file it can hold is
   decoded whole with decodeAudioData; else the song has no sound file and
   its media is sent as it is. */
const SOUND_RATE = 16000;
const SOUND_HEADER = 44;
const SOUND_PART_SAMPLES = 5 * SOUND_RATE;   // samples in each Blob part
const SOUND_HOLD_BYTES = 300 * 1048576;      // the largest file the fallback decodes whole
const SOUND_BUCKET_MS = 10;                  // the peaks' bucket, made longer for a song past the limit
const SOUND_STRETCH = 10 * 60;               // seconds of the song each Worker makes (see sound-worker.js)

const sound = {
  id: '',          // the song whose sound is made (or was last)
  state: '',       // '' none begun, 'working', 'done', 'none' (the media goes as it is)
  share: 0,        // of the work done, 0 to 1
  worker: null,
  stretch: SOUND_STRETCH,   // seconds each Worker makes
  to: 0,           // where the stretch the Worker makes ends, in seconds (Infinity: the song's end)
  gen: 0,          // each new piece of work moves it on; messages of an older one are dropped
  waiters: [],     // what waits for the work to end
  listeners: [],   // each is given every chunk of mono samples: fn(samples, at)
  enders: [],      // each is told when a song's sound is whole: fn(id)
  out: null,       // what is being made: the WAV's parts and the peaks
};

// Adds `fn`, called with each chunk of the song's decoded sound as it is
// made: mono samples at 16 kHz (a Float32Array, not to be kept: copy what
// is needed) and the second of the song its first sample stands at.
function onSoundSamples(fn) {
  sound.listeners.push(fn);
}

// Adds `fn`, called with the song's id once its sound has been decoded to
// the end (not when the work was dropped or given up).
function onSoundDone(fn) {
  sound.enders.push(fn);
}

function isVideo(project) {
  return String(project && project.mime || '').startsWith('video');
}

/* ----- Starting, stopping, waiting ----- */
// Makes the sound of `project` unless it has one or it is being made;
// `file` is the file just dropped, else the media is read from the program.
function prepareSound(project, file) {
  if (!project || project.sound || sound.id === project.id) return;
  stopSound();
  const gen = sound.gen;
  sound.id = project.id;
  sound.state = 'working';
  sound.share = 0;
  sound.via = 'stream';
  sound.why = '';
  sound.out = newSoundOut(SOUND_BUCKET_MS);
  drawSound();
  startStretch(project, file, 0);
}

// Starts the Worker that makes the song's sound from `from` seconds on, for
// `sound.stretch` seconds (the rest, when little more is left).
function startStretch(project, file, from) {
  const gen = sound.gen;
  const d = sound.out.duration;
  const to = d > 0 && from + 1.5 * sound.stretch >= d ? Infinity : from + sound.stretch;
  const url = location.origin + '/media?k=' + TOKEN + '&id=' + encodeURIComponent(project.id);
  const src = URL.createObjectURL(new Blob(['(' + soundWorkerMain + ')()'], { type: 'text/javascript' }));
  const w = new Worker(src);
  sound.worker = w;
  sound.to = to;
  w.onmessage = e => {
    URL.revokeObjectURL(src);
    if (gen === sound.gen && w === sound.worker) onSoundMessage(project, file, e.data);
  };
  w.onerror = e => {
    URL.revokeObjectURL(src);
    e.preventDefault();
    if (gen === sound.gen && w === sound.worker) soundFallback(project, file);
  };
  const disk = soundDisk(project.id);
  w.postMessage(file ? { file, from, to, disk } : { url, from, to, disk });
}

// Drops the work under way, if any.
function stopSound() {
  sound.gen++;
  endWorker();
  if (sound.state === 'working') finishSound('');
  sound.id = '';
  sound.out = null;
}

function endWorker() {
  if (!sound.worker) return;
  sound.worker.postMessage({ stop: true });
  sound.worker.terminate();
  sound.worker = null;
}

// Settles once the sound of `id` is made or given up; at once when none is
// being made for it.
function soundReady(id) {
  if (sound.id !== id || sound.state !== 'working') return Promise.resolve();
  return new Promise(resolve => sound.waiters.push(resolve));
}

function finishSound(state) {
  sound.state = state;
  sound.share = state === 'done' ? 1 : sound.share;
  const waiters = sound.waiters;
  sound.waiters = [];
  waiters.forEach(w => w());
  if (state === 'done') for (const fn of sound.enders) fn(sound.id);
  drawSound();
}

/* ----- The decoded chunks ----- */
function newSoundOut(bucketMs) {
  return {
    parts: [], pending: new Int16Array(SOUND_PART_SAMPLES), fill: 0, samples: 0,
    per: bucketMs * SOUND_RATE / 1000, bucketMs, peaks: new Int8Array(2048), buckets: 0,
    lo: Infinity, hi: -Infinity, inBucket: 0, duration: 0,
  };
}

// The one place each chunk of decoded mono samples passes: the listeners,
// the peaks, and the WAV's samples.
function soundChunk(samples, written) {
  const o = sound.out;
  // Each stretch's Worker writes the file itself, or none does.
  if (o.samples && o.written !== !!written) o.broken = true;
  o.written = !!written;
  const at = o.samples / SOUND_RATE;
  for (const fn of sound.listeners) fn(samples, at);
  for (let i = 0; i < samples.length; i++) {
    const v = Math.max(-1, Math.min(1, samples[i]));
    if (v < o.lo) o.lo = v;
    if (v > o.hi) o.hi = v;
    if (++o.inBucket === o.per) closeBucket(o);
    if (written) continue;
    o.pending[o.fill++] = v < 0 ? v * 32768 : v * 32767;
    if (o.fill === o.pending.length) {
      o.parts.push(new Blob([o.pending]));
      o.pending = new Int16Array(SOUND_PART_SAMPLES);
      o.fill = 0;
    }
  }
  o.samples += samples.length;
}

function closeBucket(o) {
  if (2 * o.buckets + 2 > o.peaks.length) {
    const grown = new Int8Array(o.peaks.length * 2);
    grown.set(o.peaks);
    o.peaks = grown;
  }
  o.peaks[2 * o.buckets] = Math.round(o.lo * 127);
  o.peaks[2 * o.buckets + 1] = Math.round(o.hi * 127);
  o.buckets++;
  o.lo = Infinity;
  o.hi = -Infinity;
  o.inBucket = 0;
}

function soundProgress(end) {
  const d = sound.out.duration;
  const share = d > 0 ? Math.min(0.99, end / d) : 0;
  if (Math.floor(share * 100) !== Math.floor(sound.share * 100)) {
    sound.share = share;
    drawSound();
  }
}

function onSoundMessage(project, file, m) {
  if (m.type === 'start') {
    sound.out.duration = m.duration;
    // Long songs take longer buckets, so that their peaks stay within what the program keeps.
    const most = SERVER.maxPeakBuckets;
    const ms = Math.max(SOUND_BUCKET_MS, Math.ceil(m.duration * 1000 / most));
    if (ms !== sound.out.bucketMs) sound.out = Object.assign(newSoundOut(ms), { duration: m.duration });
  } else if (m.type === 'chunk') {
    soundChunk(m.samples, m.written);
    soundProgress(m.end);
    if (sound.worker) sound.worker.postMessage({ taken: true });
  } else if (m.type === 'end') {
    endWorker();
    if (m.last || sound.to === Infinity) storeSound(project);
    else startStretch(project, file, sound.to);
  } else if (m.type === 'none') {
    endWorker();
    finishSound('none');
  } else {
    sound.why = m.reason || m.type;
    soundFallback(project, file);   // 'undecodable' or 'fail'
  }
}

// Decodes the whole file with the browser's own decoder, when it can be
// held; else the song keeps no sound file.
async function soundFallback(project, file) {
  endWorker();
  const gen = sound.gen;
  sound.via = 'whole';
  sound.out = newSoundOut(SOUND_BUCKET_MS);
  if ((file ? file.size : project.size || 0) > SOUND_HOLD_BYTES) return finishSound('none');
  let audio;
  try {
    const bytes = file ? await file.arrayBuffer()
      : await (await fetch('/media?k=' + TOKEN + '&id=' + encodeURIComponent(project.id))).arrayBuffer();
    if (gen !== sound.gen) return;
    audio = await new OfflineAudioContext(1, 1, SOUND_RATE).decodeAudioData(bytes);
  } catch {
    if (gen === sound.gen) finishSound('none');
    return;
  }
  if (gen !== sound.gen) return;
  const most = SERVER.maxPeakBuckets;
  sound.out = newSoundOut(Math.max(SOUND_BUCKET_MS, Math.ceil(audio.duration * 1000 / most)));
  sound.out.duration = audio.duration;
  const chans = [];
  for (let c = 0; c < audio.numberOfChannels; c++) chans.push(audio.getChannelData(c));
  for (let from = 0; from < audio.length; from += SOUND_RATE) {
    const n = Math.min(SOUND_RATE, audio.length - from);
    const mono = new Float32Array(n);
    for (const ch of chans) for (let i = 0; i < n; i++) mono[i] += ch[from + i];
    if (chans.length > 1) for (let i = 0; i < n; i++) mono[i] /= chans.length;
    soundChunk(mono);
    if (!(from % (60 * SOUND_RATE))) {
      soundProgress((from + n) / SOUND_RATE);
      await new Promise(r => setTimeout(r, 0));
      if (gen !== sound.gen) return;
    }
  }
  await storeSound(project);
}

/* ----- Storing ----- */
function wavHeader(dataBytes) {
  const h = new DataView(new ArrayBuffer(SOUND_HEADER));
  const text = (at, s) => { for (let k = 0; k < 4; k++) h.setUint8(at + k, s.charCodeAt(k)); };
  text(0, 'RIFF');
  h.setUint32(4, 36 + dataBytes, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  h.setUint32(16, 16, true);
  h.setUint16(20, 1, true);
  h.setUint16(22, 1, true);
  h.setUint32(24, SOUND_RATE, true);
  h.setUint32(28, 2 * SOUND_RATE, true);
  h.setUint16(32, 2, true);
  h.setUint16(34, 16, true);
  text(36, 'data');
  h.setUint32(40, dataBytes, true);
  return h.buffer;
}

// Sends the sound and the peaks made; the song is marked as having its sound.
// The file of the page's private file system the Workers write the song's
// samples into, when the browser has one.
function soundDisk(id) {
  return 'sound-' + id + '.pcm';
}

async function diskFiles() {
  return navigator.storage.getDirectory();
}

async function storeSound(project) {
  const gen = sound.gen;
  const o = sound.out;
  if (o.inBucket) closeBucket(o);
  if (o.fill) o.parts.push(new Blob([o.pending.subarray(0, o.fill)]));
  const bytes = 2 * o.samples;
  const name = soundDisk(project.id);
  const dropDisk = () => o.written && diskFiles().then(d => d.removeEntry(name)).catch(() => {});
  if (!bytes || o.broken || SOUND_HEADER + bytes > SERVER.maxSound) {
    dropDisk();
    return finishSound('none');
  }
  const id = encodeURIComponent(project.id);
  let size = 0;
  try {
    const samples = o.written ? [await (await (await diskFiles()).getFileHandle(name)).getFile()] : o.parts;
    const wav = new Blob([wavHeader(bytes), ...samples], { type: 'audio/wav' });
    o.parts = [];
    if (wav.size !== SOUND_HEADER + bytes) throw new Error('short');
    size = wav.size;
    const r = await fetch('/api/sound?id=' + id, { method: 'POST', headers: { 'X-Token': TOKEN }, body: wav });
    if (!r.ok) throw new Error(await r.text());
  } catch {
    if (gen === sound.gen) finishSound('none');
    return;
  } finally {
    dropDisk();
  }
  if (gen !== sound.gen) return;
  project.sound = size;
  if (S.cur && S.cur.id === project.id) S.cur.sound = size;
  if (o.buckets && o.buckets <= SERVER.maxPeakBuckets) {
    const peaks = o.peaks.subarray(0, 2 * o.buckets);
    // Kept for the song view; should it fail, the view works them out itself.
    await fetch('/api/peaks?id=' + id, {
      method: 'POST', headers: { 'X-Token': TOKEN }, body: encodePeaks(peaks, o.bucketMs),
    }).catch(() => {});
  }
  if (gen === sound.gen) finishSound('done');
}

/* ----- Drawing ----- */
function soundText() {
  return 'מכינים את הקול לשליחה… ' + Math.floor(sound.share * 100) + '%';
}

// The line under the new-song form, and the progress view while it waits.
function drawSound() {
  const line = $('nSound');
  const here = S.cur && S.cur.id === sound.id && sound.state === 'working';
  line.hidden = !here;
  if (here) line.textContent = soundText();
  if (S.view === 'work' && work.preparing) drawWork();
  // The song view waiting for its waveform from this pass (waveform.js).
  if (S.view === 'song' && wave.project && wave.project.id === sound.id && sound.state === 'working' &&
      $('wave').dataset.state === 'loading') waveNote('decode', sound.share);
}
