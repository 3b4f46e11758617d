
/* ===== Lyric files: import =====
   A lyric or subtitle file (LRC, SRT, WebVTT or plain text) is read by the
   server, which stores nothing, and its lines go where the user asked: in
   the new-song form a timed file becomes the song's lines and opens the song
   view, and a text file fills the lyrics box; in the song view the file's
   lines replace the song's after a confirmation. */
const LYRIC_EXTS = ['.lrc', '.srt', '.vtt', '.txt'];
const MAX_LYRIC_FILE = 2 * 1048576;

function lyricName(name) {
  const n = String(name || '').toLowerCase();
  return LYRIC_EXTS.some(ext => n.endsWith(ext));
}

function countLines(n) {
  return n === 1 ? 'שורה אחת' : n + ' שורות';
}

function pickLyrics() {
  $('impFile').click();
}

function lyricsPicked() {
  const input = $('impFile');
  const f = input.files && input.files[0];
  input.value = '';   // the same file may be chosen again
  importLyrics(f);
}

// A lyric file dropped on the new-song form or the song view is imported
// there. Yields whether it was taken; anything else, and a lyric file
// dropped elsewhere, goes on to the media upload and its checks.
function dropLyrics(file) {
  if (!file || !lyricName(file.name) || (S.view !== 'new' && S.view !== 'song')) return false;
  importLyrics(file);
  return true;
}

function importLyrics(file) {
  if (!file) return;
  if (S.view === 'new' && S.cur && S.cur.id) importToForm(S.cur, file);
  else if (S.view === 'song' && song.project) importToSong(song.project, file);
}

// Sends the file's bytes to "/api/import"; yields {title, format, lines}, or
// null after showing why the file was not read.
async function readLyricFile(file) {
  if (file.size > MAX_LYRIC_FILE) {
    toast('קובץ המילים גדול מדי (עד 2MB)', true);
    return null;
  }
  busy('קוראים את קובץ המילים…');
  let r;
  let text;
  try {
    r = await fetch('/api/import', {
      method: 'POST',
      headers: { 'X-Token': TOKEN, 'X-Name': encodeURIComponent(file.name) },
      body: file,
    });
    text = await r.text();
  } catch {
    fail(new Error('לא הצלחנו לקרוא את הקובץ'));
    return null;
  }
  busy('');
  let got = null;
  try {
    got = r.ok ? JSON.parse(text) : null;
  } catch { /* shown below */ }
  if (!got || !Array.isArray(got.lines)) {
    if (refusesToken(r.status, text)) linkLost();
    toast(!r.ok && text.trim() ? hebrewMessage(text) : 'לא הצלחנו לקרוא את הקובץ', true);
    return null;
  }
  return { title: String(got.title || ''), format: got.format, lines: got.lines };
}

/* ----- Into the new-song form ----- */
async function importToForm(p, file) {
  const got = await readLyricFile(file);
  if (!got || S.cur !== p || S.view !== 'new') return;
  // The file's own title stands in for the one taken from the media's name,
  // unless the user has typed another.
  if (got.title && $('nTitle').value.trim() === (p.title || '')) $('nTitle').value = got.title;
  if (got.format === 'txt') await fillLyrics(got.lines);
  else await timedIntoForm(p, got.lines);
}

// Lines without times fill the lyrics box, a blank line before each stanza,
// ready for the transcription or for timing by taps.
async function fillLyrics(lines) {
  const box = $('nLyrics');
  const text = lyricText(lines);
  if (text.length > box.maxLength) {
    toast('המילים בקובץ ארוכות מדי לתיבה (עד 20,000 תווים)', true);
    return;
  }
  if (box.value.trim() && box.value !== text) {
    const yes = await ask('החלפת המילים', 'המילים שבתיבה יוחלפו במילים מהקובץ.', 'להחליף');
    if (!yes) return;
  }
  box.value = text;
  $('lyr').open = true;
  box.focus();
  toast('המילים מהקובץ בתיבה: אפשר לתמלל, או לסנכרן אותן בעצמכם בהקשה');
}

// Timed lines become the song's lines at once, and the song view opens.
async function timedIntoForm(p, lines) {
  await replaceFormLines(p, lines, 'המילים הנוכחיות יוחלפו במילים מהקובץ.',
    () => toast('יובאו מהקובץ ' + countLines(lines.length) + ' ✓'));
}

/* ----- Into the song view ----- */
async function importToSong(p, file) {
  const got = await readLyricFile(file);
  if (!got || song.project !== p || S.view !== 'song') return;
  if (S.lines.length) {
    const yes = await ask('החלפת המילים',
      'המילים הנוכחיות, כולל התיקונים שעשיתם, יוחלפו במילים ובזמנים מהקובץ.', 'להחליף');
    if (!yes || song.project !== p || S.view !== 'song') return;
  }
  endTap();
  endReview();
  S.lines = workingLines(got.lines);
  S.curIdx = -2;
  drawRows();
  changed(false);
  flushSave();
  const title = $('sTitle').value.trim() || p.title;
  const offer = got.title && got.title !== title
    ? [{ label: 'שם השיר מהקובץ: ' + got.title, gold: true, run: () => takeTitle(p, got.title) }] : [];
  toast('יובאו מהקובץ ' + countLines(S.lines.length) + ' ✓', false, offer);
  // Lines without times are timed by taps, as pasted lyrics are.
  if (got.format === 'txt') startTap(0);
}

function takeTitle(p, title) {
  hideToast();
  if (song.project !== p || S.view !== 'song') return;
  $('sTitle').value = title;
  changed(false);
}

function wireImport() {
  $('impFile').accept = LYRIC_EXTS.join(',') + ',text/plain';
  $('impFile').addEventListener('change', lyricsPicked);
}
