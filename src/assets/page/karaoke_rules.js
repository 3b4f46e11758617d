
/* ===== Karaoke rules =====
   What the karaoke panel and the karaoke video agree on: which lines have a
   time, which line is current at a moment, how far a line with word times
   is lit, and which way a word fills. Plain functions of the lines and the
   time, with no page state, so that the video's worker runs this very file
   (index.html inlines it there too). */
const LEAD = 0.05;        // a line counts as begun, and as still sung, this early / late
// White space as the server counts it between words.
const WORD_GAP = /[\t\n\v\f\r \x85\xA0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000]+/;

function lineWords(text) {
  return String(text || '').split(WORD_GAP).filter(w => w !== '');
}

function hasWordTimes(line) {
  return !!line && Array.isArray(line.words) && line.words.length > 0;
}

// Which lines have a time: a line counts when it starts no earlier than the
// latest start above it, and no line counts while every line of the song
// still starts at 0 (pasted lyrics before their first tap). A tap session
// ended half way leaves the lines it did not reach at 0, below the last
// tapped start: the karaoke passes them over, an export counts them, and the
// tap button resumes at the first of them.
function timedLines(lines) {
  const n = lines.length;
  const timed = new Uint8Array(n);
  if (n > 1 && lines.every(l => l.start === 0)) return timed;
  let top = -Infinity;
  for (let k = 0; k < n; k++) {
    const s = lines[k].start;
    timed[k] = s >= top ? 1 : 0;
    if (s > top) top = s;
  }
  return timed;
}

// The current line at t is the last line, in list order, that has a time
// and has begun. The table holds for each k the earliest start among timed
// lines from k on; it never decreases, so the current line is the last k
// whose entry is at most t + LEAD, found by bisection (`lineAt`) instead of
// a walk over every line. `startOf` gives a line's start (its own by default).
function lineOrderOf(lines, startOf) {
  const n = lines.length;
  const timed = timedLines(lines);
  const order = new Float64Array(n + 1);
  order[n] = Infinity;
  for (let k = n - 1; k >= 0; k--) {
    order[k] = Math.min(timed[k] ? (startOf ? startOf(lines[k]) : lines[k].start) : Infinity, order[k + 1]);
  }
  return order;
}

// The current line at t by the table of `lineOrderOf`; -1 before the first.
function lineAt(order, t) {
  const limit = t + LEAD;
  let lo = -1;
  let hi = order.length - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (order[mid] <= limit) lo = mid;
    else hi = mid;
  }
  return lo;
}

// How far a line with word times is lit at t, of its first `count` words:
// `lit` words have begun, the last of them (`now`, -1 before the first)
// fills until the next begins (the line's end for the last word), `fill`
// of the way (0 to 1). A line not being sung has nothing lit.
function wordProgress(line, end, t, count, sung) {
  const times = line.words;
  let lit = 0;
  let now = -1;
  let fill = 0;
  if (sung) {
    while (lit < times.length && lit < count && times[lit] <= t + LEAD) lit++;
    now = lit - 1;
    if (now >= 0) {
      const to = now + 1 < times.length ? times[now + 1] : end;
      const span = to - times[now];
      fill = span > 0 ? Math.min(1, Math.max(0, (t - times[now]) / span)) : 1;
    }
  }
  return { lit, now, fill };
}

// The direction a word fills in: Hebrew from the right, Latin (and anything
// else) from the left.
function wordDir(word) {
  for (const ch of word) {
    const c = ch.codePointAt(0);
    if (c >= 0x590 && c <= 0x5ff) return 'rtl';
    if ((c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a)) return 'ltr';
  }
  return '';
}

// A line's own direction: that of its first word with one, else the page's.
function lineDir(text) {
  for (const w of lineWords(text)) {
    const d = wordDir(w);
    if (d) return d;
  }
  return 'rtl';
}
