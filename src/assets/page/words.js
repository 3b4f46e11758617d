
/* ===== Song view: word times =====
   A line may carry `words`: when each word of its text begins, the first at
   the line's start. The estimate spreads a line over its words by their
   letters, as the server's does; the karaoke panel and the video subtitle
   light such a line word by word; the save sends only times that fit their
   line. A line without word times plays and saves as before. */
const WORD_MIN = 0.15;    // the shortest time the estimate gives a word
// The letters of a word that take time to sing: Hebrew letters, Latin
// letters and digits; punctuation and vowel marks count none.
function singingLetters(word) {
  let n = 0;
  for (const ch of word) {
    const c = ch.codePointAt(0);
    const latin = (c >= 0x61 && c <= 0x7a) || (c >= 0x41 && c <= 0x5a) || (c >= 0x30 && c <= 0x39) ||
      (c >= 0xc0 && c <= 0x24f && c !== 0xd7 && c !== 0xf7) || (c >= 0x1e00 && c <= 0x1eff);
    const hebrew = (c >= 0x5d0 && c <= 0x5ea) || (c >= 0x5ef && c <= 0x5f2);
    if (latin || hebrew) n++;
  }
  return n;
}

// How long each word lasts: by its letters, at least the minimum; words that
// fall short take the minimum and leave the rest to the others.
function wordDurations(letters, duration) {
  const n = letters.length;
  const out = letters.map(() => duration / n);
  const total = letters.reduce((a, b) => a + b, 0);
  if (duration <= WORD_MIN * n || total === 0) return out;
  const atMin = letters.map(() => false);
  for (let again = true; again;) {
    again = false;
    let rest = duration;
    let weight = 0;
    for (let k = 0; k < n; k++) {
      if (atMin[k]) rest -= WORD_MIN;
      else weight += letters[k];
    }
    for (let k = 0; k < n; k++) {
      if (atMin[k]) {
        out[k] = WORD_MIN;
        continue;
      }
      out[k] = rest * letters[k] / weight;
      if (out[k] < WORD_MIN) {
        atMin[k] = true;
        again = true;
      }
    }
  }
  return out;
}

const round3 = v => Math.round(v * 1000) / 1000;

// Word times for a text sung from `start` to `end`; empty without words.
function estimateWords(text, start, end) {
  const words = lineWords(text);
  if (!words.length) return [];
  const times = words.map(() => start);
  const duration = end - start;
  if (!(duration > 0)) return times;
  const lasts = wordDurations(words.map(singingLetters), duration);
  let at = start;
  for (let k = 1; k < words.length; k++) {
    at += lasts[k - 1];
    times[k] = Math.min(Math.max(round3(at), times[k - 1]), end);
  }
  return times;
}

// Line i's words spread up to its end as shown and saved (ends.js), also for
// a line still without a usable end: tapped last, or pasted and not yet timed.
function estimateFor(lines, i) {
  return estimateWords(lines[i].text, lines[i].start, shownEnds(lines)[i]);
}

// The latest time a word of line i may begin: its end, or the next line's
// start when that is later.
function wordLimit(lines, i) {
  const l = lines[i];
  const nx = lines[i + 1];
  return Math.max(l.start, l.end, nx ? nx.start : -Infinity);
}

// Line i's word times as they may be stored: one per word, the first at the
// start, never going back, none past the limit; undefined when they no
// longer belong to the text. Times past the limit (a word tapped after a
// neighbour's old start, during a tap session) wait at it.
function fittedWords(lines, i) {
  const l = lines[i];
  if (!hasWordTimes(l) || l.words.length !== lineWords(l.text).length) return undefined;
  const limit = wordLimit(lines, i);
  let prev = l.start;
  return l.words.map((w, k) => {
    const t = k === 0 ? l.start : Math.min(Math.max(Number(w) || 0, prev), limit);
    prev = t;
    return t;
  });
}

// The line's start moves to t, its words with it (editor.js's moveStart).
function carryWords(line, t) {
  if (!hasWordTimes(line)) return;
  const by = t - line.start;
  line.words = line.words.map((w, k) => (k === 0 ? t : round3(w + by)));
}

// A text edit keeps the word times while the text keeps its number of words.
function keepWordsHonest(line, i) {
  if (!hasWordTimes(line) || line.words.length === lineWords(line.text).length) return;
  delete line.words;
  refreshRow(i);
  drawExport();
}

