/* ===== Tap calibration =====
   Everyone taps a little late, each by their own amount. A click track
   plays through Web Audio (16 clicks at 100 a minute) and the user taps
   along; the median lateness after the first four clicks, held within
   ±400 ms, is the user's offset. It is kept with the page's options and
   taken off every tap: tap synchronisation, the review, and any mode that
   times lines by taps (tapTime). */
const CAL_CLICKS = 16;
const CAL_BEAT = 0.6;          // seconds between clicks: 100 a minute
const CAL_SKIP = 4;            // clicks heard before taps count
const CAL_LEAD = 0.8;          // seconds of quiet before the first click
const CAL_EARLY = 200;         // ms a tap may come before its click and still count for it
const CAL_LIMIT = 400;         // ms, the largest offset taken
const CAL_ENOUGH = 6;          // taps that must count for a measure
const PRESS_KEPT_MS = 1000;    // a press on a tap button is its click's moment this long

const calib = {
  ctx: null,
  heard: [],      // the page time (ms) at which each click is heard
  taps: [],       // page times of the taps
  timer: 0,
  pointer: 0,     // page time of the last pointer tap on the calibration button
  note: '',       // what the last measure said
  // The click track. Always the same for a user; a test plays a shorter one.
  clicks: CAL_CLICKS,
  beat: CAL_BEAT,
};

// The user's lateness in ms, as stored.
function tapOffset() {
  const v = Math.round(Number(S.opts.tapOffset));
  return Number.isFinite(v) ? Math.max(-CAL_LIMIT, Math.min(CAL_LIMIT, v)) : 0;
}

/* ----- Taps on the player ----- */
// The moment of a press on a tap button: the click event comes only when
// the button is let go.
const pressed = { media: null, t: 0, at: 0 };

function notePress(e) {
  const m = song.media;
  if (e.button !== 0 || !m || m.paused) return;
  pressed.media = m;
  pressed.t = m.currentTime;
  pressed.at = performance.now();
}

// The media time of a tap, the user's lateness taken off: the player's
// position read at the key press (the handler runs on it), or at the
// pointer's press on a tap button. At another speed the lateness covers
// that much more or less of the media.
function tapTime(m) {
  let t = m.currentTime;
  if (pressed.media === m && performance.now() - pressed.at < PRESS_KEPT_MS) t = pressed.t;
  pressed.media = null;
  return Math.max(0, t - tapOffset() / 1000 * (m.playbackRate || 1));
}

/* ----- The click track ----- */
function openCalibration() {
  if (S.dlg.keys) closeKeys();
  if (song.media) song.media.pause();
  rememberFocus('cal');
  S.dlg.cal = true;
  calib.note = '';
  drawCalibration();
  drawDialogs();
  $('calGo').focus();
}

function closeCalibration() {
  stopClicks();
  S.dlg.cal = false;
  drawDialogs();
  restoreFocus('cal');
}

function stopClicks() {
  clearTimeout(calib.timer);
  calib.timer = 0;
  if (calib.ctx) calib.ctx.close().catch(() => {});
  calib.ctx = null;
}

// A short click: a 1.5 kHz tone that dies away in 40 ms.
function clickSound(ctx) {
  const n = Math.round(ctx.sampleRate * 0.04);
  const buf = ctx.createBuffer(1, n, ctx.sampleRate);
  const d = buf.getChannelData(0);
  for (let i = 0; i < n; i++) d[i] = Math.sin(2 * Math.PI * 1500 * i / ctx.sampleRate) * Math.exp(-i / (n / 6)) * 0.8;
  return buf;
}

// The page time at which audio time `t` is heard: from the output's own
// stamp, or else from the clock less the output's delay.
function heardAt(ctx) {
  const ts = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : {};
  let audio = ts.contextTime;
  let page = ts.performanceTime;
  if (!(audio > 0 && page > 0)) {
    audio = ctx.currentTime - (ctx.baseLatency || 0) - (ctx.outputLatency || 0);
    page = performance.now();
  }
  return t => page + (t - audio) * 1000;
}

