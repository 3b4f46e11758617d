
/* ===== Song view: the waveform strip =====
   Above the line editor, the song's sound as the lowest and highest sample
   of each 10 ms of the mixed-down audio, with each line's start as a
   numbered marker and the playhead. The peaks are stored beside the song
   ("/api/peaks"); a song without them gets them worked out here once, from
   its media, without holding up the view: the work yields to the page every
   few milliseconds and is dropped when the user leaves the song. Time runs
   from left to right, as on every waveform, whatever the page's direction. */
const WAVE_BUCKET_MS = 10;
const WAVE_RATE = 8000;            // Hz the media is decoded at: 30 minutes of stereo stay near 100 MB
const WAVE_MAX_SECONDS = 30 * 60;
const WAVE_MAX_BYTES = 300 * 1048576;
const WAVE_SPAN = 20;              // seconds in view when a song opens
const WAVE_MIN_SPAN = 5;
const WAVE_AHEAD = 1 / 3;          // where the playhead stands in the window while it is followed
const WAVE_SLICE_MS = 8;           // longest run of work between two yields to the page
const WAVE_GRAB_PX = 6;            // a marker is taken up this close to it
const WAVE_LABEL_PX = 22;          // the least room between two marker numbers
const WAVE_STEP = 1;               // seconds an arrow key moves the playhead (Shift: WAVE_BIG_STEP)
const WAVE_BIG_STEP = 5;
const WAVE_ZOOM = 1.5;             // one step of the zoom keys
const PEAKS_MAGIC = 'LYPK';
const PEAKS_HEADER = 12;
const WAVE_NOTES = {
  fetch: 'טוענים את גל הקול…',
  decode: 'מפענחים את השיר בשביל גל הקול…',
  count: 'מחשבים את גל הקול…',
  bad: 'אי אפשר להציג גל קול לקובץ הזה',
  gone: 'התוכנה סגורה, ולכן אין גל קול',
  long: 'השיר ארוך מדי בשביל גל קול',
};

const wave = {
  gen: 0,           // each opening and leaving moves it on; work begun for an older one stops
  abort: null,      // the download of the media for that work
  project: null,
  peaks: null,      // Int8Array: min, max of each bucket, full scale 127
  bucket: WAVE_BUCKET_MS / 1000,
  want: WAVE_SPAN,  // the seconds in view the user chose
  span: WAVE_SPAN,  // the seconds in view: `want`, as far as the song allows
  from: 0,          // the time at the window's left edge
  follow: true,     // the window follows the playhead; scrolling by hand stops that
  drag: null,       // { i, t }: the marker being moved and where it is
  press: null,      // a press on the strip that may still become a seek
  size: { w: 0, h: 0, dpr: 1 },
  box: { w: 0, h: 0 },  // the canvas's size in CSS pixels, as the resize observer last saw it
  drawn: null,      // what the last frame showed, so that an unchanged frame is not drawn again
  colors: null,
  label: -1,        // the whole second the strip last announced
};

/* ----- Peaks: the stored form ----- */
// The stored form (store/peaks.h): "LYPK", version 1, the bucket length in
// ms, the count, then min and max of each bucket as signed bytes.
function encodePeaks(peaks, bucketMs) {
  const out = new Uint8Array(PEAKS_HEADER + peaks.length);
  const v = new DataView(out.buffer);
  for (let k = 0; k < 4; k++) out[k] = PEAKS_MAGIC.charCodeAt(k);
  v.setUint16(4, 1, true);
  v.setUint16(6, bucketMs, true);
  v.setUint32(8, peaks.length / 2, true);
  out.set(new Uint8Array(peaks.buffer, peaks.byteOffset, peaks.length), PEAKS_HEADER);
  return out;
}

// { peaks, bucket } from the stored bytes, or null when they are not whole.
function decodePeaks(buf) {
  if (buf.byteLength < PEAKS_HEADER) return null;
  const v = new DataView(buf);
  const magic = String.fromCharCode(v.getUint8(0), v.getUint8(1), v.getUint8(2), v.getUint8(3));
  const bucketMs = v.getUint16(6, true);
  const count = v.getUint32(8, true);
  if (magic !== PEAKS_MAGIC || v.getUint16(4, true) !== 1 || !bucketMs || !count) return null;
  if (buf.byteLength !== PEAKS_HEADER + 2 * count) return null;
  return { peaks: new Int8Array(buf, PEAKS_HEADER), bucket: bucketMs / 1000 };
}

