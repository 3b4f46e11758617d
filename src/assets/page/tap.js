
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
  S.tapping = true;
  S.tapIdx = Math.max(0, Math.min(index || 0, n - 1));
  $('tapBtn').classList.add('on');
  $('tapBar').hidden = false;
  drawTap();
  // The player waits at the line above, so that the run-up is heard.
  const m = song.media;
  if (m) m.currentTime = S.tapIdx ? Math.max(0, S.lines[S.tapIdx - 1].start) : 0;
  // Space and Enter go to the key handler, not to a focused control.
  if (document.activeElement && document.activeElement.blur) document.activeElement.blur();
}

// The line's own text is isolated, so that a Latin line does not scramble
// the Hebrew sentence around it.
function drawTapText() {
  const line = S.lines[S.tapIdx];
  if (!line) {
    $('tapTxt').replaceChildren();
    return;
  }
  const text = el('bdi', null, line.text);
  text.dir = 'auto';
  $('tapTxt').replaceChildren('מנגנים את השיר ולוחצים "עכשיו" (או רווח) בדיוק כשמתחילים לשיר: ',
    el('bdi', null, (S.tapIdx + 1) + '/' + S.lines.length), ' · ', text);
}

// Marks the row being tapped and brings it to the middle of the rows box.
// Only the two rows concerned change; the others stay as they are.
function drawTap() {
  drawTapText();
  moveMark('tap', S.tapping ? S.tapIdx : -1);
  if (S.tapping) scrollRow(S.tapIdx, 'center');
  // The karaoke panel shows the line asked for, and the player's line again
  // once the mode ends.
  S.curIdx = -2;
  tick();
}

function tapNow() {
  const m = song.media;
  if (!S.tapping || !m) return;
  if (m.paused) {
    m.play().catch(() => {});
    return;
  }
  const t = round1(tapTime(m));
  const i = S.tapIdx;
  const line = S.lines[i];
  if (!line) {
    endTap();
    return;
  }
  line.start = t;
  line.check = false;
  line.end = 0;   // set by the next tap; a save in between tidies it
  if (i > 0) S.lines[i - 1].end = t;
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
  if (!S.tapping || S.tapIdx <= 0) return;
  S.tapIdx--;
  const m = song.media;
  if (m) m.currentTime = S.tapIdx ? Math.max(0, S.lines[S.tapIdx - 1].start) : 0;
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
