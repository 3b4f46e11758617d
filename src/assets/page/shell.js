'use strict';

/* ===== Configuration ===== */
const TOKEN = '__TOKEN__';
const SYSTEM = '__SYSTEM__';   // the operating system the program runs on: 'windows' or 'linux'
// The server's own constants, filled in at start (web/page_constants.h says
// what each member holds): the page keeps no copy of its own.
const SERVER = __SERVER__;
// The only two web pages the page asks the server to open, from the server's
// allowed list.
const STUDIO_URL = SERVER.keyPage;
const TERMS_URL = SERVER.terms;
const MEDIA_EXTS = SERVER.media;
const MAX_UPLOAD = SERVER.maxMedia;
const LANGS = [['he', 'עברית'], ['en', 'אנגלית'], ['yi', 'יידיש'], ['auto', 'לא בטוח']];
const STAGES = SERVER.stages;
const VIEWS = ['home', 'new', 'work', 'song'];
const HEARTBEAT_MS = 10000;
const POLL_MS = 1000;
const CLOCK_MS = 500;
const TOAST_MS = { buttons: 15000, bad: 12000, plain: 6000 };
const ONE_COLUMN = '(max-width: 1000px)';   // the song list stands above the views
const TOAST_GAP = 12;     // px kept free above a message on screen

/* ===== State ===== */
// The single source of truth; draw functions render from it.
const S = {
  hasKey: false,
  model: '',
  defaultModel: '',
  opts: { lang: 'he', trans: true, eTrans: true },
  songs: [],
  cur: null,        // the song on screen: a project, a stub {id}, or null
  view: 'home',
  job: null,
  folder: '',       // the export folder's full path, from the server
  form: { lang: 'he', trans: true },   // the new-song form's choices
  dlg: { ask: false, key: false, about: false, aboutFirst: false, keys: false, cal: false, video: false },
  afterKey: '',     // the song whose transcription starts once the key dialog saves a key
  drag: 0,          // nested drag-enter count of a file drag over the window
  // The song view's working copy: the truth while the view is open.
  lines: [],        // {start, end, text, trans} per line, in the user's order
  curIdx: -1,       // the karaoke's current line; -1 none
  karaokeStale: false,   // the karaoke draws its line anew at the next update (redrawKaraoke)
  title: '',        // the open song's title as the user has it, saved or not
  busy: '',         // the busy overlay's text; '' while it is down
  modelChoice: '',  // the model picked in the key dialog; '' while none is listed
  // The rows the song view marks (current, tapped, reviewed) and the grid's
  // one Tab stop (grid.js).
  marks: { cur: -1, tap: -1, rev: -1 },
  stop: { i: 0, key: 'text' },
  dirty: false,     // changes not yet sent
  saveError: '',    // why the open song's latest save failed; '' once one succeeds
  uploading: false, // a media file is on its way to the program
  tapping: false,   // tap synchronisation is on
  tapIdx: 0,        // the line the next tap times
  tapWords: false,  // taps time each word of the line, not only its start
  tapWord: 0,       // in word taps: the word of line tapIdx the next tap times
  tapEnded: -1,     // while tapping: the line the user ended with E
  ends: false,      // the rows show each line's end
  // The songbook: while `on`, the song list chooses songs for it; `ids` are
  // the chosen songs in the booklet's order.
  book: { on: false, ids: [], name: '', date: false },
  reviewing: false, // the review of doubtful lines is on
  revIdx: 0,        // the line being reviewed
};

/* ===== Shell: elements, server calls, messages ===== */
const $ = id => document.getElementById(id);

// Makes an element; text is always set as plain text, never parsed as markup.
function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text != null) e.textContent = text;
  return e;
}

