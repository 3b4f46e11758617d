
/* ===== Song view: line editor and saving =====
   S.lines is the working copy of the open song's lines: the truth while the
   view is open, sent to the server by the save timer and the forced saves.
   Rows (rows.js) are drawn afresh only when the song opens and on structural
   changes; typing edits its line in place. */
const SAVE_TYPING_MS = 900;
const SAVE_MS = 300;
const EPS = 1e-9;         // slack for comparing times written with tenths

function hasTrans() {
  return S.lines.some(l => l.trans.trim() !== '');
}

function transColumn() {
  return hasTrans() || !!(song.project && song.project.translate);
}

/* ----- Edits in the rows (rows.js draws them) ----- */
function rowIndex(target) {
  const row = target.closest('.row');
  return row ? Number(row.dataset.i) : -1;
}

function startField(i) {
  return rowBox.rows[i] && rowBox.rows[i].querySelector('[data-f=start]');
}

function onRowsClick(e) {
  const b = e.target.closest('button[data-a]');
  if (!b) return;
  const i = rowIndex(b);
  if (S.lines[i]) ROW_ACTIONS[b.dataset.a].run(i);
}

function onRowsInput(e) {
  const f = e.target.dataset.f;
  if (f === 'end') e.target.dataset.typing = '1';   // until committed (ends.js)
  const line = S.lines[rowIndex(e.target)];
  if (!line) return;
  if (f === 'end') {
    song.typedEnds.set(line, e.target.value);
    changed(true);
    return;
  }
  if (f === 'start') {
    song.typedStarts.set(line, e.target.value);
    changed(true);
    return;
  }
  if (f !== 'text' && f !== 'trans') return;
  line[f] = e.target.value;
  if (f === 'text') keepWordsHonest(line, rowIndex(e.target));
  changed(true);
  if (f === 'trans') drawExport();
}

// A start time is taken when it is committed: on leaving the field, or on
// Enter after a change. One typed and left in its field is taken as well at
// the save after the pause of typing, and at the closing save, as typed text
// is (takeTypedStarts); its field shows the time written out once committed.
function onRowsChange(e) {
  if (e.target.dataset.f === 'end') {
    if (S.lines[rowIndex(e.target)]) commitEnd(e.target, rowIndex(e.target));
    return;
  }
  if (e.target.dataset.f !== 'start') return;
  const line = S.lines[rowIndex(e.target)];
  if (!line) return;
  const v = parseT(e.target.value);
  song.typedStarts.delete(line);
  if (v === null) {
    e.target.value = mmss(line.start);
    toast('כתבו זמן כמו 1:23.4', true);
    return;
  }
  e.target.value = mmss(v);
  commitStart(rowIndex(e.target), v);
}

// A start the user gave line i by hand (typed, or its marker dragged on the
// waveform). Giving one, even the same, settles a line's doubtful time.
function commitStart(i, v) {
  const line = S.lines[i];
  if (v === line.start && !line.check) return;
  moveStart(S.lines.indexOf(line), v);
  line.check = false;
  const start = startField(i);
  if (start) start.value = mmss(v);
  changed(false);
}

function playFrom(i) {
  const m = song.media;
  if (!m) return;
  m.currentTime = S.lines[i].start;
  m.play().catch(() => {});
}

// "⏱": the line starts where the player is.
function startsNow(i) {
  const m = song.media;
  if (m) setStart(i, round1(m.currentTime));
}

// Gives line i a start the user chose: the line above ends there at the
// latest, and a doubt marked on the line's time is settled.
function setStart(i, t) {
  const line = S.lines[i];
  moveStart(i, t);
  line.check = false;
  const above = S.lines[i - 1];
  if (above && above.end > t) above.end = t;
  const start = startField(i);
  if (start) start.value = mmss(t);
  changed(false);
}

// Every start the user moves goes through here: the line's word times move
// with it.
function moveStart(i, t) {
  const line = S.lines[i];
  carryWords(line, t);
  line.start = t;
  song.typedStarts.delete(line);   // what was typed in its field is passed by
}

