
/* ===== Song view: player and karaoke panel =====
   Opens a song into the view, plays it, and shows the karaoke panel and the
   video subtitle following the player. The line editor (editor.js) keeps
   the working lines in S.lines; tap synchronisation is a mode of this view. */
const BAR_STEP = 0.1;     // percent of the song the progress bar moves by while playing
const BREAK_GAP = 15;     // a gap between lines longer than this is an instrumental break…
const BREAK_MARGIN = 1;   // …shown as "♪" from this long after a line's end to this long before the next

// Handles of the open song's view: elements, timers and derived caches. What
// the view shows is decided by S (shell.js); the rows' layout is rows.js's own.
const song = {
  project: null,  // the project whose lines S.lines holds; saves go to it
  media: null,
  sub: null,      // the video subtitle and its text
  subTxt: null,
  raf: 0,
  timer: 0,       // the pending save
  saves: 0,       // saves sent; the answer to the latest one sets the save state
  why: [],        // why each line is doubtful, '' when it is not (doubt.js)
  order: null,    // see currentLine; dropped whenever a start may have changed
  shown: {},      // what the karaoke panel shows, so that only changes are written
  stored: null,   // the title and lines as the server last stored them, as far as known
  tags: null,     // an imported file's tags, sent with the next save of the song
  typedStarts: new Map(),   // line -> the start typed in its field, not yet committed
  typedEnds: new Map(),     // line -> the same of its end field (ends.js)
};

// Asks the karaoke to draw its current line anew at the next update, as
// after the lines changed under it; until then no line is current.
function redrawKaraoke() {
  S.curIdx = -1;
  S.karaokeStale = true;
}

// The song's title, in the state and its field alike.
function setTitle(title) {
  S.title = title;
  $('sTitle').value = title;
}

/* ----- Opening a song ----- */
// Lines as the editor works on them: numbers for times, strings for texts.
// Members the editor shows no field for (a stanza break, and whatever else a
// line carries) ride along untouched, so that a save never drops them.
function workingLines(lines) {
  return (lines || []).map(l => ({
    ...l,
    start: Number(l.start) || 0,
    end: Number(l.end) || 0,
    text: String(l.text || ''),
    trans: String(l.trans || ''),
    check: l.check === true,
    voice: voiceOf(l) || undefined,   // a voice the page does not know is everyone's
  }));
}

// `replaced`: the lines a transcription just replaced, when it did (undo
// brings them back).
function showSong(project, replaced) {
  if (S.dirty) flushSave();   // edits of the song on screen reach that song first
  stopMedia();
  S.cur = project;
  song.project = project;
  song.stored = { title: project.title, lines: project.lines };
  song.tags = null;
  S.lines = workingLines(project.lines);
  song.typedStarts.clear();
  song.typedEnds.clear();
  openHistory(project, replaced);
  loadPrevious(project);
  view('song');
  setTitle(project.title || '');
  S.saveError = '';
  drawSaved('');

  const m = mediaEl(project);
  song.media = m;
  applySpeed(m);
  drawSpeed();
  drawLeadIn();
  song.sub = song.subTxt = null;
  const parts = [m];
  if (m.tagName === 'VIDEO') {
    song.subTxt = el('span');
    song.sub = el('div', 'sub');
    song.sub.hidden = true;
    song.sub.append(song.subTxt);
    // The player's own full screen would leave the subtitle behind: the
    // page's button, and a double click, take both into full screen.
    m.controlsList.add('nofullscreen');
    m.addEventListener('dblclick', e => {
      e.preventDefault();
      toggleFullScreen();
    });
    const full = actionButton('fullScreen', 'fullBtn');
    full.append(cornersIcon());
    parts.push(song.sub, full);
  }
  $('sMediaWrap').replaceChildren(...parts);
  m.addEventListener('play', startFrames);
  m.addEventListener('seeked', tick);
  m.addEventListener('timeupdate', tick);
  m.addEventListener('durationchange', () => drawDoubts());

  song.shown = {};
  redrawKaraoke();
  // A song opens at its first row, where the keyboard enters the rows.
  S.stop = { i: 0, key: 'text' };
  $('rows').scrollTop = 0;
  drawRows();
  tick();
  $('eTrans').checked = S.opts.eTrans !== false;
  drawExport();
  drawFullScreen();
  // The work is the lines: the focus waits on the editor (Space still plays),
  // and a narrow window scrolls past the song list to the view.
  showViewTop($('vSong'));
  $('rows').focus({ preventScroll: true });
  revealRow(S.curIdx >= 0 ? S.curIdx : 0);
  openWave(project);
}