// POSTs a JSON body (an object, or its JSON text already made) to an API
// route. A refusal fails with the server's text, in Hebrew (link.js); no
// answer, or a refusal of the token, fails with the program gone, and the
// page says so (linkLost). opts.keepalive lets the request outlive the
// page, within the browser's limit on its body.
async function call(route, body, opts) {
  let r;
  let text;
  try {
    r = await fetch(route, {
      method: 'POST',
      headers: { 'X-Token': TOKEN, 'Content-Type': 'application/json' },
      body: typeof body === 'string' ? body : JSON.stringify(body === undefined ? {} : body),
      keepalive: !!(opts && opts.keepalive),
    });
    text = await r.text();
  } catch {
    linkLost();
    throw new Error(NO_PROGRAM);
  }
  if (refusesToken(r.status, text)) {
    linkLost();
    throw new Error(NO_PROGRAM);
  }
  if (!r.ok) throw new Error(text.trim() ? hebrewMessage(text) : 'שגיאה');
  return JSON.parse(text);
}

let toastTimer = 0;
let toastSong = null;   // the song on screen when the message came, if any

// Shows the message bar; a new message replaces the one on screen.
// buttons: [{label, gold, run}]; a button does not close the bar by itself.
function toast(text, bad, buttons) {
  buttons = buttons || [];
  toastSong = S.view !== 'home' && S.cur && S.cur.id || null;
  $('toastTxt').textContent = text;
  const box = $('toastBtns');
  box.replaceChildren();
  for (const b of buttons) {
    const btn = el('button', b.gold ? 'btn btn--gold' : 'btn', b.label);
    btn.type = 'button';
    btn.addEventListener('click', b.run);
    box.append(btn);
  }
  $('toast').classList.toggle('bad', !!bad);
  $('toast').hidden = false;
  $('toast').classList.remove('up');
  if (toastCoversWork($('toast'))) $('toast').classList.add('up');
  // The page makes room for the message below its last line (style.css).
  const up = $('toast').classList.contains('up');
  document.documentElement.style.setProperty('--toastH', up ? '0px' : $('toast').offsetHeight + TOAST_GAP + 'px');
  clearTimeout(toastTimer);
  const ms = buttons.length ? TOAST_MS.buttons : bad ? TOAST_MS.bad : TOAST_MS.plain;
  toastTimer = setTimeout(hideToast, ms);
}

// A message about the song being left goes with it: it would cover the rows
// of the next one and speak of lines no longer there.
function leaveSongToast(nextId) {
  if (toastSong && toastSong !== nextId && !$('toast').hidden) hideToast();
}

function hideToast() {
  clearTimeout(toastTimer);
  $('toast').hidden = true;
  document.documentElement.style.setProperty('--toastH', '0px');
}

let busyBack = null;   // what had the focus when the busy overlay came up

// Shows the busy overlay with text, or hides it when text is empty. While it
// shows, the focus waits on it, so that no key reaches what lies behind.
function busy(text) {
  $('busyTxt').textContent = text || '';
  const was = !!S.busy;
  S.busy = text || '';
  $('busy').hidden = !S.busy;
  if (was === !!text) return;
  drawInert();
  if (text) {
    busyBack = document.activeElement;
    $('busyBox').focus();
  } else {
    const e = busyBack;
    busyBack = null;
    if (e && e.isConnected && e.focus) e.focus();
  }
}

// Where every failed user action ends.
function fail(e) {
  busy('');
  toast(hebrewMessage(e && e.message), true);
}

// Sends the remembered choices; a failure is ignored. One request at a time,
// so that the last one to arrive holds the latest choices.
let optsSending = false;
let optsAgain = false;
function saveOpts() {
  if (optsSending) {
    optsAgain = true;
    return;
  }
  optsSending = true;
  call('/api/options', S.opts).catch(() => {}).finally(() => {
    optsSending = false;
    if (optsAgain) {
      optsAgain = false;
      saveOpts();
    }
  });
}

/* ===== Shell: dialogs and views ===== */
function drawDialogs() {
  $('ask').hidden = !S.dlg.ask;
  $('keyDlg').hidden = !S.dlg.key;
  $('about').hidden = !S.dlg.about;
  $('keysDlg').hidden = !S.dlg.keys;
  $('calDlg').hidden = !S.dlg.cal;
  $('videoDlg').hidden = !S.dlg.video;
  $('aboutX').hidden = S.dlg.aboutFirst;
  $('firstRun').hidden = !S.dlg.aboutFirst;
  drawInert();
}

