
/* ===== Song view: player and karaoke panel =====
   Opens a song into the view, plays it, and shows the karaoke panel and the
   video subtitle following the player. The line editor (editor.js) keeps
   the working lines in S.lines; tap synchronisation is a mode of this view. */
const LEAD = 0.05;        // a line counts as begun, and as still sung, this early / late

// Handles of the open song's view: elements, timers and derived caches.
const song = {
  project: null,  // the project whose lines S.lines holds; saves go to it
  media: null,
  sub: null,      // the video subtitle and its text
  subTxt: null,
  raf: 0,
  timer: 0,       // the pending save
  rows: [],       // the row element of each line
  curRow: null,
  tapRow: null,
  revRow: null,   // the row being reviewed
  why: [],        // why each line is doubtful, '' when it is not (doubt.js)
  order: null,    // see currentLine; dropped whenever a start may have changed
  shown: {},      // what the karaoke panel shows, so that only changes are written
  print: '',      // songPrint of the song as the server last stored it, as far as known
};

/* ----- Opening a song ----- */
// Lines as the editor works on them: numbers for times, strings for texts.
function workingLines(lines) {
  return (lines || []).map(l => ({
    start: Number(l.start) || 0,
    end: Number(l.end) || 0,
    text: String(l.text || ''),
    trans: String(l.trans || ''),
    check: l.check === true,
  }));
}

function showSong(project) {
  if (S.dirty) flushSave();   // edits of the song on screen reach that song first
  stopMedia();
  S.cur = project;
  song.project = project;
  song.print = songPrint(project.title, project.lines);
  S.lines = workingLines(project.lines);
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
  m.addEventListener('durationchange', () => drawDoubts());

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
  endReview();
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
  // The review holds its line in the panel, lit while the player is inside it.
  const i = S.reviewing ? S.revIdx : currentLine(t);
  const line = i >= 0 ? lines[i] : null;
  const sung = !!line && t < line.end + LEAD && (!S.reviewing || t + LEAD >= line.start);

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
      if (m && !m.paused && !S.tapping && !S.reviewing && !$('rows').contains(document.activeElement)) {
        scrollRow(song.curRow, 'nearest');
      }
    }
  }
}

// Scrolls the rows box (only it) so that the row shows: by the least
// distance, or with the row in the middle; smoothly unless the user prefers
// reduced motion.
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
  box.scrollTo({ top: Math.max(0, to), behavior: motion() ? 'smooth' : 'auto' });
}

/* ----- Keys ----- */
// Whether a key press is for the song view: it is shown with a player, no
// dialog is open, and the focus is not in a field, on a player or (except
// while tapping or reviewing) on a button.
function songKeys(e) {
  if (S.view !== 'song' || !song.media || anyDialog()) return false;
  const t = e.target;
  if (t instanceof HTMLInputElement || t instanceof HTMLTextAreaElement ||
      t instanceof HTMLSelectElement || t instanceof HTMLMediaElement || t.isContentEditable) return false;
  return !(t instanceof HTMLButtonElement) || S.tapping || S.reviewing;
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
    dropDrafts(p.id);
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
  $('eTrans').addEventListener('change', setExportTrans);
  wireEditor();
}
