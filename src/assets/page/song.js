
/* ===== Song view: player, karaoke panel, line editor =====
   S.lines is the working copy of the open song's lines: the truth while the
   view is open, sent to the server by the save timer and the forced saves.
   Rows are rebuilt only when the song opens and on structural changes;
   typing edits its line in place. */
const SAVE_TYPING_MS = 900;
const SAVE_MS = 300;
const LEAD = 0.05;        // a line counts as begun, and as still sung, this early / late
const EPS = 1e-9;         // slack for comparing times written with tenths

Object.assign(S, {
  lines: [],      // {start, end, text, trans} per line, in the user's order
  curIdx: -1,     // the karaoke's current line; -1 none, -2 redraw on the next update
  dirty: false,   // changes not yet sent
  tapping: false, // tap synchronisation is on
  tapIdx: 0,      // the line the next tap times
});

// Handles of the open song's view: elements, timers and derived caches.
const song = {
  project: null,  // the project whose lines S.lines holds; saves go to it
  media: null,
  sub: null,      // the video subtitle and its text
  subTxt: null,
  raf: 0,
  timer: 0,
  rows: [],       // the row element of each line
  curRow: null,
  tapRow: null,
  order: null,    // see currentLine; dropped whenever a start may have changed
  shown: {},      // what the karaoke panel shows, so that only changes are written
};

const round1 = v => Math.round(v * 10) / 10;

function hasTrans() {
  return S.lines.some(l => l.trans.trim() !== '');
}

function transColumn() {
  return hasTrans() || !!(song.project && song.project.translate);
}

/* ----- Opening a song ----- */
function showSong(project) {
  if (S.dirty) flushSave();   // edits of the song on screen reach that song first
  stopMedia();
  S.cur = project;
  song.project = project;
  S.lines = (project.lines || []).map(l => ({
    start: Number(l.start) || 0,
    end: Number(l.end) || 0,
    text: String(l.text || ''),
    trans: String(l.trans || ''),
  }));
  view('song');
  $('sTitle').value = project.title || '';
  $('saved').textContent = '';

  const m = mediaEl(project);
  song.media = m;
  song.sub = song.subTxt = null;
  const parts = [m];
  if (m.tagName === 'VIDEO') {
    song.subTxt = el('span');
    song.sub = el('div', 'sub');
    song.sub.hidden = true;
    song.sub.append(song.subTxt);
    parts.push(song.sub);
  }
  $('sMediaWrap').replaceChildren(...parts);
  m.addEventListener('play', startFrames);
  m.addEventListener('seeked', tick);
  m.addEventListener('timeupdate', tick);

  song.shown = {};
  S.curIdx = -2;
  drawRows();
  tick();
  $('eTrans').checked = S.opts.eTrans !== false;
  drawExport();
}

// Runs the karaoke update on every frame while the player plays.
function startFrames() {
  cancelAnimationFrame(song.raf);
  const m = song.media;
  const frame = () => {
    song.raf = 0;
    if (m !== song.media) return;
    tick();
    if (!m.paused) song.raf = requestAnimationFrame(frame);
  };
  song.raf = requestAnimationFrame(frame);
}

function stopMedia() {
  if (song.media) song.media.pause();
  cancelAnimationFrame(song.raf);
  song.raf = 0;
  endTap();
}

function playPause() {
  const m = song.media;
  if (!m) return;
  if (m.paused) m.play().catch(() => {});
  else m.pause();
}

/* ----- Karaoke ----- */
// The current line at t is the last line, in list order, that starts by
// t + LEAD and does not start before the line above it. `order` holds, for
// each index k, the earliest start among such lines from k on; it never
// decreases, so the current line is the last k whose entry is at most
// t + LEAD, found by bisection instead of a walk over every line.
function lineOrder() {
  if (song.order) return song.order;
  const lines = S.lines;
  const n = lines.length;
  const order = new Float64Array(n + 1);
  order[n] = Infinity;
  for (let k = n - 1; k >= 0; k--) {
    const s = lines[k].start;
    const may = k === 0 || s >= lines[k - 1].start;
    order[k] = Math.min(may ? s : Infinity, order[k + 1]);
  }
  song.order = order;
  return order;
}

function currentLine(t) {
  const order = lineOrder();
  const limit = t + LEAD;
  let lo = -1;
  let hi = S.lines.length;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (order[mid] <= limit) lo = mid;
    else hi = mid;
  }
  return lo;
}

// Writes text into a panel element only when it differs from what it shows.
function put(id, text) {
  if (song.shown[id] === text) return;
  song.shown[id] = text;
  $(id).textContent = text;
}

