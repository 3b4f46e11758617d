
/* ===== Lyric files: import =====
   A lyric or subtitle file (LRC, SRT, WebVTT or plain text) is read by the
   server, which stores nothing, and its lines go where the user asked: in
   the new-song form a timed file becomes the song's lines and opens the song
   view, and a text file fills the lyrics box; in the song view the file's
   lines replace the song's after a confirmation. */
const LYRIC_EXTS = ['.lrc', '.srt', '.vtt', '.txt'];
const MAX_LYRIC_FILE = SERVER.maxImport;

function lyricName(name) {
  const n = String(name || '').toLowerCase();
  return LYRIC_EXTS.some(ext => n.endsWith(ext));
}

function countLines(n) {
  return n === 1 ? 'שורה אחת' : n + ' שורות';
}

const FORMAT_NAMES = { lrc: 'LRC', srt: 'SRT', vtt: 'WebVTT', txt: 'טקסט' };
const ENCODING_NAMES = {
  'utf-8': 'UTF-8', 'utf-8 bom': 'UTF-8', 'utf-16le': 'UTF-16', 'utf-16be': 'UTF-16',
  'windows-1255': 'Windows-1255', 'windows-1252': 'Windows-1252',
};

// The cues whose times could not be read: "2 שורות לא נקראו: 14, 20".
function skippedText(lines) {
  const shown = lines.slice(0, 10).join(', ') + (lines.length > 10 ? '…' : '');
  return countLines(lines.length) + (lines.length === 1 ? ' לא נקראה: ' : ' לא נקראו: ') + shown;
}

// What the import left out, as sentences; '' when it left out nothing.
function leftOutText(got) {
  const out = [];
  if (got.skipped.length) out.push(skippedText(got.skipped) + '.');
  if (got.unplaced) {
    // An LRC's text is left out for having no time, a subtitle file's for lying outside every cue.
    const where = got.format === 'lrc' ? 'בלי זמן' : 'מחוץ לכתוביות';
    out.push(got.unplaced === 1 ? 'שורת טקסט אחת ' + where + ' לא יובאה.'
      : got.unplaced + ' שורות טקסט ' + where + ' לא יובאו.');
  }
  return out.join(' ');
}

// What a file holds, for the question before its lines replace others:
// "בקובץ (LRC, UTF-8): 24 שורות, 12 עם תרגום, 8 עם סימון קול, 3 בתים." and
// what was left out.
function fileSummary(got) {
  const parts = [countLines(got.lines.length)];
  if (got.translations) parts.push(got.translations + ' עם תרגום');
  if (got.words) parts.push(got.words + ' עם זמן לכל מילה');
  const voiced = got.lines.filter(l => voiceOf(l)).length;
  if (voiced) parts.push(voiced + ' עם סימון קול');
  if (got.stanzas) parts.push(got.stanzas + 1 + ' בתים');
  const kind = [FORMAT_NAMES[got.format], ENCODING_NAMES[got.encoding]].filter(Boolean).join(', ');
  return ['בקובץ (' + kind + '): ' + parts.join(', ') + '.', leftOutText(got)].filter(Boolean).join(' ');
}

// Which line of a bilingual file's pairs is sung, from the song's language:
// the Hebrew one in a Hebrew or Yiddish song, the other in an English one;
// '' when the language does not settle it.
function sungFor(lang) {
  if (lang === 'he' || lang === 'yi') return 'he';
  if (lang === 'en') return 'other';
  return '';
}

