
/* ===== Song view: splitting and joining lines =====
   Ctrl+Enter in a line's text splits it at the caret: the rest of the text
   becomes a new line below, starting at the moment heard while the song
   plays, else half way through the line. Ctrl+Backspace at the start of a
   line's text joins it to the line above, so that the one undoes the other.
   Word times stay with their words: a new line whose words are timed starts
   at its first word's time. Each is one step of the history. */

// The text field of a row that holds the focus, with its line's index.
function textTarget(e) {
  const t = e.target;
  if (!(t instanceof HTMLInputElement) || t.dataset.f !== 'text') return null;
  const i = rowIndex(t);
  return S.lines[i] ? { field: t, i } : null;
}

function splitKeys(e) {
  return e.ctrlKey && !e.altKey && !e.metaKey && !e.shiftKey && !e.isComposing && S.view === 'song' &&
    !anyDialog() && !!textTarget(e);
}

// Ctrl+Backspace joins only from the very start of the text, nothing
// selected; anywhere else it deletes a word as always.
function joinKeys(e) {
  if (!splitKeys(e)) return false;
  const { field, i } = textTarget(e);
  return i > 0 && field.selectionStart === 0 && field.selectionEnd === 0;
}

// The line's words before and after character `at` of its text, with their
// times when it has them. A word the caret cuts is in both halves, both
// parts at its time.
function splitWords(line, at) {
  const head = line.text.slice(0, at).trim();
  const tail = line.text.slice(at).trim();
  const headN = lineWords(head).length;
  const tailN = lineWords(tail).length;
  const n = lineWords(line.text).length;
  if (!hasWordTimes(line) || line.words.length !== n) return { head, tail };
  const cut = headN + tailN - n;   // 1 when a word is cut in two
  return { head, tail, headWords: line.words.slice(0, headN), tailWords: line.words.slice(headN - cut) };
}

// Where the new line of a split starts: its first word's time, else the
// moment heard, else half way between the line's start and its end (or the
// next line's start).
function splitStart(line, i, tailWords) {
  if (tailWords && tailWords.length) return tailWords[0];
  const m = song.media;
  if (m && !m.paused) return round1(tapTime(m));
  const next = S.lines[i + 1];
  const end = line.end > line.start ? line.end : next && next.start > line.start ? next.start : line.start + 4;
  return round1((line.start + end) / 2);
}

function splitLine(e) {
  const { field, i } = textTarget(e);
  const line = S.lines[i];
  const { head, tail, headWords, tailWords } = splitWords(line, field.selectionStart);
  if (!tail) {
    toast('אין מה לפצל: הסמן בסוף השורה');
    return;
  }
  closeStep();   // the typing before is a step of its own
  const start = Math.max(line.start, splitStart(line, i, tailWords));
  const rest = { start, end: line.end > start ? line.end : 0, text: tail, trans: '' };
  if (line.endSet && rest.end) rest.endSet = true;
  if (tailWords) rest.words = tailWords.map(w => Math.max(w, start));
  restructure(() => {
    line.text = head;
    if (headWords) {
      if (headWords.length) line.words = headWords;
      else delete line.words;
    }
    line.end = start;
    setEndGiven(line, false);
    S.lines.splice(i + 1, 0, rest);
  });
  focusCell(i + 1, 'text');
  const f = rowBox.rows[i + 1] && rowBox.rows[i + 1].querySelector('[data-f=text]');
  if (f) f.setSelectionRange(0, 0);
}

// Line i joins the line above: one text, one translation, the word times
// of both (a part without them gets its own start for each of its words),
// the start of the first and the end of the second.
function joinLine(e) {
  const { i } = textTarget(e);
  const a = S.lines[i - 1];
  const b = S.lines[i];
  closeStep();
  const at = a.text.trimEnd().length;
  const timedWords = hasWordTimes(a) || hasWordTimes(b);
  const wordsOf = l => (hasWordTimes(l) && l.words.length === lineWords(l.text).length ? l.words
    : lineWords(l.text).map(() => l.start));
  restructure(() => {
    if (timedWords) a.words = wordsOf(a).concat(wordsOf(b).map(w => Math.max(w, a.start)));
    a.text = [a.text.trimEnd(), b.text.trim()].filter(Boolean).join(' ');
    a.trans = [a.trans.trim(), b.trans.trim()].filter(Boolean).join(' ');
    a.end = b.end > a.start ? b.end : 0;
    setEndGiven(a, !!b.endSet && a.end > 0);
    a.check = a.check || b.check;
    S.lines.splice(i, 1);
  });
  focusCell(i - 1, 'text');
  const f = rowBox.rows[i - 1] && rowBox.rows[i - 1].querySelector('[data-f=text]');
  if (f) f.setSelectionRange(at, at);
}