function tick() {
  const m = song.media;
  const t = m ? m.currentTime : 0;
  const lines = S.lines;
  const i = currentLine(t);
  const line = i >= 0 ? lines[i] : null;
  const sung = !!line && t < line.end + LEAD;

  put('kCur', line ? line.text : lines.length ? '♪' : '');
  if (song.shown.on !== sung) {
    song.shown.on = sung;
    $('kCur').classList.toggle('on', sung);
  }
  put('kTr', sung ? line.trans : '');
  put('kPrev', i > 0 ? lines[i - 1].text : '');
  put('kNext', i + 1 < lines.length ? lines[i + 1].text : '');

  const length = m ? m.duration : NaN;
  const pct = Number.isFinite(length) && length > 0 ? Math.min(100, t / length * 100) : 0;
  const width = pct.toFixed(2) + '%';
  if (song.shown.bar !== width) {
    song.shown.bar = width;
    $('kBar').style.width = width;
  }

  if (song.sub) {
    song.sub.hidden = !sung;
    if (sung && song.subTxt.textContent !== line.text) song.subTxt.textContent = line.text;
  }

  if (i !== S.curIdx) {
    S.curIdx = i;
    if (song.curRow) song.curRow.classList.remove('cur');
    song.curRow = song.rows[i] || null;
    if (song.curRow) {
      song.curRow.classList.add('cur');
      if (m && !m.paused && !S.tapping && !$('rows').contains(document.activeElement)) {
        scrollRow(song.curRow, 'nearest');
      }
    }
  }
}

// Scrolls the rows box (only it) smoothly so that the row shows: by the
// least distance, or with the row in the middle.
function scrollRow(row, how) {
  const box = $('rows');
  const head = box.firstElementChild;
  const top = row.offsetTop - (head ? head.offsetHeight : 0);
  const view = box.clientHeight - (head ? head.offsetHeight : 0);
  let to;
  if (how === 'center') to = top - (view - row.offsetHeight) / 2;
  else if (top < box.scrollTop) to = top;
  else if (row.offsetTop + row.offsetHeight > box.scrollTop + box.clientHeight) {
    to = row.offsetTop + row.offsetHeight - box.clientHeight;
  } else return;
  box.scrollTo({ top: Math.max(0, to), behavior: 'smooth' });
}

/* ----- Rows ----- */
// The buttons of each row; the rows box passes clicks on to `run`.
const ROW_ACTIONS = {
  play: { label: '▶', tip: 'השמעה מהשורה הזאת', aria: 'השמעה מהשורה ', run: playFrom },
  now: { label: '⏱', tip: 'השורה מתחילה עכשיו (לפי הנגן)', aria: 'סימון זמן נוכחי לשורה ', run: startsNow },
  add: { label: '＋', tip: 'הוספת שורה מתחת', aria: 'הוספת שורה אחרי שורה ', run: addBelow },
  del: { label: '🗑', tip: 'מחיקת השורה', aria: 'מחיקת שורה ', run: deleteLine },
};

function rowButton(name) {
  const a = ROW_ACTIONS[name];
  const b = el('button', 'rbtn', a.label);
  b.type = 'button';
  b.dataset.a = name;
  b.title = a.tip;
  return b;
}

function field(f, max) {
  const input = el('input');
  input.type = 'text';
  input.dataset.f = f;
  if (max) input.maxLength = max;
  return input;
}

// An empty row, cloned for every line: cloning is much cheaper than
// building each row element by element, which counts with 2,000 lines.
function rowPattern(trc) {
  const row = el('div', trc ? 'row trc' : 'row');
  const time = el('div', 'tcell');
  const start = field('start', 0);
  start.className = 'tIn';
  start.dir = 'ltr';
  start.title = 'דקות:שניות';
  time.append(rowButton('play'), start);
  const text = field('text', 400);
  text.dir = 'auto';
  let trans = el('span');
  if (trc) {
    trans = field('trans', 400);
    trans.dir = 'rtl';
    trans.placeholder = 'תרגום';
  }
  const acts = el('div', 'racts');
  acts.append(rowButton('now'), rowButton('add'), rowButton('del'));
  row.append(time, text, trans, acts);
  return row;
}

function makeRow(pattern, line, i) {
  const n = i + 1;
  const row = pattern.cloneNode(true);
  row.dataset.i = i;
  const [start, text, trans] = row.getElementsByTagName('input');
  start.value = mmss(line.start);
  start.setAttribute('aria-label', 'זמן התחלה של שורה ' + n);
  text.value = line.text;
  text.setAttribute('aria-label', 'שורה ' + n);
  if (trans) {
    trans.value = line.trans;
    trans.setAttribute('aria-label', 'תרגום שורה ' + n);
  }
  for (const b of row.getElementsByTagName('button')) b.setAttribute('aria-label', ROW_ACTIONS[b.dataset.a].aria + n);
  return row;
}

