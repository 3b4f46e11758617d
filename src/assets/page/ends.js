
/* ===== Song view: where lines end =====
   A line ends where the next begins unless something says otherwise: the
   user, in the end column (shown on demand, so that the grid stays simple)
   or with E while tapping, or the end rule (editor.js's fixEnds), which ends
   a stanza's last line, when nobody ended it, after the time its letters
   take to sing rather than at the next stanza. */
const SING_RATE = 7;      // letters sung a second, for a line whose end nobody set
const SUNG_LEAST = 1;     // seconds such a line lasts at the least

// How long a line's text takes to sing, by its letters at SING_RATE; every
// word at least the estimate's shortest (words.js).
function sungLength(text) {
  const words = lineWords(text);
  const letters = words.reduce((n, w) => n + singingLetters(w), 0);
  return Math.max(SUNG_LEAST, letters / SING_RATE, words.length * WORD_MIN);
}

/* ----- The ends shown -----
   The lines keep the ends the user made: 0 where nobody gave one yet, a
   typed end as it was typed. What the page shows, plays and measures (the
   end column, the karaoke and the video subtitle, the doubt marks, the word
   estimate) is each line's end as the save rule (editor.js's fixEnds) tidies
   it, the end a save sends (savedForm). */
// Every line's end so, for `lines`; for S.lines worked out once and kept
// until they change (linesChanged) or are replaced, not every frame.
const shownEndsOf = { lines: null, ends: [] };

function shownEnds(lines = S.lines) {
  if (lines === shownEndsOf.lines) return shownEndsOf.ends;
  const tidy = lines.map(l => ({ start: l.start, end: l.end, stanza: l.stanza, text: l.text, endSet: l.endSet }));
  fixEnds(tidy);
  const ends = tidy.map(l => l.end);
  if (lines === S.lines) Object.assign(shownEndsOf, { lines, ends });
  return ends;
}

// Called where the lines change (editor.js's changed and restructure, and
// the typed times a save takes): their ends are worked out again when next read.
function linesChanged() {
  shownEndsOf.lines = null;
}

/* ----- The end column ----- */
function toggleEnds() {
  S.ends = !S.ends;
  drawEndsButton();
  drawRows();
}

function drawEndsButton() {
  const b = $('endsBtn');
  b.setAttribute('aria-pressed', String(!!S.ends));
  b.classList.toggle('on', !!S.ends);
}

// The end a field shows: line i's as shown (shownEnds).
function endText(i) {
  return mmss(shownEnds()[i]);
}

// A row decoration (rows.js): the end field follows the line, except while
// the user types in it.
function endField(row, line, i) {
  const f = row.querySelector('[data-f=end]');
  if (f && !f.dataset.typing) f.value = endText(i);
}

function drawEnds() {
  if (!S.ends) return;
  for (const i of rowBox.drawn) endField(rowBox.rows[i], S.lines[i], i);
}

// The end a field's text gives `line`: 0 for an empty field, which leaves
// the end to the rule; null when it is no time or not after the start.
function typedEnd(text, line) {
  const t = text.trim();
  const v = t === '' ? 0 : parseT(t);
  return v === null || (v && v <= line.start) ? null : v;
}

// The ends typed and left in their fields, taken at the save after the pause
// of typing and at the closing save, as typed starts are; the fields keep
// what was typed until committed. Gives whether any end was taken.
function takeTypedEnds() {
  let took = false;
  for (const [line, text] of song.typedEnds) {
    const v = typedEnd(text, line);
    if (!S.lines.includes(line) || v === null || (v === line.end && !v === !line.endSet)) continue;
    line.end = v;
    setEndGiven(line, !!v);
    took = true;
  }
  song.typedEnds.clear();
  return took;
}

// A typed end, taken when committed and kept by the end rule; an empty field
// leaves the end to the rule.
function commitEnd(field, i) {
  const line = S.lines[i];
  delete field.dataset.typing;
  song.typedEnds.delete(line);
  const text = field.value.trim();
  const v = text === '' ? 0 : parseT(text);
  if (v === null || (v && v <= line.start)) {
    field.value = endText(i);
    toast(v === null ? 'כתבו זמן כמו 1:23.4' : 'הסוף צריך לבוא אחרי ההתחלה (' + mmss(line.start) + ')', true);
    return;
  }
  // Unchanged, or taken already by a save (takeTypedEnds).
  if (v === line.end && !v === !line.endSet) {
    field.value = endText(i);
    return;
  }
  line.end = v;
  setEndGiven(line, !!v);
  changed(false);
  field.value = endText(i);
}

/* ----- While tapping ----- */
// E: the line being sung ends now. The next tap then starts the next line
// without moving this end.
function tapLineEnd() {
  const m = song.media;
  const i = S.tapWords && S.tapWord > 0 ? S.tapIdx : S.tapIdx - 1;
  const line = S.lines[i];
  if (!S.tapping || !m || m.paused || !line) return;
  const t = round1(tapTime(m));
  if (t <= line.start) return;
  line.end = t;
  setEndGiven(line, true);
  S.tapEnded = i;
  changed(false);
  toast('שורה ' + (i + 1) + ' נגמרת ב־' + mmss(t));
}

// A tap starts line i at t: the line above ends there, unless the user ended
// it already (E), or a stanza begins at i, where the end rule ends it.
function endAbove(i, t) {
  const above = S.lines[i - 1];
  if (!above) return;
  if (S.tapEnded === i - 1 && above.end > above.start && above.end <= t) return;
  above.end = S.lines[i].stanza ? 0 : t;
  setEndGiven(above, false);
}

// Marks an end as the user's or the file's own, which the end rule keeps
// (editor.js's fixEnds), or leaves it to the rule.
function setEndGiven(line, given) {
  if (given) line.endSet = true;
  else delete line.endSet;
}