/* ----- Peaks: working them out ----- */
const waveYield = () => new Promise(r => setTimeout(r, 0));

// Min and max of each bucket of the audio, its channels mixed down; the work
// is cut into slices of a few milliseconds. Null when `alive` turns false.
async function countPeaks(audio, alive, progress) {
  const chans = [];
  for (let c = 0; c < audio.numberOfChannels; c++) chans.push(audio.getChannelData(c));
  const per = Math.max(1, Math.round(audio.sampleRate * WAVE_BUCKET_MS / 1000));
  const count = Math.max(1, Math.ceil(audio.length / per));
  const peaks = new Int8Array(2 * count);
  const scale = 127 / chans.length;
  let b = 0;
  while (b < count) {
    const until = performance.now() + WAVE_SLICE_MS;
    do {
      const end = Math.min(audio.length, (b + 1) * per);
      let lo = Infinity;
      let hi = -Infinity;
      for (let s = b * per; s < end; s++) {
        let v = 0;
        for (let c = 0; c < chans.length; c++) v += chans[c][s];
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
      if (lo > hi) lo = hi = 0;
      peaks[2 * b] = Math.max(-128, Math.min(127, Math.round(lo * scale)));
      peaks[2 * b + 1] = Math.max(-128, Math.min(127, Math.round(hi * scale)));
      b++;
    } while (b < count && (b & 255 || performance.now() < until));
    progress(b / count);
    await waveYield();
    if (!alive()) return null;
  }
  return peaks;
}

// The media's bytes, with the share already here reported as it comes.
async function fetchMedia(project, signal, progress) {
  const r = await fetch('/media?k=' + TOKEN + '&id=' + encodeURIComponent(project.id), { signal });
  if (!r.ok) throw new Error(r.status);
  const total = Number(r.headers.get('Content-Length')) || project.size || 0;
  if (total > WAVE_MAX_BYTES) return 'long';
  if (!r.body || !total) return r.arrayBuffer();
  const out = new Uint8Array(total);
  const reader = r.body.getReader();
  let at = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (at + value.length > total) throw new Error('size');
    out.set(value, at);
    at += value.length;
    progress(at / total);
  }
  return at === total ? out.buffer : out.buffer.slice(0, at);
}

// The player's length once it knows it (NaN when it cannot tell in time):
// a song too long to decode is turned away before a byte is fetched.
function mediaLength(m) {
  if (!m) return Promise.resolve(NaN);
  if (m.readyState >= 1) return Promise.resolve(m.duration);
  return new Promise(resolve => {
    const done = () => {
      clearTimeout(timer);
      resolve(m.readyState >= 1 ? m.duration : NaN);
    };
    const timer = setTimeout(done, 10000);
    m.addEventListener('loadedmetadata', done, { once: true });
    m.addEventListener('error', done, { once: true });
  });
}

