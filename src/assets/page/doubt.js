
/* ===== Song view: lines to check =====
   A line is doubtful when the transcription marked its time ("check"), or
   when, as the user edits, it starts after the media's end, starts before
   the line above it, or lasts less than 0.3 s or more than 15 s. Doubtful
   rows carry a mark that says why, and the tool row counts them; the count
   starts the review (review.js). */
const DOUBT_SHORT = 0.3;
const DOUBT_LONG = 15;
const DOUBT_WHY = {
  check: 'הזמן לא ודאי בתמלול',
  late: 'מתחילה אחרי סוף השיר',
  early: 'מתחילה לפני השורה שמעליה',
  short: 'קצרה מ־0.3 שנייה',
  long: 'ארוכה מ־15 שניות',
};

// Why each line is doubtful ('' when it is not). Lengths are measured with
// the ends as the next save tidies them, so an end a tap left open for the
// next tap does not count as a line of no length.
function doubts(lines, length) {
  const tidy = lines.map(l => ({ start: l.start, end: l.end }));
  fixEnds(tidy);
  return lines.map((l, i) => {
    const why = [];
    if (l.check) why.push(DOUBT_WHY.check);
    if (length > 0 && l.start > length + EPS) why.push(DOUBT_WHY.late);
    if (i > 0 && l.start < lines[i - 1].start - EPS) why.push(DOUBT_WHY.early);
    const d = tidy[i].end - tidy[i].start;
    if (d < DOUBT_SHORT - EPS) why.push(DOUBT_WHY.short);
    else if (d > DOUBT_LONG + EPS) why.push(DOUBT_WHY.long);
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
  const why = doubts(S.lines, m ? m.duration : NaN);
  const shown = song.why;
  song.why = why;
  for (const i of song.drawn) {
    if ((shown[i] || '') !== why[i]) markRow(song.rows[i], i, why[i]);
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
}
