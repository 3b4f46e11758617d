
/* ===== Review of doubtful lines =====
   A mode of the song view that walks through the doubtful lines in order.
   Each is played from 2 s before its start, up to 4 s past it, and held
   large in the karaoke panel; the user taps its start, accepts it as it is, or moves it by a
   tenth of a second, and the review goes on to the next. Every change goes
   through the editor's lines and save timer like any other edit. */
const REVIEW_RUN_UP = 2;   // seconds heard before the line
const REVIEW_STEP = 0.1;   // how far Alt+← and Alt+→ move a start
const REVIEW_RUN_ON = 4;   // seconds heard past the line's start before the player stops
const REVIEW_REPORT_GAP = 1; // seconds between two reports of a player playing on, at most

// Lines no longer in doubt since the review began; where the player stops
// if nothing is pressed (0 once it has, or after a jump), and the players
// that already report to holdReview.
const review = { fixed: 0, stopAt: 0, lastT: 0, watched: new WeakSet() };

// The count button: ends the review, or starts it at the first doubtful line.
function toggleReview() {
  if (S.reviewing) endReview();
  else startReview();
}

function startReview() {
  const first = nextDoubt(-1);
  if (first < 0) {
    toast('אין שורות לבדיקה');
    return;
  }
  endTap();   // one mode at a time
  S.reviewing = true;
  review.fixed = 0;
  $('revBtn').classList.add('on');
  $('revBar').hidden = false;
  $('kara').classList.add('review');
  // Space and Enter go to the key handler, not to a focused control.
  if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
  goReview(first);
}

// Ends the mode; what was changed stays and is saved by the usual timer.
function endReview() {
  if (!S.reviewing) return;
  S.reviewing = false;
  $('revBtn').classList.remove('on');
  $('revBar').hidden = true;
  $('kara').classList.remove('review');
  drawReview();
  drawDoubtCount();
  redrawKaraoke();
  tick();
}

function goReview(i) {
  S.revIdx = i;
  drawReview();
  scrollRow(i, 'center');
  redrawKaraoke();
  tick();
  replayLine();
}

// The bar's text and the row being reviewed; only that row's mark changes.
function drawReview() {
  moveMark('rev', S.reviewing ? S.revIdx : -1);
  if (!S.reviewing) {
    $('revTxt').textContent = '';
    return;
  }
  const why = song.why[S.revIdx];
  $('revTxt').replaceChildren('שורה ', el('bdi', null, (S.revIdx + 1) + '/' + S.lines.length),
    why ? ' · ' + why : ' · נבדקה');
}

// Plays the line from its run-up (or from the beginning of the song).
function replayLine() {
  const m = song.media;
  const line = S.lines[S.revIdx];
  if (!S.reviewing || !m || !line) return;
  m.currentTime = Math.max(0, line.start - REVIEW_RUN_UP);
  review.stopAt = line.start + REVIEW_RUN_ON;
  review.lastT = m.currentTime;
  if (!review.watched.has(m)) {
    review.watched.add(m);
    m.addEventListener('timeupdate', holdReview);
  }
  m.play().catch(() => {});
}

// The player stops a few seconds past the line the review waits for, instead
// of running on through the song; Space plays the run-up again. Only playing
// through that moment stops it: a jump past it drops the stop.
function holdReview() {
  const m = song.media;
  if (!S.reviewing || !m || !review.stopAt) return;
  const t = m.currentTime;
  const last = review.lastT;
  review.lastT = t;
  if (t < review.stopAt) return;
  const through = last < review.stopAt && t - last < REVIEW_REPORT_GAP;
  review.stopAt = 0;
  if (through && !m.paused) m.pause();
}

// Space: the line starts at this moment of the player. A press while the
// player stands starts the run-up instead, as the first tap starts the song.
function reviewTap() {
  const m = song.media;
  if (!S.reviewing || !m || !S.lines[S.revIdx]) return;
  if (m.paused) {
    replayLine();
    return;
  }
  setStart(S.revIdx, round1(tapTime(m)));
  nextReview();
}

// Enter: the line's time is right as it is.
function reviewAccept() {
  const line = S.lines[S.revIdx];
  if (!S.reviewing || !line) return;
  if (line.check) {
    line.check = false;
    changed(false);
  }
  nextReview();
}

// Alt+← and Alt+→: the start moves by a tenth and the line is heard again.
function reviewNudge(by) {
  const line = S.lines[S.revIdx];
  if (!S.reviewing || !line) return;
  setStart(S.revIdx, Math.max(0, round1(line.start + by)));
  drawReview();
  replayLine();
}

// After a decision: on to the next doubtful line, or, after the last, the
// player stops and the user hears how many lines were settled.
function nextReview() {
  if (!isDoubtful(S.revIdx)) review.fixed++;
  const next = nextDoubt(S.revIdx);
  if (next >= 0) {
    goReview(next);
    return;
  }
  const n = review.fixed;
  endReview();
  if (song.media) song.media.pause();
  toast(n === 0 ? 'הבדיקה הסתיימה. לא תוקנו שורות.'
    : n === 1 ? 'הבדיקה הסתיימה ✓ שורה אחת תוקנה.'
    : 'הבדיקה הסתיימה ✓ ' + n + ' שורות תוקנו.');
}

// Lines added or removed under the review: it stays on its line, or, when
// that line is gone, on the one now in its place.
function reviewLine() {
  return S.reviewing ? S.lines[S.revIdx] || null : null;
}

function followReview(line) {
  if (!S.reviewing) return;
  if (!S.lines.length) {
    endReview();
    return;
  }
  const k = S.lines.indexOf(line);
  S.revIdx = k >= 0 ? k : Math.min(S.revIdx, S.lines.length - 1);
}

// Whether a key press is for the review: it is on, and the song view takes keys.
function reviewKeys(e) {
  return S.reviewing && songKeys(e);
}
