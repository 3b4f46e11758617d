/* ===== Song view: fine nudges from the keyboard =====
   With the focus on a line's row, Alt+← and Alt+→ move that line's start by
   a tenth of a second; with Shift, that line and every line after it move
   together. Time runs from left to right, as on a time line, also on this
   right-to-left page: → is later. Each nudge is one step of the history. */
const NUDGE_STEP = 0.1;

// The row of the focused control, when a nudge may act on it.
function nudgeRow(e) {
  if (S.view !== 'song' || anyDialog() || !e.altKey || e.ctrlKey || e.metaKey) return -1;
  const t = e.target;
  const row = t instanceof Element ? t.closest('#rows .row') : null;
  return row ? Number(row.dataset.i) : -1;
}

function nudgeKeys(e, all) {
  return !!e.shiftKey === all && nudgeRow(e) >= 0;
}

// Moves line i (and, with `all`, every line after it) by `by` seconds. An
// earlier move stops where the earliest line moved reaches 0, so that the
// lines keep their distance from each other.
function nudge(e, by, all) {
  const i = nudgeRow(e);
  const line = S.lines[i];
  if (!line) return;
  closeStep();   // typing in the row is a step of its own
  if (!all) {
    setStart(i, Math.max(0, round1(line.start + by)));
    return;
  }
  const timed = timedLines(S.lines);
  let earliest = line.start;
  for (let k = i + 1; k < S.lines.length; k++) if (timed[k]) earliest = Math.min(earliest, S.lines[k].start);
  by = Math.max(by, -earliest);
  if (!by) return;
  for (let k = i; k < S.lines.length; k++) {
    const l = S.lines[k];
    moveStart(k, Math.max(0, round1(l.start + by)));
    l.end = Math.max(0, round1(l.end + by));
  }
  line.check = false;
  const above = S.lines[i - 1];
  if (above && above.end > line.start) above.end = line.start;
  for (const k of rowBox.drawn) {
    const start = k >= i && startField(k);
    if (start) start.value = mmss(S.lines[k].start);
  }
  changed(false);
}