function drawRows() {
  const trc = transColumn();
  const head = el('div', 'rowHead');
  head.append(el('span', null, 'זמן'), el('span', null, 'המילים'), el('span', null, trc ? 'תרגום' : ''), el('span'));
  if (trc) head.classList.add('trc');
  const frag = document.createDocumentFragment();
  frag.append(head);
  const pattern = rowPattern(trc);
  song.rows = S.lines.map((line, i) => makeRow(pattern, line, i));
  frag.append(...song.rows);
  if (!S.lines.length) frag.append(el('p', 'noRows', 'אין שורות. אפשר להוסיף שורה, או לתמלל מחדש.'));
  $('rows').replaceChildren(frag);

  song.order = null;
  song.curRow = song.rows[S.curIdx] || null;
  if (song.curRow) song.curRow.classList.add('cur');
  song.tapRow = S.tapping ? song.rows[S.tapIdx] || null : null;
  if (song.tapRow) song.tapRow.classList.add('tap');
  drawExport();
}

function rowIndex(target) {
  const row = target.closest('.row');
  return row ? Number(row.dataset.i) : -1;
}

function startField(i) {
  return song.rows[i] && song.rows[i].querySelector('[data-f=start]');
}

function onRowsClick(e) {
  const b = e.target.closest('button[data-a]');
  if (!b) return;
  const i = rowIndex(b);
  if (S.lines[i]) ROW_ACTIONS[b.dataset.a].run(i);
}

function onRowsInput(e) {
  const f = e.target.dataset.f;
  if (f !== 'text' && f !== 'trans') return;
  const line = S.lines[rowIndex(e.target)];
  if (!line) return;
  line[f] = e.target.value;
  changed(true);
  if (f === 'trans') drawExport();
}

// A start time is taken when it is committed: on leaving the field, or on
// Enter after a change.
function onRowsChange(e) {
  if (e.target.dataset.f !== 'start') return;
  const line = S.lines[rowIndex(e.target)];
  if (!line) return;
  const v = parseT(e.target.value);
  if (v === null) {
    e.target.value = mmss(line.start);
    toast('כתבו זמן כמו 1:23.4', true);
    return;
  }
  e.target.value = mmss(v);
  if (v === line.start) return;
  line.start = v;
  changed(false);
}

function playFrom(i) {
  const m = song.media;
  if (!m) return;
  m.currentTime = S.lines[i].start;
  m.play().catch(() => {});
}

// "⏱": the line starts where the player is; the line above ends there at the latest.
function startsNow(i) {
  const m = song.media;
  if (!m) return;
  const t = round1(m.currentTime);
  S.lines[i].start = t;
  const above = S.lines[i - 1];
  if (above && above.end > t) above.end = t;
  startField(i).value = mmss(t);
  changed(false);
}

// Adds, removes or moves lines, then redraws. Tap synchronisation keeps its
// target line wherever it went; when that line is gone, the one now at its
// place is next, so a tap never acts on a line that no longer exists.
function restructure(mutate) {
  const target = S.tapping ? S.lines[S.tapIdx] : null;
  const at = S.tapIdx;
  mutate();
  if (S.tapping) {
    const k = S.lines.indexOf(target);
    S.tapIdx = k >= 0 ? k : Math.max(0, Math.min(at, S.lines.length - 1));
    if (!S.lines.length) endTap();
  }
  drawRows();
  if (S.tapping) drawTapText();
  changed(false);
}

function insertLine(at, start, end) {
  restructure(() => S.lines.splice(at, 0, { start, end, text: '', trans: '' }));
  return song.rows[at];
}

function addBelow(i) {
  const line = S.lines[i];
  const next = S.lines[i + 1];
  const start = next ? round1((line.start + next.start) / 2) : round1(line.end);
  const row = insertLine(i + 1, start, next ? next.start : round1(start + 3));
  row.querySelector('[data-f=text]').focus();
}

// "＋ שורה": a line at the player's position, before the first line that starts later.
function addLine() {
  const t = song.media ? round1(song.media.currentTime) : 0;
  let at = S.lines.findIndex(l => l.start > t);
  if (at < 0) at = S.lines.length;
  const next = S.lines[at];
  const row = insertLine(at, t, next ? next.start : round1(t + 3));
  row.scrollIntoView({ block: 'nearest' });
  row.querySelector('[data-f=text]').focus({ preventScroll: true });
}

function deleteLine(i) {
  restructure(() => S.lines.splice(i, 1));
}

function shiftAll(by) {
  restructure(() => {
    for (const l of S.lines) {
      l.start = Math.max(0, round1(l.start + by));
      l.end = Math.max(0, round1(l.end + by));
    }
  });
  toast(by < 0 ? 'כל המילים הוקדמו בחצי שנייה' : 'כל המילים אוחרו בחצי שנייה');
}