async function startClicks() {
  stopClicks();
  let ctx;
  try {
    ctx = new AudioContext();
    await ctx.resume();
  } catch {
    calib.note = 'הדפדפן לא נותן להשמיע את הנקישות.';
    drawCalibration();
    return;
  }
  if (!S.dlg.cal) {
    ctx.close().catch(() => {});
    return;
  }
  calib.ctx = ctx;
  const sound = clickSound(ctx);
  const t0 = ctx.currentTime + CAL_LEAD;
  const page = heardAt(ctx);
  calib.heard = [];
  calib.taps = [];
  for (let k = 0; k < calib.clicks; k++) {
    const src = ctx.createBufferSource();
    src.buffer = sound;
    src.connect(ctx.destination);
    src.start(t0 + k * calib.beat);
    calib.heard.push(page(t0 + k * calib.beat));
  }
  const end = calib.heard[calib.clicks - 1] + calib.beat * 1000;
  calib.timer = setTimeout(finishClicks, Math.max(0, end - performance.now()));
  calib.note = '';
  drawCalibration();
  $('calTap').focus();
}

function measuring() {
  return S.dlg.cal && !!calib.ctx && calib.timer !== 0;
}

// A tap, at the moment of its event. A click of the button after its own
// pointer press is the same tap.
function calTap(e) {
  if (!measuring()) return;
  if (!e) {
    if (performance.now() - calib.pointer < PRESS_KEPT_MS) return;
    calib.taps.push(performance.now());
    return;
  }
  if (e.repeat) return;
  if (e.type === 'pointerdown') calib.pointer = performance.now();
  calib.taps.push(e.timeStamp);
}

// The lateness of each counted click's first tap, in ms.
function lateness(heard, taps) {
  const got = new Map();
  for (const p of taps) {
    const k = Math.floor((p - heard[0] + CAL_EARLY) / (calib.beat * 1000));
    if (k < CAL_SKIP || k >= heard.length || got.has(k)) continue;
    got.set(k, p - heard[k]);
  }
  return [...got.values()];
}

function median(list) {
  const s = [...list].sort((a, b) => a - b);
  const h = s.length >> 1;
  return s.length % 2 ? s[h] : (s[h - 1] + s[h]) / 2;
}

function finishClicks() {
  calib.timer = 0;
  const late = lateness(calib.heard, calib.taps);
  stopClicks();
  if (late.length < CAL_ENOUGH) {
    calib.note = 'לא נקלטו מספיק הקשות. נסו שוב, יחד עם הנקישות.';
  } else {
    setTapOffset(Math.round(Math.max(-CAL_LIMIT, Math.min(CAL_LIMIT, median(late)))));
    calib.note = 'נמדד ✓';
  }
  drawCalibration();
  $('calGo').focus();
}

function setTapOffset(ms) {
  S.opts.tapOffset = ms;
  saveOpts();
  drawCalibration();
}

function resetTapOffset() {
  stopClicks();
  calib.note = '';
  setTapOffset(0);
}

function offsetText(ms) {
  if (!ms) return 'בלי תיקון: ההקשות נלקחות כמו שהן.';
  const n = '\u200e' + Math.abs(ms);
  return ms > 0 ? 'ההקשות שלכם מאחרות ב-' + n + ' אלפיות שנייה, והן מוקדמות בהתאם.'
    : 'ההקשות שלכם מקדימות ב-' + n + ' אלפיות שנייה, והן מאוחרות בהתאם.';
}

function drawCalibration() {
  const on = measuring();
  $('calNow').textContent = (calib.note ? calib.note + ' ' : '') + offsetText(tapOffset());
  $('calGo').textContent = on ? 'מקשיבים…' : tapOffset() || calib.note ? 'מדידה חוזרת' : 'התחלה';
  $('calGo').disabled = on;
  $('calTap').disabled = !on;
  $('calReset').disabled = !tapOffset();
}

function wireCalibration() {
  $('calTap').addEventListener('pointerdown', e => { if (e.button === 0) calTap(e); });
  for (const id of ['tapNow', 'revTap']) $(id).addEventListener('pointerdown', notePress);
}