// The peaks and, when `listen`, where the singing starts (singing.js), from
// one decoding of the media; with stored peaks (`peaksKept`), only the
// singing, and the strip's notes left as they are.
async function computePeaks(project, alive, listen, peaksKept) {
  const note = peaksKept ? () => {} : waveNote;
  if (!peaksKept && await streamedPeaks(project, alive)) return;
  if (!alive()) return;
  if ((project.size || 0) > WAVE_MAX_BYTES) return note('long');
  const length = await mediaLength(song.media);
  if (!alive()) return;
  if (length > WAVE_MAX_SECONDS) return note('long');
  wave.abort = new AbortController();
  note('fetch', 0);
  let bytes;
  try {
    bytes = await fetchMedia(project, wave.abort.signal, f => alive() && note('fetch', f));
  } catch (e) {
    // No answer, or the token refused: the program is gone, not the file bad.
    const gone = link.gone || e instanceof TypeError || e.message === '403';
    if (alive()) note(gone ? 'gone' : 'bad');
    return;
  }
  if (!alive()) return;
  if (bytes === 'long') return note('long');
  note('decode');
  let audio;
  try {
    // Decoded at a low rate: a waveform 10 ms at a time needs no more, and
    // the decoded song is held whole.
    audio = await new OfflineAudioContext(1, 1, WAVE_RATE).decodeAudioData(bytes);
  } catch {
    if (alive()) note('bad');
    return;
  }
  bytes = null;
  if (!alive()) return;
  if (audio.duration > WAVE_MAX_SECONDS) return note('long');
  if (peaksKept) {
    await listenForSinging(project, audio, alive);
    return;
  }
  const peaks = await countPeaks(audio, alive, f => note('count', f));
  if (!peaks) return;
  showPeaks(peaks, WAVE_BUCKET_MS / 1000);
  // Kept for the next opening; should that fail, this opening still draws.
  fetch('/api/peaks?id=' + encodeURIComponent(project.id), {
    method: 'POST', headers: { 'X-Token': TOKEN }, body: encodePeaks(peaks, WAVE_BUCKET_MS),
  }).catch(() => {});
  if (listen) await listenForSinging(project, audio, alive);
}

// The stored peaks of the song `id`, or null.
async function storedPeaks(id) {
  try {
    const r = await fetch('/api/peaks?id=' + encodeURIComponent(id), { headers: { 'X-Token': TOKEN } });
    return r.ok ? decodePeaks(await r.arrayBuffer()) : null;
  } catch {
    return null;
  }
}

// A song without its sound gets it, and its peaks with it, from the sound's
// pass (sound.js), which reads the media in a stream: no file is too long
// for it, and the singing detector hears the same pass. True once the
// peaks are shown; false where that pass cannot be used (the song has its
// sound, the pass is busy with another song, or it could not decode the
// media): then the media is decoded whole, as far as it can be held.
async function streamedPeaks(project, alive) {
  if (project.sound || (sound.state === 'working' && sound.id !== project.id)) return false;
  prepareSound(project);
  if (sound.id !== project.id) return false;
  waveNote('decode');
  await soundReady(project.id);
  if (sound.state !== 'done' || sound.via !== 'stream' || !alive()) return false;
  const stored = await storedPeaks(project.id);
  if (!stored || !alive()) return false;
  showPeaks(stored.peaks, stored.bucket);
  return true;
}

async function loadPeaks(project, alive, listen) {
  const stored = await storedPeaks(project.id);
  if (!alive()) return;
  if (stored) showPeaks(stored.peaks, stored.bucket);
  if (!stored || listen) await computePeaks(project, alive, listen, !!stored);
}

/* ----- Opening and leaving ----- */
// Called as a song opens, once its view is drawn.
function openWave(project) {
  leaveWave();
  const gen = wave.gen;
  wave.project = project;
  wave.want = wave.span = WAVE_SPAN;
  wave.from = 0;
  wave.follow = true;
  // Playing, as seeking does, brings the window back to the playhead.
  if (song.media) song.media.addEventListener('play', () => { wave.follow = true; });
  waveNote('fetch', 0);
  const listen = openSinging(project);
  loadPeaks(project, () => gen === wave.gen && S.view === 'song', listen);
}

// Drops the strip's song and any work still under way for it.
function leaveWave() {
  wave.gen++;
  if (wave.abort) wave.abort.abort();
  wave.abort = null;
  wave.project = null;
  wave.peaks = null;
  wave.drag = wave.press = null;
  wave.drawn = null;
}

function showPeaks(peaks, bucket) {
  wave.peaks = peaks;
  wave.bucket = bucket;
  $('wave').dataset.state = 'ready';
  $('waveNote').textContent = '';
  $('waveNote').hidden = true;
  drawDoubts();   // some doubts are heard in the waveform
  drawWave(true);
}

