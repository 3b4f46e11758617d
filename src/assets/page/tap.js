
/* ===== Tap synchronisation =====
   The song plays and the user taps at the moment each line begins. It works
   on the song view's lines, player, rows and save timer; it writes only the
   lines' start and end. */
const TAP_LAST_LENGTH = 5;   // seconds given to the last line after its tap

// The tap button: ends the mode, or starts it. A session left half way
// resumes at the first line without a time; otherwise the mode starts from
// the karaoke's current line when that is past the first, else from the first.
function toggleTap() {
  if (S.tapping) {
    endTap();
    return;
  }
  const untimed = firstUntimed(S.lines);
  startTap(untimed >= 0 ? untimed : S.curIdx > 0 ? S.curIdx : 0);
}

function startTap(index) {
  const n = S.lines.length;
  if (!n) {
    toast('אין שורות לסנכרן', true);
    return;
  }
  endReview();   // one mode at a time
  endRedo();
  S.tapping = true;
  S.tapIdx = Math.max(0, Math.min(index || 0, n - 1));
  S.tapWord = 0;
  S.tapEnded = -1;
  $('tapBtn').classList.add('on');
  $('tapBar').hidden = false;
  drawTap();
  // The player waits at the line above, so that the run-up is heard; the
  // first press plays from there. A song already playing waits too: else
  // that press would time the line at once, at the moment of the line above.
  const m = song.media;
  if (m) {
    m.pause();
    m.currentTime = S.tapIdx ? Math.max(0, S.lines[S.tapIdx - 1].start) : 0;
  }
  // Space and Enter go to the key handler, not to a focused control.
  if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
}

// The line's own text is isolated, so that a Latin line does not scramble
// the Hebrew sentence around it.
function drawTapText() {
  drawTapWords();
  const line = S.lines[S.tapIdx];
  if (!line) {
    $('tapTxt').replaceChildren();
    return;
  }
  const text = el('bdi', null, line.text);
  text.dir = 'auto';
  const at = el('bdi', null, (S.tapIdx + 1) + '/' + S.lines.length);
  if (!S.tapWords) {
    $('tapTxt').replaceChildren('מנגנים את השיר ולוחצים "עכשיו" (או רווח) בדיוק כשמתחילים לשיר: ', at, ' · ', text);
    return;
  }
  const words = lineWords(line.text);
  const word = el('bdi', null, words[S.tapWord] || '');
  word.dir = 'auto';
  $('tapTxt').replaceChildren('לוחצים "עכשיו" (או רווח) בתחילת כל מילה: שורה ', at, ', מילה ',
    el('bdi', null, (S.tapWord + 1) + '/' + Math.max(1, words.length)), ' · ', word);
}

// Marks the row being tapped and brings it to the middle of the rows box.
// Only the two rows concerned change; the others stay as they are.
function drawTap() {
  drawTapText();
  moveMark('tap', S.tapping ? S.tapIdx : -1);
  if (S.tapping) scrollRow(S.tapIdx, 'center');
  // The karaoke panel shows the line asked for, and the player's line again
  // once the mode ends.
  redrawKaraoke();
  tick();
}

function tapNow() {
  const m = song.media;
  if (!S.tapping || !m) return;
  if (m.paused) {
    m.play().catch(() => {});
    return;
  }
  const at = tapTime(m);
  const i = S.tapIdx;
  const line = S.lines[i];
  if (!line) {
    endTap();
    return;
  }
  if (S.tapWords) {
    tapWord(at);
    return;
  }
  const t = round1(at);
  moveStart(i, t);
  line.check = false;
  line.end = 0;   // set by the next tap; shown and saved as the end rule gives it till then
  setEndGiven(line, false);
  endAbove(i, t);
  S.tapEnded = -1;
  const start = startField(i);
  if (start) start.value = mmss(t);
  if (i + 1 >= S.lines.length) {
    line.end = round1(t + TAP_LAST_LENGTH);
    changed(false);
    endTap();
    toast('הסנכרון הסתיים ✓ אפשר לנגן ולבדוק.');
    return;
  }
  S.tapIdx = i + 1;
  changed(false);
  drawTap();
}