/* ----- Keeping the work in sight ----- */
// Scrolls the window by the least distance that shows row i (scrolled into
// the rows box already) clear of the header and the footer bar.
function revealRow(i) {
  const row = rowBox.rows[i];
  if (!row) return;
  const r = row.getBoundingClientRect();
  const band = windowBand();
  if (r.bottom > band.bottom) window.scrollBy(0, Math.min(r.bottom - band.bottom, r.top - band.top));
}

// Whether a message at the foot of the window would cover the editor's
// tools, the bar of a mode, the export buttons, or a row being worked on
// (current, tapped, reviewed, or the keyboard's place); it then shows at the
// top instead.
function toastCoversWork(box) {
  if (S.view !== 'song') return false;
  const t = box.getBoundingClientRect();
  const work = [...document.querySelectorAll('#vSong .tools, #vSong .ebtn, #tapBar, #revBar, #rows .row.cur, #rows .row.tap, #rows .row.rev')];
  if (rowBox.rows[S.stop.i]) work.push(rowBox.rows[S.stop.i]);
  return work.some(w => {
    const r = w.getBoundingClientRect();
    return r.height > 0 && r.top < t.bottom && r.bottom > t.top;
  });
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
  if (document.fullscreenElement === $('sMediaWrap') || karaokeFull()) document.exitFullscreen().catch(() => {});
  cancelAnimationFrame(song.raf);
  song.raf = 0;
  endTap();
  endReview();
  leaveWave();
}

// The player and its subtitle together in full screen, or back.
function toggleFullScreen() {
  const wrap = $('sMediaWrap');
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else if (wrap.requestFullscreen) wrap.requestFullscreen().catch(() => {});
}

// Four corners, drawn rather than taken from a font that may lack the sign.
function cornersIcon() {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('viewBox', '0 0 20 20');
  svg.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS(ns, 'path');
  path.setAttribute('d', 'M2 7V2h5M13 2h5v5M18 13v5h-5M7 18H2v-5');
  svg.append(path);
  return svg;
}

function drawFullScreen() {
  const b = $('sMediaWrap').querySelector('.fullBtn');
  if (b) b.setAttribute('aria-pressed', String(document.fullscreenElement === $('sMediaWrap')));
}

function playPause() {
  const m = song.media;
  if (!m) return;
  if (m.paused) m.play().catch(() => {});
  else m.pause();
}

/* ----- Karaoke ----- */
// The first line without a time, or -1 when every line has one: as the
// exports count them (doubt.js), so that a start typed past the lines below
// it leaves them to their own times.
function firstUntimed(lines) {
  return noTimeYet(lines).indexOf(true);
}

// The current line at t (karaoke_rules.js), its table kept until a start
// may have changed.
function lineOrder() {
  if (!song.order) song.order = lineOrderOf(S.lines);
  return song.order;
}

function currentLine(t) {
  return lineAt(lineOrder(), t);
}

// The first of the lines that start when line i, the current one, does (i
// itself when none before it does).
function togetherFrom(i) {
  const lines = S.lines;
  if (i <= 0) return i;
  let k = i;
  while (k > 0 && lines[k - 1].start === lines[i].start) k--;
  return k;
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
  // The review holds its line in the panel, lit while the player is inside
  // it; tapping shows the line that the next tap times, unlit until then.
  const i = S.reviewing ? S.revIdx : S.tapping ? S.tapIdx : shownLine(t);
  const line = i >= 0 ? lines[i] : null;
  const end = line ? shownEnds()[i] : 0;   // as shown and saved (ends.js)
  const sung = !!line && !S.tapping && t < end + LEAD && (!S.reviewing || t + LEAD >= line.start);
  // Lines that start together (a dialogue cue) are sung together: shown as one.
  const first = S.reviewing || S.tapping ? i : togetherFrom(i);
  const both = first < i ? lines.slice(first, i + 1) : null;
  const joined = key => both.map(l => l[key]).filter(Boolean).join('\n');

  // In an instrumental break the panel shows "♪", the line sung last above it.
  const gap = inBreak(i, t);
  const voiced = both ? togetherVoice(both) : line;
  const words = showLineWords(both || gap ? null : line, end, t, sung);
  if (!words.cur) put('kCur', gap ? '♪' : both ? joined('text') : line ? line.text : lines.length ? '♪' : '');
  if (song.shown.on !== sung) {
    song.shown.on = sung;
    $('kCur').classList.toggle('on', sung);
  }
  put('kTr', sung ? (both ? joined('trans') : line.trans) : '');
  const prev = gap ? line : first > 0 ? lines[first - 1] : null;
  const next = i + 1 < lines.length ? lines[i + 1] : null;
  put('kPrev', prev ? prev.text : '');
  put('kNext', next ? next.text : '');
  paintVoice($('kCur'), gap ? null : voiced);
  paintVoice($('kPrev'), prev);
  paintVoice($('kNext'), next);

  const length = m ? m.duration : NaN;
  const pct = Number.isFinite(length) && length > 0 ? Math.min(100, t / length * 100) : 0;
  // While playing, the bar moves in steps of about a pixel: a smaller move
  // shows nothing and costs a layout and a paint every frame.
  const width = pct.toFixed(2) + '%';
  const playing = !!m && !m.paused;
  if (song.shown.bar !== width && !(playing && Math.abs(pct - song.shown.pct) < BAR_STEP)) {
    song.shown.bar = width;
    song.shown.pct = pct;
    $('kBar').style.width = width;
  }

  if (song.sub) {
    song.sub.hidden = !sung;
    paintVoice(song.subTxt, voiced);
    const text = both ? joined('text') : line && line.text;
    if (sung && !words.sub && song.subTxt.textContent !== text) song.subTxt.textContent = text;
  }

  if (i !== S.curIdx || S.karaokeStale) {
    S.karaokeStale = false;
    S.curIdx = i;
    moveMark('cur', i);
    if (i >= 0 && m && !m.paused && !S.tapping && !S.reviewing && !editingRows()) scrollRow(i, 'nearest');
  }
  drawWave();
}

