
/* ===== Song view: the previous version =====
   A new transcription keeps the lines it replaced beside the song (the
   server's "previous" lines). While the song's lines differ from them, a
   button brings them back, as one step that undo takes back again. */
const previous = { id: '', lines: null };

// Asks for the previous lines of a song just opened.
async function loadPrevious(p) {
  previous.id = p.id;
  previous.lines = null;
  drawPrevious();
  let got = null;
  try {
    got = await call('/api/project/previous', { id: p.id });
  } catch { /* none to offer */ }
  if (song.project !== p || !got || !Array.isArray(got.lines)) return;
  previous.lines = got.lines;
  drawPrevious();
}

function drawPrevious() {
  const p = song.project;
  const lines = previous.lines;
  const offered = !!p && previous.id === p.id && !!lines && lines.length > 0 &&
    linesPrint(lines) !== linesPrint(savedForm(S.lines));
  $('sPrevious').hidden = !offered;
}

function restorePrevious() {
  const p = song.project;
  if (!p || previous.id !== p.id || !previous.lines) return;
  if (S.tapping) endTap();
  endReview();
  closeStep();
  const steps = hist.undo.length;
  const lines = workingLines(previous.lines);
  restructure(() => S.lines.splice(0, S.lines.length, ...lines));
  if (hist.undo.length > steps) hist.undo[hist.undo.length - 1].label = 'previous';
  redrawKaraoke();
  drawPrevious();
  toast('הגרסה הקודמת חזרה. אפשר לבטל (Ctrl+Z)');
}