/* ----- Saving ----- */
function changed(typing) {
  S.dirty = true;
  $('saved').textContent = '…';
  clearTimeout(song.timer);
  song.timer = setTimeout(flushSave, typing ? SAVE_TYPING_MS : SAVE_MS);
  if (!typing) {
    S.curIdx = -2;
    song.order = null;
    tick();
  }
}

// Tidies the ends before a save: a line runs into the next one when the gap
// would be short, a line without a usable end gets 4 seconds, and a line
// followed by a long gap is cut to 8 seconds.
function fixEnds(lines) {
  for (let i = 0; i < lines.length; i++) {
    const l = lines[i];
    const nx = lines[i + 1];
    const before = !!nx && nx.start > l.start;   // the next line starts later
    if (before && (l.end > nx.start || l.end <= l.start || nx.start - l.end < 0.6 - EPS)) l.end = nx.start;
    if (l.end <= l.start) l.end = round1(l.start + 4);
    if (before && l.end - l.start > 12 + EPS && nx.start - l.start > 12 + EPS) l.end = round1(l.start + 8);
  }
}

// Saves now when something is unsaved. Yields when the answer is in (a
// failure is shown and the changes stay marked unsaved). Given an argument
// (the page's beforeunload event), the request is sent so that it outlives
// the page, and nothing waits for it.
function flushSave(leaving) {
  clearTimeout(song.timer);
  song.timer = 0;
  const p = song.project;
  if (!S.dirty || !p) return Promise.resolve();
  S.dirty = false;
  fixEnds(S.lines);
  p.title = $('sTitle').value.trim() || p.title;
  p.lines = S.lines.map(l => ({ start: l.start, end: l.end, text: l.text.trim(), trans: l.trans.trim() }));
  const body = { id: p.id, title: p.title, lines: p.lines };
  if (leaving) {
    const text = JSON.stringify(body);
    fetch('/api/project/save', {
      method: 'POST',
      headers: { 'X-Token': TOKEN, 'Content-Type': 'application/json' },
      body: text,
      keepalive: text.length < 60000,   // the browser's limit for requests that outlive the page
    }).catch(() => {});
    return Promise.resolve();
  }
  return call('/api/project/save', body).then(() => {
    if (song.project === p && !S.dirty) $('saved').textContent = 'נשמר ✓';
    const entry = S.songs.find(x => x.id === p.id);
    if (entry) {
      entry.title = p.title;
      entry.count = p.lines.length;
      drawSongs();
    }
  }, e => {
    if (song.project === p) S.dirty = true;
    fail(e);
  });
}

/* ----- Keys ----- */
// Whether a key press is for the song view: it is shown with a player, no
// dialog is open, and the focus is not in a field, on a player or (except
// while tapping) on a button.
function songKeys(e) {
  if (S.view !== 'song' || !song.media || anyDialog()) return false;
  const t = e.target;
  if (t instanceof HTMLInputElement || t instanceof HTMLTextAreaElement ||
      t instanceof HTMLSelectElement || t instanceof HTMLMediaElement || t.isContentEditable) return false;
  return !(t instanceof HTMLButtonElement) || S.tapping;
}

/* ----- Delete and transcribe again ----- */
async function deleteSong() {
  const p = song.project;
  if (!p) return;
  const title = $('sTitle').value.trim() || p.title;
  const yes = await ask('מחיקת השיר', '"' + title + '" והתמלול שלו יימחקו מהתוכנה. ' +
    'הקובץ המקורי במחשב וקבצים ששמרתם בתיקיית התמלולים לא יימחקו.', 'מחיקה');
  if (!yes) return;
  S.dirty = false;
  clearTimeout(song.timer);
  stopMedia();
  // The player lets go of the media file first, so that its folder can be removed.
  const m = song.media;
  const src = m && m.getAttribute('src');
  if (m) {
    m.removeAttribute('src');
    m.load();
  }
  try {
    await call('/api/project/delete', { id: p.id });
  } catch (e) {
    if (m && song.media === m) m.src = src;
    fail(e);
    return;
  }
  S.cur = null;
  song.project = null;
  await refreshSongs();
  view('home');
  toast('השיר נמחק');
}

function again() {
  const p = song.project;
  if (!p) return;
  flushSave();
  stopMedia();
  p.lines = S.lines.map(l => ({ ...l }));
  showNew(p);
}

function wireSong() {
  $('rows').addEventListener('click', onRowsClick);
  $('rows').addEventListener('input', onRowsInput);
  $('rows').addEventListener('change', onRowsChange);
  $('sTitle').addEventListener('input', () => changed(true));
  $('eTrans').addEventListener('change', setExportTrans);
}