function tapBack() {
  if (!S.tapping) return;
  if (S.tapWords) {
    tapWordBack();
    return;
  }
  if (S.tapIdx <= 0) return;
  S.tapIdx--;
  S.tapEnded = -1;
  const m = song.media;
  if (m) m.currentTime = S.tapIdx ? Math.max(0, S.lines[S.tapIdx - 1].start) : 0;
  drawTap();
}

/* ----- Word taps ----- */
const TAP_LAST_WORD = 2;   // seconds the last word of the song is given after its tap

const round2 = v => Math.round(v * 100) / 100;

// How many taps line i takes in word taps: one per word, one for a line
// without words.
function tapsOf(i) {
  return Math.max(1, lineWords(S.lines[i].text).length);
}

// Switches between a tap per line and a tap per word, from the start of the
// line being tapped.
function toggleTapWords() {
  S.tapWords = !S.tapWords;
  S.tapWord = 0;
  if (S.tapping) drawTap();
  else drawTapWords();
}

function drawTapWords() {
  $('tapWordsBtn').setAttribute('aria-pressed', String(S.tapWords));
  $('tapWordsBtn').classList.toggle('on', S.tapWords);
  const back = $('tapBack').querySelector('.lbl') || $('tapBack');
  back.textContent = S.tapWords ? '↶ חזרה מילה' : '↶ חזרה שורה';
}

// A tap in word taps: the next word of the line begins at t. The first
// word's time is the line's start (a tap per line's, moving any word times
// the line had); each later word moves the words after it along when they
// would come before it. After the last word the next line is up.
function tapWord(t) {
  const i = S.tapIdx;
  const line = S.lines[i];
  const n = lineWords(line.text).length;
  let k = S.tapWord;
  // The text was edited under the tap: its words begin again.
  if (k > 0 && (k >= n || !hasWordTimes(line) || line.words.length !== n)) k = 0;
  if (k === 0) {
    const t1 = round1(t);
    if (!hasWordTimes(line) || line.words.length !== n) line.words = n ? new Array(n).fill(line.start) : undefined;
    if (!line.words) delete line.words;
    moveStart(i, t1);
    line.check = false;
    line.end = 0;   // set by the next line's first tap; shown and saved by the end rule till then
    setEndGiven(line, false);
    endAbove(i, t1);
    S.tapEnded = -1;
    const start = startField(i);
    if (start) start.value = mmss(t1);
  } else {
    const w = Math.max(round2(t), line.words[k - 1]);
    line.words = line.words.map((x, j) => (j === k || (j > k && x < w) ? w : x));
  }
  refreshRow(i);
  if (k + 1 < tapsOf(i)) {
    S.tapWord = k + 1;
    changed(false);
    drawTap();
    return;
  }
  if (i + 1 >= S.lines.length) {
    const last = hasWordTimes(line) ? line.words[line.words.length - 1] : line.start;
    line.end = round1(last + (n > 1 ? TAP_LAST_WORD : TAP_LAST_LENGTH));
    changed(false);
    endTap();
    toast('הסנכרון הסתיים ✓ אפשר לנגן ולבדוק.');
    return;
  }
  S.tapIdx = i + 1;
  S.tapWord = 0;
  changed(false);
  drawTap();
}

// Back one word: the word before in this line, or the last word of the
// line above. The player goes back to the word before that, or to the
// start of the line above, so that the run-up is heard.
function tapWordBack() {
  if (S.tapWord > 0) S.tapWord--;
  else if (S.tapIdx > 0) {
    S.tapIdx--;
    S.tapWord = tapsOf(S.tapIdx) - 1;
  } else return;
  const m = song.media;
  const line = S.lines[S.tapIdx];
  if (m) {
    const above = S.lines[S.tapIdx - 1];
    m.currentTime = S.tapWord > 0 && hasWordTimes(line) ? line.words[S.tapWord - 1] : above ? Math.max(0, above.start) : 0;
  }
  drawTap();
}

// Ends the mode; what was tapped stays and is saved at once, so the last
// tapped line gets its end now and plays lit when heard again.
function endTap() {
  if (!S.tapping) return;
  S.tapping = false;
  flushSave();
  $('tapBtn').classList.remove('on');
  $('tapBar').hidden = true;
  drawTap();
}