// A line in the strip instead of the waveform: progress (with the share
// done, 0 to 1) or the reason there is none.
function waveNote(kind, done) {
  const strip = $('wave');
  strip.dataset.state = kind === 'bad' || kind === 'long' || kind === 'gone' ? 'none' : 'loading';
  const pct = done > 0 ? ' ' + Math.floor(done * 100) + '%' : '';
  const note = $('waveNote');
  const text = WAVE_NOTES[kind] + pct;
  if (note.textContent !== text) note.textContent = text;
  note.hidden = false;
}

/* ----- Drawing ----- */
function waveLength() {
  const m = song.media;
  const d = m ? m.duration : NaN;
  if (Number.isFinite(d) && d > 0) return d;
  return wave.peaks ? wave.peaks.length / 2 * wave.bucket : 0;
}

function waveColors() {
  if (wave.colors) return wave.colors;
  const css = getComputedStyle(document.documentElement);
  const v = name => css.getPropertyValue(name).trim();
  wave.colors = { wave: v('--mist'), mark: v('--gold'), doubt: v('--alert'), head: v('--ice'), text: v('--pale'),
    font: '600 11px ' + v('--mono') };
  return wave.colors;
}

// Fits the canvas to its box, in device pixels; true when it changed. The
// box comes from the resize observer: reading the canvas's size here, in a
// frame whose karaoke has just changed the page, would make the browser lay
// the page out at once, every frame.
function fitWave() {
  const c = $('waveCanvas');
  const dpr = window.devicePixelRatio || 1;
  const w = Math.round(wave.box.w * dpr);
  const h = Math.round(wave.box.h * dpr);
  if (w === wave.size.w && h === wave.size.h && dpr === wave.size.dpr) return false;
  c.width = w;
  c.height = h;
  wave.size = { w, h, dpr };
  return true;
}

function clampSpan(span) {
  return Math.min(Math.max(span, WAVE_MIN_SPAN), Math.max(waveLength(), WAVE_MIN_SPAN));
}

// The window: while following, the playhead a third in.
function placeWindow(t) {
  const length = waveLength();
  wave.span = clampSpan(wave.want);
  if (wave.follow) wave.from = t - wave.span * WAVE_AHEAD;
  wave.from = Math.max(0, Math.min(wave.from, length - wave.span));
}

// Draws the strip for the player's position. Unless `force`, a frame that
// would show the same as the last is skipped: it runs on every frame of
// playback (tick) and must stay well under a millisecond.
function drawWave(force) {
  if (!wave.project || S.view !== 'song') return;
  const m = song.media;
  const t = m ? m.currentTime : 0;
  const resized = fitWave();
  placeWindow(t);
  const d = wave.drawn;
  const drag = wave.drag;
  if (!force && !resized && d && d.t === t && d.from === wave.from && d.span === wave.span &&
      d.order === song.order && d.why === song.why && d.peaks === wave.peaks && !drag) return;
  wave.drawn = { t, from: wave.from, span: wave.span, order: song.order, why: song.why, peaks: wave.peaks };
  drawSinging();

  const { w, h, dpr } = wave.size;
  const ctx = $('waveCanvas').getContext('2d');
  const col = waveColors();
  ctx.clearRect(0, 0, w, h);
  if (!w || !h) return;
  const from = wave.from;
  const perPx = wave.span / w;
  const x = s => (s - from) / perPx;

  if (wave.peaks) drawPeaks(ctx, w, h, from, perPx, col);
  drawSingingMark(ctx, w, h, x, dpr, col);
  drawMarkers(ctx, w, h, x, dpr, col);

  ctx.fillStyle = col.head;
  ctx.fillRect(Math.round(x(t)) - dpr, 0, 2 * dpr, h);
  announceWave(t);
}

