
/* ===== Song view: the karaoke in full screen =====
   The karaoke panel fills the screen, for a room or a projector: the line
   sung now in large letters, its translation when the song has one, and the
   next line under it, on the page's dark background. A presenter's keys
   step between lines while the song is paused (Page Down and Page Up, what
   a clicker sends) and Space plays and pauses, whatever has the focus. The
   video keeps its own full screen, the player with its subtitle. */

function karaokeFull() {
  return !!$('kara') && document.fullscreenElement === $('kara');
}

function toggleKaraokeFull() {
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
    return;
  }
  const box = $('kara');
  if (box.requestFullscreen) box.requestFullscreen().catch(() => toast('אי אפשר לעבור למסך מלא בחלון הזה', true));
}

// Keys that act while the karaoke fills the screen, also on its own button.
function fullKeys(e) {
  if (!karaokeFull() || S.view !== 'song' || !song.media || anyDialog()) return false;
  const t = e.target;
  return !(t instanceof HTMLInputElement || t instanceof HTMLTextAreaElement || t instanceof HTMLSelectElement);
}

// F: as the song view's other letter keys, never with a modifier.
function karaokeKey(e) {
  return !e.ctrlKey && !e.altKey && !e.metaKey && (fullKeys(e) || songKeys(e));
}

// The timed line `by` lines after (or before) the current one, heard from
// its start: the player moves only while paused, so that a stray press of
// the presenter does not cut a line being sung.
function stepLine(by) {
  const m = song.media;
  if (!m || !m.paused || !S.lines.length) return;
  const timed = timedLines(S.lines);
  const i = currentLine(m.currentTime);
  let k = i;
  do k += by; while (k >= 0 && k < S.lines.length && !timed[k]);
  if (k < 0 || k >= S.lines.length) return;
  m.currentTime = S.lines[k].start;
  tick();
}

function drawKaraokeFull() {
  const on = karaokeFull();
  $('kara').classList.toggle('full', on);
  $('kFull').setAttribute('aria-pressed', String(on));
}

function wireKaraoke() {
  $('kFull').append(cornersIcon());   // the sign ⛶, drawn
  document.addEventListener('fullscreenchange', drawKaraokeFull);
}
