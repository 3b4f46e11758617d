
/* ===== Song view: timing again from any line =====
   Two ways to time again what is already timed. "סנכרון מכאן" starts tap
   synchronisation at the focused line, the song playing from a little
   before it: each tap replaces one start, and the lines the taps do not
   reach keep theirs. The one-line redo (R) plays the run-up of the focused
   line, and the next Space or Enter sets its start at the moment heard;
   Escape leaves it as it was. Every tap is one step of the history. */
const RETIME_RUN_UP = 2;   // seconds heard before the line

// The line whose row holds the focus (the rows box itself: the keyboard's
// place), or -1.
function focusedLine(e) {
  const t = e && e.target instanceof Element ? e.target : document.activeElement;
  if (t === $('rows')) return S.lines[S.stop.i] ? S.stop.i : -1;
  const row = t instanceof Element ? t.closest('#rows .row') : null;
  return row ? Number(row.dataset.i) : -1;
}

// Letter keys for the focused row: no modifier, no mode on, and the focus on
// the row's buttons or the rows box, not where the letter would be typed.
function rowLetterKeys(e) {
  if (e.ctrlKey || e.altKey || e.metaKey || e.repeat) return false;
  if (S.view !== 'song' || !song.media || anyDialog() || S.tapping || S.reviewing || lineRedo.line) return false;
  return !typesText(e.target) && focusedLine(e) >= 0;
}

function runUp(m, line) {
  m.currentTime = Math.max(0, line.start - RETIME_RUN_UP);
  m.play().catch(() => {});
}

/* ----- Sync from here ----- */
function syncFrom(i) {
  const m = song.media;
  const line = S.lines[i];
  if (!m || !line) return;
  endRedo();
  closeStep();
  startTap(i);
  if (S.tapping) runUp(m, line);
}

function syncFromKey(e) {
  syncFrom(focusedLine(e));
}

/* ----- One line again ----- */
// The line being timed again, and where its row's focus was.
const lineRedo = { line: null, key: '' };

function redoLine(i) {
  const m = song.media;
  const line = S.lines[i];
  if (!m || !line) return;
  endTap();
  endReview();
  closeStep();
  const f = document.activeElement;
  lineRedo.key = f instanceof HTMLElement && f.closest('#rows .row') ? controlKey(f) : '';
  lineRedo.line = line;
  moveMark('tap', i);
  // Space and Enter go to the key handler, not to a focused control.
  if (f && f.blur) f.blur();
  toast('מקשיבים: רווח או Enter ברגע שהשורה מתחילה, Esc כדי להשאיר אותה כמו שהיא');
  runUp(m, line);
}

function redoKey(e) {
  redoLine(focusedLine(e));
}

function redoKeys(e) {
  return !!lineRedo.line && S.lines.includes(lineRedo.line) && S.view === 'song' && !!song.media && !anyDialog() && !typesText(e.target);
}

// Space or Enter: the line starts at the moment heard. A press while the
// player stands plays the run-up again.
function redoTap(e) {
  if (e && e.repeat) return;
  const m = song.media;
  const line = lineRedo.line;
  const i = S.lines.indexOf(line);
  if (!m || i < 0) {
    endRedo();
    return;
  }
  if (m.paused) {
    runUp(m, line);
    return;
  }
  setStart(i, round1(tapTime(m)));
  endRedo();
  toast('השורה מתחילה ב-' + mmss(line.start));
}

// Leaves the mode; the line keeps whatever it has, and the focus goes back
// to its row.
function endRedo() {
  const line = lineRedo.line;
  if (!line) return;
  lineRedo.line = null;
  moveMark('tap', S.tapping ? S.tapIdx : -1);
  const i = S.lines.indexOf(line);
  if (i >= 0) focusCell(i, lineRedo.key || S.stop.key);
}

function escapeRedo() {
  if (song.media) song.media.pause();
  endRedo();
  hideToast();
}