/* ----- The estimate, on a line or on all ----- */
function estimateLine(i) {
  const line = S.lines[i];
  if (!line) return;
  const times = estimateFor(S.lines, i);
  if (times.length) line.words = times;
  else delete line.words;
  refreshRow(i);
  drawExport();
  changed(false);
}

// Every timed line; word times already there (tapped, or from the model)
// are replaced only after a question.
async function estimateAll() {
  const lines = S.lines;
  const timed = timedLines(lines);
  const todo = lines.map((l, k) => k).filter(k => timed[k] && lineWords(lines[k].text).length);
  if (!todo.length) {
    toast('אין עדיין שורות עם זמן. קודם מסנכרנים את השורות.', true);
    return;
  }
  if (todo.some(k => hasWordTimes(lines[k]))) {
    const yes = await ask('זמן לכל מילה', 'זמני המילים שכבר יש בשורות יוחלפו בחלוקה לפי אורך המילים.', 'להחליף');
    if (!yes || lines !== S.lines) return;
  }
  for (const k of todo) lines[k].words = estimateFor(lines, k);
  for (const k of rowBox.drawn) refreshRow(k);
  drawExport();
  changed(false);
  toast('הזמן של כל שורה חולק בין המילים שלה לפי האורך שלהן ✓');
}

// A row decoration (rows.js): the row's word button shows whether the line
// has word times.
function wordsMark(row, line) {
  const b = row.querySelector('[data-a=words]');
  if (b) b.classList.toggle('has', hasWordTimes(line));
}

/* ----- Karaoke, word by word ----- */
// What each place (the karaoke's current line, the video subtitle) shows of
// a line with word times: its word spans, and how far they are lit.
const wordShow = {};

// Draws `line` word by word into `box` at time t, and yields true; yields
// false (leaving `box` to its caller) when the line has no word times. A
// word is lit from its time on, the word being sung fills until the next
// one begins, the last until `end`, the line's end as shown (ends.js).
// `tapped` (word taps) lights that many words and fills none.
// The spans are made when the line or its words change; a frame then only
// moves the lit count and the one filling word.
function showWords(id, box, line, end, t, sung, tapped) {
  let st = wordShow[id];
  const times = line && line.words;
  if (!line || (!hasWordTimes(line) && tapped === undefined)) {
    if (st && st.line) {
      wordShow[id] = null;
      box.classList.remove('words');
      box.replaceChildren();
      song.shown[id] = null;   // the caller writes the plain text again
    }
    return false;
  }
  if (!st || st.line !== line || st.text !== line.text || st.times !== times) {
    const words = lineWords(line.text);
    const spans = words.map(w => {
      const s = el('span', 'w', w);
      // Not a dir attribute: the box's own dir="auto" would pass over every
      // word that has one, and lay a Hebrew line out left to right.
      if (wordDir(w) === 'rtl') s.classList.add('rtl');
      return s;
    });
    const parts = [];
    spans.forEach((s, k) => parts.push(...(k ? [' ', s] : [s])));
    box.replaceChildren(...parts);
    box.classList.add('words');
    song.shown[id] = null;
    st = wordShow[id] = { line, text: line.text, times, spans, lit: 0, now: -1, fill: '' };
  }
  let lit = 0;
  let now = -1;
  let fill = '';
  if (tapped !== undefined) {
    lit = Math.min(tapped, st.spans.length);
  } else {
    const w = wordProgress(line, end, t, st.spans.length, sung);
    lit = w.lit;
    now = w.now;
    if (now >= 0) fill = Math.round(w.fill * 100) + '%';
  }
  const { spans } = st;
  if (lit !== st.lit || now !== st.now) {
    spans.forEach((s, k) => {
      s.classList.toggle('lit', k < lit && k !== now);
      s.classList.toggle('now', k === now);
    });
    st.lit = lit;
    st.now = now;
    st.fill = '';
  }
  if (now >= 0 && fill !== st.fill) {
    spans[now].style.setProperty('--fill', fill);
    st.fill = fill;
  }
  return true;
}

// The karaoke update's part: the current line, ending at `end`, and the
// video subtitle.
function showLineWords(line, end, t, sung) {
  const tapped = S.tapping && S.tapWords && line === S.lines[S.tapIdx] ? S.tapWord : undefined;
  const cur = showWords('kCur', $('kCur'), line, end, t, sung, tapped);
  const sub = !!song.sub && showWords('sub', song.subTxt, sung ? line : null, end, t, sung);
  return { cur, sub };
}