// One vertical stroke per pixel column, from the lowest to the highest
// sample of the buckets under it, in a single path.
function drawPeaks(ctx, w, h, from, perPx, col) {
  const peaks = wave.peaks;
  const n = peaks.length >> 1;
  const mid = h / 2;
  const k = (h / 2 - 2) / 127;
  const perBucket = perPx / wave.bucket;     // buckets per column
  ctx.beginPath();
  let b0 = Math.floor(from / wave.bucket);
  for (let px = 0; px < w; px++) {
    const b1 = Math.max(b0 + 1, Math.floor((from + (px + 1) * perPx) / wave.bucket));
    if (b0 >= n) break;
    if (b0 >= 0) {
      let lo = peaks[2 * b0];
      let hi = peaks[2 * b0 + 1];
      const end = Math.min(n, b1);
      for (let b = b0 + 1; b < end; b++) {
        if (peaks[2 * b] < lo) lo = peaks[2 * b];
        if (peaks[2 * b + 1] > hi) hi = peaks[2 * b + 1];
      }
      ctx.moveTo(px + 0.5, mid - hi * k - 0.5);
      ctx.lineTo(px + 0.5, mid - lo * k + 0.5);
    }
    if (perBucket >= 1) b0 = b1;
    else b0 = Math.floor((from + (px + 1) * perPx) / wave.bucket);
  }
  ctx.lineWidth = 1;
  ctx.strokeStyle = col.wave;
  ctx.globalAlpha = 0.6;   // the markers read over the sound
  ctx.stroke();
  ctx.globalAlpha = 1;
}

// Each line's start in the window, doubtful ones in their own colour, with
// its number where there is room for it; the marker being dragged where it is.
function drawMarkers(ctx, w, h, x, dpr, col) {
  const lines = S.lines;
  const drag = wave.drag;
  const plain = new Path2D();
  const doubt = new Path2D();
  const labels = [];
  let lastLabel = -Infinity;
  for (let i = 0; i < lines.length; i++) {
    const s = drag && drag.i === i ? drag.t : lines[i].start;
    const px = Math.round(x(s));
    if (px < 0 || px >= w) continue;
    const path = song.why[i] ? doubt : plain;
    path.rect(px, 0, dpr, h);
    if (Math.abs(px - lastLabel) >= WAVE_LABEL_PX * dpr) {
      labels.push(i, px);
      lastLabel = px;
    }
  }
  ctx.fillStyle = col.mark;
  ctx.fill(plain);
  ctx.fillStyle = col.doubt;
  ctx.fill(doubt);
  if (!labels.length) return;
  ctx.font = col.font.replace('11px', 11 * dpr + 'px');
  ctx.textBaseline = 'top';
  ctx.textAlign = 'left';
  for (let k = 0; k < labels.length; k += 2) {
    const i = labels[k];
    ctx.fillStyle = song.why[i] ? col.doubt : col.text;
    ctx.fillText(String(i + 1), labels[k + 1] + 3 * dpr, 3 * dpr);
  }
}

// Where the singing starts (singing.js), when that is clear: a dashed line
// under the markers, with a note at its foot.
function drawSingingMark(ctx, w, h, x, dpr, col) {
  if (!singing.known || singing.at === null || singing.id !== (wave.project && wave.project.id)) return;
  const px = Math.round(x(singing.at));
  if (px < 0 || px >= w) return;
  ctx.save();
  ctx.strokeStyle = col.head;
  ctx.globalAlpha = 0.8;
  ctx.lineWidth = dpr;
  ctx.setLineDash([4 * dpr, 3 * dpr]);
  ctx.beginPath();
  ctx.moveTo(px + 0.5, 0);
  ctx.lineTo(px + 0.5, h);
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.fillStyle = col.head;
  ctx.font = col.font.replace('11px', 11 * dpr + 'px');
  ctx.textBaseline = 'bottom';
  ctx.textAlign = 'left';
  ctx.fillText('♪', px + 3 * dpr, h - 2 * dpr);
  ctx.restore();
}

// The strip is a slider over the song's time for assistive technology; it
// says where the playhead is once a second at most.
function announceWave(t) {
  const sec = Math.floor(t);
  if (sec === wave.label) return;
  wave.label = sec;
  const strip = $('wave');
  strip.setAttribute('aria-valuenow', String(sec));
  strip.setAttribute('aria-valuetext', mmss(sec));
  strip.setAttribute('aria-valuemax', String(Math.floor(waveLength())));
}

/* ----- Pointer, wheel and keys ----- */
function waveTimeAt(clientX) {
  const r = $('waveCanvas').getBoundingClientRect();
  return wave.from + (clientX - r.left) / Math.max(1, r.width) * wave.span;
}