// Reads the file with its pairs' sung line settled: from the song's
// language, or else asked once when the file has pairs. Null when the
// question is closed: the import stops there.
async function readSettled(file, lang, stillHere) {
  const sung = sungFor(lang);
  const got = await readLyricFile(file, sung);
  if (!got || sung || !got.pairs || !stillHere()) return got;
  const hebrew = await ask('באיזו שפה שרים?',
    'בקובץ שורות בעברית ושורות בשפה אחרת באותם זמנים. השורות בשפה שלא שרים בה יהיו התרגום.',
    'שרים בעברית', { no: 'שרים בשפה השנייה', calm: true });
  if (hebrew === null || !stillHere()) return null;
  return hebrew ? readLyricFile(file, 'he') : got;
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

// Sends the file's bytes to "/api/import", `sung` ('he', 'other' or '')
// saying which line of a bilingual pair is sung; yields the reply (title,
// format, encoding, lines, the counts, skipped, unplaced, tags), or null
// after showing why the file was not read.
async function readLyricFile(file, sung) {
  if (file.size > MAX_LYRIC_FILE) {
    toast(`קובץ המילים גדול מדי (עד ${MAX_LYRIC_FILE / 1048576}MB)`, true);
    return null;
  }
  busy('קוראים את קובץ המילים…');
  let r;
  let text;
  try {
    const headers = { 'X-Token': TOKEN, 'X-Name': encodeURIComponent(file.name) };
    if (sung) headers['X-Sung'] = sung;
    r = await fetch('/api/import', { method: 'POST', headers, body: file });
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
  return {
    title: String(got.title || ''), format: got.format, encoding: String(got.encoding || ''), lines: got.lines,
    translations: got.translations | 0, words: got.words | 0, stanzas: got.stanzas | 0, pairs: got.pairs | 0,
    skipped: Array.isArray(got.skipped) ? got.skipped : [], unplaced: got.unplaced | 0,
    tags: got.tags && typeof got.tags === 'object' ? got.tags : {},
  };
}

// The file's own tags, to be saved with its lines; null when it has none, so
// that the song keeps those of an earlier file.
function fileTags(got) {
  return Object.keys(got.tags).length ? got.tags : null;
}

// The message after an import: the lines taken, and what was left out.
function importedText(got, n) {
  return ['יובאו מהקובץ ' + countLines(n) + ' ✓', leftOutText(got)].filter(Boolean).join(' ');
}

/* ----- Into the new-song form ----- */
async function importToForm(p, file) {
  const here = () => S.cur === p && S.view === 'new';
  const got = await readSettled(file, S.form.lang, here);
  if (!got || !here()) return;
  // The file's own title stands in for the one taken from the media's name,
  // unless the user has typed another.
  if (got.title && $('nTitle').value.trim() === (p.title || '')) $('nTitle').value = got.title;
  if (got.format === 'txt') await fillLyrics(got);
  else await timedIntoForm(p, got);
}

// Lines without times fill the lyrics box, a blank line before each stanza,
// ready for the transcription or for timing by taps.
async function fillLyrics(got) {
  const box = $('nLyrics');
  const text = lyricText(got.lines);
  if (text.length > box.maxLength) {
    toast('המילים בקובץ ארוכות מדי לתיבה (עד 20,000 תווים)', true);
    return;
  }
  if (box.value.trim() && box.value !== text) {
    const yes = await ask('החלפת המילים', fileSummary(got) + ' המילים שבתיבה יוחלפו במילים מהקובץ.', 'להחליף');
    if (!yes) return;
  }
  box.value = text;
  $('lyr').open = true;
  box.focus();
  toast('המילים מהקובץ בתיבה: אפשר לתמלל, או לסנכרן אותן בעצמכם בהקשה');
}

// Timed lines become the song's lines at once, and the song view opens.
async function timedIntoForm(p, got) {
  await replaceFormLines(p, got.lines, fileSummary(got) + ' המילים הנוכחיות יוחלפו במילים מהקובץ.',
    () => toast(importedText(got, got.lines.length)), fileTags(got));
}

/* ----- Into the song view ----- */
async function importToSong(p, file) {
  const here = () => song.project === p && S.view === 'song';
  const got = await readSettled(file, p.lang, here);
  if (!got || !here()) return;
  if (S.lines.length) {
    const yes = await ask('החלפת המילים',
      fileSummary(got) + ' המילים הנוכחיות, כולל התיקונים שעשיתם, יוחלפו במילים ובזמנים מהקובץ.', 'להחליף');
    if (!yes || !here()) return;
  }
  endTap();
  endReview();
  S.lines = workingLines(got.lines);
  redrawKaraoke();
  // The file's tags replace the song's, none when it has none: tags kept
  // from an earlier file would be written back with lines not theirs.
  song.tags = got.tags || {};
  drawRows();
  changed(false);
  flushSave();
  const title = S.title.trim() || p.title;
  const offer = got.title && got.title !== title
    ? [{ label: 'שם השיר מהקובץ: ' + got.title, gold: true, run: () => takeTitle(p, got.title) }] : [];
  toast(importedText(got, S.lines.length), false, offer);
  // Lines without times are timed by taps, as pasted lyrics are.
  if (got.format === 'txt') startTap(0);
}

function takeTitle(p, title) {
  hideToast();
  if (song.project !== p || S.view !== 'song') return;
  setTitle(title);
  changed(false);
}

function wireImport() {
  $('impFile').accept = LYRIC_EXTS.join(',') + ',text/plain';
  $('impFile').addEventListener('change', lyricsPicked);
}
