
/* ===== Export panel =====
   Writes the song on screen into the export folder, prints it, opens the
   folder. The server makes the files; the page picks the kind and whether
   the translation goes in. */
const EXPORT_WAIT_MS = 350;   // lets the save sent just before go first

const wait = ms => new Promise(r => setTimeout(r, ms));

// The translation box and the translation-only subtitles show only when a
// line has a translation; the folder button names the export folder.
function drawExport() {
  const has = hasTrans();
  $('eTransWrap').hidden = !has;
  $('eSrtHe').hidden = !has;
  $('eVttHe').hidden = !has;
  $('eElrc').hidden = !S.lines.some(hasWordTimes);
  $('eRtl').checked = S.opts.rtl === true;
  $('eFolderName').textContent = folderLabel(S.folder);
  $('eFolder').title = S.folder || '';
}

function exportTrans() {
  return $('eTrans').checked && hasTrans();
}

function setExportTrans() {
  S.opts.eTrans = $('eTrans').checked;
  saveOpts();
}

// Subtitle and karaoke lines with Hebrew written so that players without
// full right-to-left support show them right; off unless chosen.
function setExportRtl() {
  S.opts.rtl = $('eRtl').checked;
  saveOpts();
}

// Saves pending edits, then waits at least a moment so that the save is in
// before the song is read back. Fails while the latest edits are refused, so
// that no file is written from the older lines the server still holds.
async function settle() {
  await Promise.all([flushSave(), wait(EXPORT_WAIT_MS)]);
  if (S.saveError) throw new Error('השינויים האחרונים לא נשמרו. תקנו ונסו שוב.');
}

// What the export toast adds about lines that have no time yet.
function untimedNote() {
  const n = untimedCount(S.lines);
  if (!n) return '';
  return ' · עדיין בלי זמן: ' + (n === 1 ? 'שורה אחת' : n + ' שורות');
}

async function exportSong(kind) {
  const p = S.cur;
  if (!p || !p.id) return;
  busy(kind === 'pdf' ? 'יוצרים PDF…' : 'שומרים…');
  let r;
  try {
    await settle();
    r = await call('/api/export', { id: p.id, kind, trans: exportTrans(), rtl: S.opts.rtl === true });
  } catch (e) {
    fail(e);
    return;
  }
  busy('');
  toast('נשמר: ' + r.name + untimedNote(), false, [
    { label: 'פתיחה', gold: true, run: () => call('/api/open', { path: r.path }).catch(fail) },
    { label: 'פתיחת התיקייה', run: openFolder },
  ]);
}

async function printSong() {
  const p = S.cur;
  if (!p || !p.id) return;
  const btn = $('ePrint');
  btn.disabled = true;
  try {
    await settle();
    const r = await call('/api/print', { id: p.id, trans: exportTrans() });
    window.open(r.url, '_blank', 'width=900,height=900');
  } catch (e) {
    fail(e);
  } finally {
    btn.disabled = false;
  }
}

function openFolder() {
  call('/api/open', {}).catch(fail);
}
