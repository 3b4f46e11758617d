/* ===== Song view: lines to check =====
   A line is doubtful when the transcription marked its time ("check"), or
   when, as the user edits, it starts after the media's end, starts before
   the line above it or after the line below it, lasts less than 0.3 s or
   more than 15 s, sings far more letters a second than the song's other
   lines (two lines heard as one), is no lyric but a thanks or a stage note,
   or follows a gap of over 6 s in which the song's waveform is loud all
   through (a line missed). The server marks the same (align/doubt.h).
   Doubtful rows carry a mark that says why, and the tool row counts them;
   the count starts the review (review.js). A start that passes the next
   line's is kept (the wrong time may be the other line's), and the tool row
   names the first such place ("שורה 3 אחרי שורה 4"); exports write those
   lines by their times. */
const DOUBT_SHORT = 0.3;
const DOUBT_LONG = 15;
const DOUBT_DENSER = 2;        // times the song's median letters a second
const DOUBT_DENSE_LETTERS = 8;
const DOUBT_DENSE_LINES = 4;   // lines to compare, at the least
const DOUBT_GAP = 6;           // seconds between lines
const DOUBT_LOUD = 0.5;        // of the song's median loudness, in every second of a gap
const orderMark = { places: [] };   // outOfOrder of the lines as last drawn
const DOUBT_WHY = {
  check: 'הזמן לא ודאי בתמלול',
  late: 'מתחילה אחרי סוף השיר',
  early: 'מתחילה לפני השורה שמעליה',
  after: 'מתחילה אחרי השורה שמתחתיה',
  short: 'קצרה מ־0.3 שנייה',
  long: 'ארוכה מ־15 שניות',
  dense: 'צפופה בהרבה מהשורות האחרות',
  note: 'רק תודה או הערה, לא מילים',
  gap: s => 'לפניה ' + s.toFixed(1) + ' שניות של צליל בלי מילים',
};

// The words the server's rules hold too: a thanks, and stage notes.
const THANKS = new Set(['thank', 'thanks', 'תודה']);
const THANKS_TOO = new Set(['you', 'so', 'much', 'very', 'all', 'everyone', 'everybody', 'guys', 'goodnight',
  'good', 'night', 'and', 'for', 'listening', 'coming', 'רבה', 'לכם', 'לכולם', 'ערב', 'טוב', 'לילה', 'שלום',
  'מאוד', 'ולילה', 'וערב']);
const STAGE = new Set(['instrumental', 'music', 'applause', 'interlude', 'solo', 'intro', 'outro', 'chorus',
  'verse', 'bridge', 'laughter', 'cheering', 'מוזיקה', 'נגינה', 'מחיאות', 'כפיים', 'אינסטרומנטלי', 'סולו',
  'פתיחה', 'סיום', 'פזמון', 'מעבר', 'צחוק']);
const STAGE_ALONE = new Set(['instrumental', 'music', 'applause', 'interlude', 'מוזיקה', 'נגינה', 'מחיאות',
  'אינסטרומנטלי']);

// A line that is only a thanks, a note in square brackets, or one in round
// brackets or bare made of stage words only.
function isStageNote(text) {
  const t = String(text || '').replace(/^[ \t]+|[ \t]+$/g, '');
  if (t.length >= 2 && t[0] === '[' && t[t.length - 1] === ']') return true;
  const round = t.length >= 2 && t[0] === '(' && t[t.length - 1] === ')';
  const words = t.toLowerCase().split(/[^a-z\u05d0-\u05ea]+/).filter(Boolean);
  if (!words.length) return false;
  if (words.every(w => THANKS.has(w) || THANKS_TOO.has(w)) && words.some(w => THANKS.has(w))) return true;
  return words.every(w => STAGE.has(w)) && (round || words.some(w => STAGE_ALONE.has(w)));
}