// The line whose marker lies under the pointer, or -1.
function markerAt(clientX) {
  const r = $('waveCanvas').getBoundingClientRect();
  const perPx = wave.span / Math.max(1, r.width);
  const t = waveTimeAt(clientX);
  let best = -1;
  let bestPx = WAVE_GRAB_PX + 1;
  S.lines.forEach((l, i) => {
    const d = Math.abs(l.start - t) / perPx;
    if (d < bestPx) {
      best = i;
      bestPx = d;
    }
  });
  return best;
}

function onWaveDown(e) {
  if (e.button !== 0 || !wave.project) return;
  const c = $('waveCanvas');
  c.setPointerCapture(e.pointerId);
  $('wave').focus({ preventScroll: true });
  const i = markerAt(e.clientX);
  if (i >= 0) wave.drag = { i, t: S.lines[i].start };
  else wave.press = { x: e.clientX };
  e.preventDefault();
}

function onWaveMove(e) {
  const c = $('waveCanvas');
  if (!wave.drag) {
    c.style.cursor = markerAt(e.clientX) >= 0 ? 'ew-resize' : '';
    return;
  }
  wave.drag.t = Math.max(0, Math.min(36000, round1(waveTimeAt(e.clientX))));
  drawWave(true);
}

function onWaveUp(e) {
  const drag = wave.drag;
  const press = wave.press;
  wave.drag = wave.press = null;
  if (drag) {
    // The same change as a start typed into the line's row.
    if (S.lines[drag.i] && drag.t !== S.lines[drag.i].start) commitStart(drag.i, drag.t);
    drawWave(true);
  } else if (press && song.media) {
    seekWave(Math.max(0, waveTimeAt(e.clientX)));
  }
}

function onWaveCancel() {
  wave.drag = wave.press = null;
  drawWave(true);
}

function seekWave(t) {
  const m = song.media;
  if (!m) return;
  const length = waveLength();
  m.currentTime = Math.max(0, length ? Math.min(t, length) : t);
  wave.follow = true;
  drawWave(true);
}

// Ctrl+wheel zooms about the pointer; the wheel alone moves the window in time.
function onWaveWheel(e) {
  if (!wave.project) return;
  e.preventDefault();
  const r = $('waveCanvas').getBoundingClientRect();
  const delta = e.deltaMode === 1 ? e.deltaY * 16 : e.deltaY;
  if (e.ctrlKey) {
    const at = waveTimeAt(e.clientX);
    const part = (e.clientX - r.left) / Math.max(1, r.width);
    zoomWave(Math.exp(delta * 0.002), at, part);
    return;
  }
  const move = (e.deltaX || delta) / Math.max(1, r.width) * wave.span;
  wave.follow = false;
  wave.from += move;
  drawWave(true);
}

// Changes the span by `factor`, keeping the time `at` where it is (a share
// `part` across the window); keys zoom about the playhead.
function zoomWave(factor, at, part) {
  const span = clampSpan(wave.span * factor);
  if (!wave.follow) wave.from = at - part * span;
  wave.want = wave.span = span;
  drawWave(true);
}

function waveKeys(e) {
  return S.view === 'song' && !anyDialog() && e.target === $('wave') && !e.altKey && !e.ctrlKey && !e.metaKey;
}

function waveStep(e, sign) {
  const m = song.media;
  if (m) seekWave(m.currentTime + sign * (e.shiftKey ? WAVE_BIG_STEP : WAVE_STEP));
}

function waveZoomKey(factor) {
  const m = song.media;
  zoomWave(factor, m ? m.currentTime : 0, WAVE_AHEAD);
}

function wireWave() {
  const c = $('waveCanvas');
  c.addEventListener('pointerdown', onWaveDown);
  c.addEventListener('pointermove', onWaveMove);
  c.addEventListener('pointerup', onWaveUp);
  c.addEventListener('pointercancel', onWaveCancel);
  $('wave').addEventListener('wheel', onWaveWheel, { passive: false });
  new ResizeObserver(() => {
    wave.box = { w: c.clientWidth, h: c.clientHeight };
    drawWave(true);
  }).observe(c);
}
