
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
  addEventListener('pagehide', closeProjector);
  document.addEventListener('fullscreenchange', drawKaraokeFull);
}

/* ----- The projection window -----
   The same karaoke in a window of its own, to drag onto a second screen (a
   projector) while the main window stays with the work. The window is the
   page's own (same origin, no script of its own): this page writes its
   panel into it as the panel changes, and handles its keys, so that it
   follows the main player whatever song plays. */
const projector = { win: null, box: null, watch: null };

function projectorOpen() {
  return !!projector.win && !projector.win.closed;
}

function openProjector() {
  if (projectorOpen()) {
    projector.win.focus();
    return;
  }
  const w = window.open('', 'projector', 'popup,width=960,height=540');
  if (!w) {
    toast('החלון לא נפתח: הדפדפן חסם אותו', true);
    return;
  }
  const d = w.document;
  d.documentElement.lang = 'he';
  d.documentElement.dir = 'rtl';
  const style = d.createElement('style');
  style.textContent = document.querySelector('head style').textContent;   // the page's design
  d.head.replaceChildren(style);
  d.title = 'חלון הקרנה';
  const box = d.createElement('div');
  box.className = 'kara projected';
  box.setAttribute('aria-live', 'off');
  d.body.className = 'projector';
  d.body.replaceChildren(box);
  box.addEventListener('dblclick', () => box.requestFullscreen().catch(() => {}));
  w.addEventListener('keydown', onProjectorKey);
  projector.win = w;
  projector.box = box;
  // The panel's text, its lit words and its progress bar, copied as they change.
  projector.watch = new MutationObserver(copyToProjector);
  projector.watch.observe($('kara'), { subtree: true, childList: true, characterData: true, attributes: true });
  copyToProjector();
}

function copyToProjector() {
  if (!projectorOpen()) {
    closeProjector();
    return;
  }
  const d = projector.win.document;
  const parts = ['kCur', 'kTr', 'kNext'].map(id => d.importNode($(id), true));
  const track = d.importNode($('kara').querySelector('.kTrack'), true);
  projector.box.replaceChildren(...parts, track);
}

// Space plays and pauses, Page Down and Page Up step through the lines
// while paused, F fills that window's screen.
function onProjectorKey(e) {
  if (e.ctrlKey || e.altKey || e.metaKey) return;
  if (e.key === ' ') {
    if (!e.repeat) playPause();
  } else if (e.key === 'PageDown' || e.key === 'PageUp') {
    stepLine(e.key === 'PageDown' ? 1 : -1);
  } else if (e.code === 'KeyF') {
    const d = projector.win.document;
    if (d.fullscreenElement) d.exitFullscreen().catch(() => {});
    else projector.box.requestFullscreen().catch(() => {});
  } else return;
  e.preventDefault();
}

function closeProjector() {
  if (projector.watch) projector.watch.disconnect();
  if (projectorOpen()) projector.win.close();
  projector.win = projector.box = projector.watch = null;
}