function median(values) {
  if (!values.length) return 0;
  return [...values].sort((a, b) => a - b)[values.length >> 1];
}

// Which lines sing more than twice the median letters a second, with at
// least 8 letters of their own, when 4 lines or more have a rate.
function denseLines(lines, tidy) {
  const letters = lines.map(l => lineWords(l.text).reduce((n, w) => n + singingLetters(w), 0));
  const rate = lines.map((l, i) => {
    const d = tidy[i].end - tidy[i].start;
    return letters[i] && d > 0 ? letters[i] / d : 0;
  });
  const rates = rate.filter(r => r > 0);
  if (rates.length < DOUBT_DENSE_LINES) return lines.map(() => false);
  const middle = median(rates);
  return lines.map((l, i) => letters[i] >= DOUBT_DENSE_LETTERS && rate[i] > DOUBT_DENSER * middle + EPS);
}

let doubtLoud = null;   // loudness(), kept for the peaks it was worked out from

// The song's loudness each second, from the waveform's peaks (waveform.js):
// the mean height of its buckets. Null until the peaks are there.
function loudness() {
  if (!wave.peaks) return null;
  if (doubtLoud && doubtLoud.peaks === wave.peaks) return doubtLoud;
  const p = wave.peaks;
  const count = p.length >> 1;
  const per = Math.max(1, Math.round(1 / wave.bucket));
  const each = [];
  for (let b = 0; b < count; b += per) {
    const n = Math.min(per, count - b);
    let sum = 0;
    for (let k = b; k < b + n; k++) sum += p[2 * k + 1] - p[2 * k];
    each.push(sum / n);
  }
  doubtLoud = { peaks: p, each, middle: median(each), length: count * wave.bucket };
  return doubtLoud;
}

// The gap before line i when it is over 6 s and loud all through, else 0.
// A stanza may well begin after a loud break.
function loudGap(lines, tidy, i, loud) {
  if (!loud || i === 0 || lines[i].stanza || !(loud.middle > 0) || lines[i].start > loud.length) return 0;
  const from = tidy[i - 1].end;
  const to = Math.min(lines[i].start, loud.length);
  if (to - from <= DOUBT_GAP + EPS) return 0;
  for (let s = Math.ceil(from); s < loud.each.length && s + 1 <= to; s++) {
    if (loud.each[s] < DOUBT_LOUD * loud.middle) return 0;
  }
  return lines[i].start - from;
}

// Which lines have no time yet, as the exports count them: every line while
// all of them start at 0 (a song of one line at 0 is timed), else a line at
// 0 below a line that starts later (taps ended half way).
function noTimeYet(lines) {
  const none = lines.map(() => false);
  if (lines.every(l => !(l.start > 0))) return lines.length > 1 ? none.map(() => true) : none;
  let later = false;
  lines.forEach((l, k) => {
    if (l.start > 0) later = true;
    else if (later) none[k] = true;
  });
  return none;
}

// Where the list's order disagrees with the times: [i, j] when line i
// starts after line j, the next line below it that has a time.
function outOfOrder(lines) {
  const untimed = noTimeYet(lines);
  const places = [];
  let above = -1;
  lines.forEach((l, k) => {
    if (untimed[k]) return;
    if (above >= 0 && lines[above].start > l.start + EPS) places.push([above, k]);
    above = k;
  });
  return places;
}