// Adds, removes or moves lines, then redraws. Tap synchronisation keeps its
// target line wherever it went; when that line is gone, the one now at its
// place is next, so a tap never acts on a line that no longer exists.
function restructure(mutate) {
  const target = S.tapping ? S.lines[S.tapIdx] : null;
  const at = S.tapIdx;
  const reviewed = reviewLine();
  mutate();
  linesChanged();
  followReview(reviewed);
  if (S.tapping) {
    const k = S.lines.indexOf(target);
    S.tapIdx = k >= 0 ? k : Math.max(0, Math.min(at, S.lines.length - 1));
    if (k < 0) S.tapWord = 0;
    if (!S.lines.length) endTap();
  }
  drawRows();
  if (S.tapping) drawTapText();
  changed(false);
}

// A new empty line at index `at`; the focus goes to its text, its row
// scrolled into the box by the least distance.
function insertLine(at, start, end) {
  restructure(() => S.lines.splice(at, 0, { start, end, text: '', trans: '' }));
  focusCell(at, 'text');
}

function addBelow(i) {
  const line = S.lines[i];
  const next = S.lines[i + 1];
  const start = next ? round1((line.start + next.start) / 2) : round1(shownEnds()[i]);
  insertLine(i + 1, start, next ? next.start : round1(start + 3));
}

// "＋ שורה": a line at the player's position, before the first line that starts later.
function addLine() {
  const t = song.media ? round1(song.media.currentTime) : 0;
  let at = S.lines.findIndex(l => l.start > t);
  if (at < 0) at = S.lines.length;
  const next = S.lines[at];
  insertLine(at, t, next ? next.start : round1(t + 3));
}

// A stanza that began at the removed line begins at the line after it.
function deleteLine(i) {
  restructure(() => {
    const [gone] = S.lines.splice(i, 1);
    if (gone.stanza && S.lines[i]) S.lines[i].stanza = true;
  });
}

// Moves every line by `by` seconds. Moving earlier stops where the earliest
// timed line reaches 0, so that lines are not pressed against 0 one by one,
// losing their distance from each other.
function shiftAll(by) {
  const step = by;
  if (by < 0) {
    const timed = timedLines(S.lines);
    let earliest = Infinity;
    S.lines.forEach((l, k) => { if (timed[k] && l.start < earliest) earliest = l.start; });
    by = Math.max(by, -(Number.isFinite(earliest) ? earliest : 0));
    if (!(by < 0)) {
      toast('אי אפשר להקדים יותר: המילים כבר מתחילות ב-0:00');
      return;
    }
  }
  restructure(() => {
    S.lines.forEach((l, k) => {
      moveStart(k, Math.max(0, round1(l.start + by)));
      l.end = Math.max(0, round1(l.end + by));
    });
  });
  toast(by > 0 ? 'כל המילים אוחרו בחצי שנייה' : by === step ? 'כל המילים הוקדמו בחצי שנייה' : 'כל המילים הוקדמו עד 0:00');
}

/* ----- Saving ----- */
// The starts typed since the last save that read as times, each given to its
// line (if the line is still there); the others wait for their field's
// commit, which says what a time looks like. The ends typed go the same way
// (takeTypedEnds). Gives whether any time was taken.
function takeTypedStarts() {
  let took = false;
  for (const [line, text] of song.typedStarts) {
    const i = S.lines.indexOf(line);
    const v = parseT(text);
    if (i < 0 || v === null || (v === line.start && !line.check)) continue;
    moveStart(i, v);
    line.check = false;
    song.order = null;
    took = true;
  }
  song.typedStarts.clear();
  if (takeTypedEnds()) took = true;
  if (took) linesChanged();
  return took;
}

function changed(typing) {
  linesChanged();
  noteChange(typing);
  S.dirty = true;
  drawSaved('…');
  clearTimeout(song.timer);
  song.timer = setTimeout(flushSave, typing ? SAVE_TYPING_MS : SAVE_MS);
  if (!typing) {
    redrawKaraoke();
    song.order = null;
    drawEnds();
    drawDoubts();
    tick();
  }
}