// The layer that holds the keyboard and the pointer: the busy overlay, else
// the open dialog highest in the stacking order; null when none is up.
function topLayer() {
  if (S.busy) return $('busy');
  if (S.dlg.ask) return $('ask');
  if (S.dlg.key) return $('keyDlg');
  if (S.dlg.about) return $('about');
  if (S.dlg.keys) return $('keysDlg');
  if (S.dlg.cal) return $('calDlg');
  if (S.dlg.video) return $('videoDlg');
  return null;
}

// Everything behind the top layer is inert: out of reach of Tab, clicks and
// screen readers. The message bar sits above every layer and stays live.
function drawInert() {
  const top = topLayer();
  for (const e of document.body.children) {
    if (e.tagName !== 'SCRIPT') e.inert = !!top && e !== top && e !== $('toast');
  }
}

function tabStops(box) {
  return [...box.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')]
    .filter(e => !e.disabled && e.tabIndex >= 0 && e.getClientRects().length > 0);
}

// Tab and Shift+Tab go round inside the top layer instead of leaving it.
function trapTab(e) {
  const top = topLayer();
  if (e.key !== 'Tab' || !top) return;
  e.preventDefault();
  const stops = tabStops(top);
  if (!stops.length) return;
  const at = stops.indexOf(document.activeElement);
  const n = stops.length;
  const next = at < 0 ? (e.shiftKey ? n - 1 : 0) : (at + (e.shiftKey ? n - 1 : 1)) % n;
  stops[next].focus();
}

// What had the focus when a dialog opened, given back when it closes.
const focusBack = {};

function rememberFocus(dialog) {
  if (!S.dlg[dialog]) focusBack[dialog] = document.activeElement;
}

function restoreFocus(dialog) {
  const e = focusBack[dialog];
  focusBack[dialog] = null;
  if (e && e.isConnected && e.focus) e.focus();
}

let askDone = null;

// Opens the confirmation dialog; yields once: true for `yes`, false for
// `no`, null when closed (Escape, ×) — falsy like "no" where the two mean the
// same. `calm` draws `yes` as an ordinary choice, not a warning.
function ask(title, text, yes, { no = 'ביטול', calm = false } = {}) {
  if (askDone) askDone(null);
  $('askT').textContent = title;
  $('askP').textContent = text;
  $('askYes').textContent = yes;
  $('askYes').classList.toggle('btn--bad', !calm);
  $('askNo').textContent = no;
  rememberFocus('ask');
  S.dlg.ask = true;
  drawDialogs();
  $('askNo').focus();
  return new Promise(resolve => {
    askDone = answer => {
      askDone = null;
      S.dlg.ask = false;
      drawDialogs();
      restoreFocus('ask');
      resolve(answer);
    };
  });
}

function answerAsk(yes) {
  if (askDone) askDone(yes);
}

// Shows one view. The views left behind fall silent: their players pause.
function view(name) {
  if (name !== S.view) window.scrollTo(0, 0);   // a new view starts at its top
  S.view = name;
  for (const v of VIEWS) {
    const box = $('v' + v[0].toUpperCase() + v.slice(1));
    box.hidden = v !== name;
    if (box.hidden) pauseIn(box);
  }
  if (name !== 'song') stopMedia();
  $('skips').hidden = name !== 'song';
  drawSongs();
}

// Escape: answers the question, else closes the key dialog, else the about
// dialog when it may be closed. One of them per key press.
function escapeTarget() {
  if (S.dlg.ask) return 'ask';
  if (S.dlg.key) return 'key';
  if (S.dlg.about && !S.dlg.aboutFirst) return 'about';
  if (S.dlg.keys) return 'keys';
  if (S.dlg.cal) return 'cal';
  if (S.dlg.video) return 'video';
  return '';
}

function anyDialog() {
  return S.dlg.ask || S.dlg.key || S.dlg.about || S.dlg.keys || S.dlg.cal || S.dlg.video;
}

/* ===== Shell: scrolling the window ===== */
// The band of the window that nothing covers: below the sticky header, above
// the footer bar and a message on screen. The page's scroll padding holds
// both (style.css), so the browser's own scrolling to a focused field keeps
// to the band too.
function windowBand() {
  const st = getComputedStyle(document.documentElement);
  return { top: parseFloat(st.scrollPaddingTop) || 0, bottom: innerHeight - (parseFloat(st.scrollPaddingBottom) || 0) };
}

// Scrolls the window by the least distance that brings the stretch
// from `top` to `bottom` (window coordinates) into the band; its top wins
// when it is taller than the band.
function showInWindow(top, bottom) {
  const band = windowBand();
  let by = 0;
  if (top < band.top) by = top - band.top;
  else if (bottom > band.bottom) by = Math.min(bottom - band.bottom, top - band.top);
  if (by) window.scrollBy({ top: by, behavior: motion() ? 'smooth' : 'auto' });
}

// In the one-column layout the song list stands above the views: brings the
// top of view `v` up under the header.
function showViewTop(v) {
  if (!matchMedia(ONE_COLUMN).matches) return;
  window.scrollTo(0, Math.max(0, v.getBoundingClientRect().top + scrollY - windowBand().top));
}

// Keeps the header's height in the page's scroll padding as it wraps.
function watchHeader() {
  const head = document.querySelector('.top');
  new ResizeObserver(() => {
    document.documentElement.style.setProperty('--headH', head.offsetHeight + 'px');
  }).observe(head);
}

/* ===== Shell: players =====
   At most one player sounds at a time: a player that starts pauses every
   other one, and a view that is left pauses the players it holds. */
function pauseIn(box) {
  for (const m of box.querySelectorAll('audio, video')) m.pause();
}

function onPlay(e) {
  for (const m of document.querySelectorAll('audio, video')) {
    if (m !== e.target) m.pause();
  }
}

// The player of a project: video or audio by its type, with the browser's
// controls unless bare.
function mediaEl(project, bare) {
  const video = String(project.mime || '').startsWith('video');
  const m = el(video ? 'video' : 'audio');
  m.preload = 'metadata';
  m.controls = !bare;
  m.src = '/media?k=' + TOKEN + '&id=' + encodeURIComponent(project.id);
  return m;
}

/* ===== Shell: formats ===== */
const round1 = v => Math.round(v * 10) / 10;

// Whether movement may be animated: not when the user prefers reduced motion.
function motion() {
  return !matchMedia('(prefers-reduced-motion: reduce)').matches;
}

// Seconds as m:ss.t, rounded to a tenth; missing or negative counts as 0.
function mmss(sec) {
  const tenths = Number.isFinite(sec) && sec > 0 ? Math.round(sec * 10) : 0;
  const m = Math.floor(tenths / 600);
  const s = (tenths % 600) / 10;
  return m + ':' + (s < 10 ? '0' : '') + s.toFixed(1);
}

// A typed time (m:ss.t, ss.t, with a comma allowed for the point) in seconds
// rounded to a tenth, or null when it is not a time.
function parseT(text) {
  const t = String(text == null ? '' : text).trim().replace(',', '.');
  if (!t) return null;
  const parts = t.split(':');
  if (parts.length > 2) return null;
  const nums = parts.map(p => {
    p = p.trim();
    if (p === '') return 0;
    return /^[+-]?(\d+\.?\d*|\.\d+)$/.test(p) ? Number(p) : NaN;
  });
  const v = nums.length === 2 ? nums[0] * 60 + nums[1] : nums[0];
  if (!Number.isFinite(v) || v < 0) return null;
  return Math.round(v * 10) / 10;
}

// Bytes as "3.4 MB" above one mebibyte, else whole kibibytes, at least 1.
function size(bytes) {
  if (bytes > 1048576) return (bytes / 1048576).toFixed(1) + ' MB';
  return Math.max(1, Math.round((bytes || 0) / 1024)) + ' KB';
}

// The last component of a folder path, for the export panel's folder button.
function folderLabel(folder) {
  return String(folder || '').split(/[\\/]/).pop() || 'תמלולים';
}