// Why each line is doubtful ('' when it is not). Lengths are measured with
// the ends shown (ends.js), as a save tidies them, so an end a tap left open
// for the next tap does not count as a line of no length.
function doubts(lines, length) {
  const ends = shownEnds(lines);
  const tidy = lines.map((l, i) => ({ start: l.start, end: ends[i] }));
  const dense = denseLines(lines, tidy);
  const loud = loudness();
  const passes = new Set(outOfOrder(lines).map(([i]) => i));
  // A line still without a time is not early: tapping gives it one.
  const untimed = noTimeYet(lines);
  return lines.map((l, i) => {
    const why = [];
    if (l.check) why.push(DOUBT_WHY.check);
    if (passes.has(i)) why.push(DOUBT_WHY.after);
    if (length > 0 && l.start > length + EPS) why.push(DOUBT_WHY.late);
    if (i > 0 && !untimed[i] && l.start < lines[i - 1].start - EPS) why.push(DOUBT_WHY.early);
    const d = tidy[i].end - tidy[i].start;
    if (d < DOUBT_SHORT - EPS) why.push(DOUBT_WHY.short);
    else if (d > DOUBT_LONG + EPS) why.push(DOUBT_WHY.long);
    if (dense[i]) why.push(DOUBT_WHY.dense);
    if (isStageNote(l.text)) why.push(DOUBT_WHY.note);
    // Every line with a time, as the server measures them: also one that
    // starts before a line higher up.
    const gap = untimed[i] ? 0 : loudGap(lines, tidy, i, loud);
    if (gap) why.push(DOUBT_WHY.gap(gap));
    return why.join(' · ');
  });
}

function isDoubtful(i) {
  return !!song.why[i];
}

// The first doubtful line after index `after`, or -1.
function nextDoubt(after) {
  for (let i = after + 1; i < song.why.length; i++) if (song.why[i]) return i;
  return -1;
}

// Measures every line again and marks the rows in the document whose
// reasons changed; rows drawn later are marked as they are drawn.
function drawDoubts() {
  const m = song.media;
  orderMark.places = outOfOrder(S.lines);
  const why = doubts(S.lines, m ? m.duration : NaN);
  const shown = song.why;
  song.why = why;
  for (const i of rowBox.drawn) {
    if ((shown[i] || '') !== why[i]) markRow(rowBox.rows[i], i, why[i]);
  }
  drawDoubtCount();
}

// A row decoration (rows.js).
function doubtMark(row, line, i) {
  markRow(row, i, song.why[i] || '');
}

// A doubtful row: a coloured edge and a symbol whose tooltip says why; the
// start field tells a screen reader the same.
function markRow(row, i, why) {
  if (!row) return;
  row.classList.toggle('doubt', !!why);
  let mark = row.querySelector('.dMark');
  const start = row.querySelector('[data-f=start]');
  if (!why) {
    if (mark) mark.remove();
    if (start) start.removeAttribute('aria-description');
    return;
  }
  if (!mark) {
    mark = el('span', 'dMark', '⚠️');
    mark.setAttribute('role', 'img');
    (start ? start.parentNode : row).append(mark);   // inside the start field's cell
  }
  const text = 'לבדיקה: ' + why;
  mark.title = text;
  mark.setAttribute('aria-label', text);
  if (start) start.setAttribute('aria-description', text);
}

// "3 שורות לבדיקה" in the tool row, shown while there is any.
function drawDoubtCount() {
  const n = song.why.filter(Boolean).length;
  const b = $('revBtn');
  b.hidden = n === 0 && !S.reviewing;
  b.textContent = '⚠️ ' + (n === 0 ? 'אין שורות לבדיקה' : n === 1 ? 'שורה אחת לבדיקה' : n + ' שורות לבדיקה');
  drawOrderMark();
}

// "שורה 3 אחרי שורה 4" in the tool row while a start passes the next one's.
function drawOrderMark() {
  const places = orderMark.places;
  const b = $('orderBtn');
  b.hidden = !places.length;
  if (!places.length) return;
  const [i, j] = places[0];
  const more = places.length - 1;
  b.textContent = '↕️ שורה ' + (i + 1) + ' אחרי שורה ' + (j + 1) + (more > 0 ? ' ועוד ' + more : '');
}

// The order mark: to the first line that starts after the line below it,
// its start field ready for a new time.
function goOutOfOrder() {
  const place = orderMark.places[0];
  if (place) focusCell(place[0], 'start');
}