// Whether time t lies in an instrumental break after line i, the current
// line: a gap of more than BREAK_GAP seconds between its end as saved (its
// start, without one) and the next line's start, from BREAK_MARGIN after the one to
// BREAK_MARGIN before the other, as the exports mark them. Not while
// tapping or reviewing, which hold their own line.
function inBreak(i, t) {
  if (i < 0 || S.tapping || S.reviewing) return false;
  const l = S.lines[i];
  const next = lineOrder()[i + 1];   // the earliest start of the timed lines below
  if (!Number.isFinite(next)) return false;
  const end = shownEnds()[i];   // as shown and saved (ends.js)
  const from = end > l.start ? end : l.start;
  return next - from > BREAK_GAP + EPS && t >= from + BREAK_MARGIN && t < next - BREAK_MARGIN;
}

// Whether the keyboard focus is on a field or button of the rows (the box
// itself holds it after a song opens).
function editingRows() {
  const box = $('rows');
  const f = document.activeElement;
  return f !== box && box.contains(f);
}

/* ----- Keys ----- */
// Whether a key press is for the song view: it is shown with a player, no
// dialog is open, and the focus is not in a field where the key types. Keys
// that a focused control would take too (Space presses a button, moves a
// player, ticks a box) also wait while the focus is on one, except on a
// button while tapping or reviewing; `anywhere` keys (signs no control
// takes) do not.
function songKeys(e, anywhere) {
  if (S.view !== 'song' || !song.media || anyDialog()) return false;
  const t = e.target;
  if (typesText(t)) return false;
  if (anywhere) return true;
  if (t instanceof HTMLInputElement || t instanceof HTMLMediaElement) return false;
  return !(t instanceof HTMLButtonElement) || S.tapping || S.reviewing;
}

// Whether a key typed on element t goes into its text.
function typesText(t) {
  if (t instanceof HTMLInputElement) return !['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file'].includes(t.type);
  return t instanceof HTMLTextAreaElement || t instanceof HTMLSelectElement || !!(t && t.isContentEditable);
}

// A button pressed with the pointer gives the focus up, so that Space then
// plays or pauses instead of pressing that button again (re-stamping a line,
// shifting every line once more). A button reached with the keyboard, whose
// click has no pointer detail, keeps the focus, and Space and Enter press it.
// The button may have been drawn again by its own click (a row deleted):
// whatever button holds the focus then gives it up.
function dropPointerFocus(e) {
  const b = e.target instanceof Element && e.target.closest('button');
  const f = document.activeElement;
  if (!b || !e.detail || !(f instanceof HTMLButtonElement)) return;
  if (f.closest('#rows, #sMediaWrap, .tools, .exp')) f.blur();
}

/* ----- Delete and transcribe again ----- */
async function deleteSong() {
  const p = song.project;
  if (!p) return;
  const title = S.title.trim() || p.title;
  // A song of the same name in the list: the question says which one goes.
  const which = hasTwin(p) ? ' (מ־' + songDate(p.created) + ', \u2068' + songTell(p) + '\u2069)' : '';
  const yes = await ask('מחיקת השיר', '"' + title + '"' + which + ' והתמלול שלו יימחקו מהתוכנה. ' +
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
    dropHistory(p.id);
    dropSinging(p.id);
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
  $('eRtl').addEventListener('change', setExportRtl);
  $('eReplace').addEventListener('change', setExportReplace);
  $('ePlain').addEventListener('change', setExportPlain);
  $('eBreaks').addEventListener('change', setExportBreaks);
  $('eLead').addEventListener('change', setExportLead);
  $('vSong').addEventListener('click', dropPointerFocus);
  document.addEventListener('fullscreenchange', drawFullScreen);
  wireKaraoke();
  wireEditor();
  wireWave();
}