// Tidies the ends of a save's copy of the lines (savedForm) and of the ends
// shown (ends.js's shownEnds): a stanza's last line without a usable end
// lasts as long as its letters take to sing (ends.js), a line runs into the
// next one when the gap would be short, a line without a usable end gets 4
// seconds, and a line followed by a long gap is cut to 8 seconds. An end
// that was given (endSet: by the imported file, typed, or set with E) stays,
// cut back only to the next start where it runs past it; one that no longer
// comes after its start is given no more. The server's end rule
// (lyrics/ends.h) is the same.
function fixEnds(lines) {
  for (let i = 0; i < lines.length; i++) {
    const l = lines[i];
    const nx = lines[i + 1];
    const before = !!nx && nx.start > l.start;   // the next line starts later
    if (l.endSet && l.end > l.start) {
      if (before && l.end > nx.start) l.end = nx.start;
      continue;
    }
    delete l.endSet;
    if (before && nx.stanza && l.end <= l.start) l.end = Math.min(nx.start, round1(l.start + sungLength(l.text)));
    if (before && (l.end > nx.start || l.end <= l.start || nx.start - l.end < 0.6 - EPS)) l.end = nx.start;
    if (l.end <= l.start) l.end = round1(l.start + 4);
    if (before && l.end - l.start > 12 + EPS && nx.start - l.start > 12 + EPS) l.end = round1(l.start + 8);
  }
}

// The save state beside the title; while the last save failed it says so,
// whatever else happens, until a save goes through.
function drawSaved(text) {
  const box = $('saved');
  box.textContent = S.saveError ? '⚠ לא נשמר: ' + S.saveError : text;
  box.classList.toggle('bad', !!S.saveError);
}

// The working lines as a save sends them, their ends tidied (fixEnds) in
// the copy sent; `lines` are left as they are.
function savedForm(lines) {
  const tidy = lines.map(l => ({ ...l }));
  fixEnds(tidy);
  return tidy.map((l, i) => {
    const line = { ...l, text: l.text.trim(), trans: l.trans.trim() };
    // Marks go only when set, as the server stores them.
    if (!line.check) delete line.check;
    if (!line.stanza) delete line.stanza;
    if (!voiceOf(line)) delete line.voice;
    if (line.endSet !== true) delete line.endSet;
    const words = fittedWords(tidy, i);
    if (words) line.words = words;
    else delete line.words;
    return line;
  });
}

// Saves now when something is unsaved. Yields when the answer is in (a
// failure is shown, kept in S.saveError, and the changes stay marked
// unsaved). Only the answer to the latest save counts. Given an argument
// (the page's beforeunload event), the save is made to outlive the page
// (draft.js), and nothing waits for it.
function flushSave(leaving) {
  clearTimeout(song.timer);
  song.timer = 0;
  const p = song.project;
  // A time taken here is shown as a committed one is: its field's commit
  // later finds nothing to change.
  if (takeTypedStarts() && !leaving) {
    redrawKaraoke();
    drawDoubts();
    tick();
  }
  if (!S.dirty || !p) return Promise.resolve();
  S.dirty = false;
  const history = historyAtSave();
  drawEnds();   // a text typed since may have moved an end the rule gives
  p.title = S.title.trim() || p.title;
  p.lines = savedForm(S.lines);
  const body = { id: p.id, title: p.title, lines: p.lines };
  // An imported file's tags go with the first save of its lines; an empty
  // set clears those of an earlier file.
  const tags = song.tags;
  if (tags) body.tags = tags;
  const seq = ++song.saves;
  if (leaving) {
    saveLeaving(body);
    keepHistory(history, body.lines, seq);
    return Promise.resolve();
  }
  const latest = () => song.project === p && seq === song.saves;
  return call('/api/project/save', body).then(() => {
    if (song.tags === tags) song.tags = null;
    keepHistory(history, body.lines, seq);
    if (song.project === p) song.stored = { title: body.title, lines: body.lines };
    if (latest()) {
      S.saveError = '';
      if (!S.dirty) drawSaved('נשמר ✓');
    }
    const entry = S.songs.find(x => x.id === p.id);
    if (entry) {
      entry.title = p.title;
      entry.count = p.lines.length;
      drawSongs();
    }
  }, e => {
    if (latest()) {
      S.dirty = true;
      S.saveError = hebrewMessage(e && e.message);
      drawSaved('');
    }
    // With the program gone the bar says so; the edits wait as a draft.
    if (link.gone) storeDraft(body);
    else fail(e);
  });
}

function wireEditor() {
  wireRows();
  wireGrid();
  $('rows').addEventListener('click', onRowsClick);
  $('rows').addEventListener('input', onRowsInput);
  $('rows').addEventListener('change', onRowsChange);
  $('sTitle').addEventListener('input', () => {
    S.title = $('sTitle').value;
    changed(true);
  });
}
