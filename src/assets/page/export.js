
/* ===== Export panel =====
   Writes the song on screen into the export folder, prints it, opens the
   folder. The server makes the files; the page picks the kind and whether
   the translation goes in. */
const EXPORT_WAIT_MS = 350;   // lets the save sent just before go first

const wait = ms => new Promise(r => setTimeout(r, ms));

// One row of the export panel in the action table (actions.js): a row with
// an export kind gets its button's id, its run and when it shows.
function exportRow(a) {
  a.panel = 'exp';
  if (a.kind) {
    a.btn = a.btn || 'e' + a.kind.split('-').map(w => w[0].toUpperCase() + w.slice(1)).join('');
    a.run = () => exportSong(a.kind);
    a.shows = () => exportOffered(a.kind);
  }
  return a;
}

// Whether the song on screen has what the server says the kind needs.
function exportOffered(kind) {
  const needs = SERVER.exports[kind];
  if (needs === 'trans') return hasTrans();
  if (needs === 'words') return S.lines.some(hasWordTimes);
  return needs === '';
}

// The translation box shows only when a line has a translation, each button
// as its row's `shows` says; the folder button names the export folder.
function drawExport() {
  $('eTransWrap').hidden = !hasTrans();
  for (const a of ACTIONS) if (a.btn && a.shows) $(a.btn).hidden = !a.shows();
  $('eRtl').checked = exportRtl();
  $('eReplace').checked = S.opts.eReplace === true;
  $('ePlain').checked = exportPlain();
  $('eBreaks').checked = S.opts.eBreaks === true;
  $('eLeadWrap').hidden = !leadIn();
  $('eLead').checked = S.opts.eLead === true;
  $('eLeadWrap').title = 'הכתוביות וקובצי הקריוקי נכתבים עם כל הזמנים מוקדמים ב-' + leadIn().toFixed(1) +
    ' שניות, כמו בקריוקי כאן. דפי המילים לא משתנים.';
  $('eFolderName').textContent = folderLabel(S.folder);
  $('eFolder').title = S.folder || '';
}

function exportTrans() {
  return S.opts.eTrans !== false && hasTrans();
}

function setExportTrans() {
  S.opts.eTrans = $('eTrans').checked;
  saveOpts();
}

// Subtitle and karaoke lines with Hebrew written so that players without
// full right-to-left support show them right. On unless the user turned it
// off: the marks do no harm in players that already get it right.
function exportRtl() {
  return S.opts.rtl !== false;
}

function setExportRtl() {
  S.opts.rtl = $('eRtl').checked;
  saveOpts();
}

// Whether a new export writes over the earlier file of the same song and
// kind; the user chooses it in an export's message, or here.
function setExportReplace() {
  S.opts.eReplace = $('eReplace').checked;
  saveOpts();
}

// Hebrew without points and cantillation in every file, sheet and booklet
// (the song keeps them); off unless the user turned it on.
function exportPlain() {
  return S.opts.ePlain === true;
}

function setExportPlain() {
  S.opts.ePlain = $('ePlain').checked;
  saveOpts();
}

// Whether the timed files fill each instrumental break with a "♪" line.
function setExportBreaks() {
  S.opts.eBreaks = $('eBreaks').checked;
  saveOpts();
}

// The lead-in (leadin.js) written into the timed files too; the server
// applies it to those kinds only.
function exportLead() {
  return S.opts.eLead === true ? leadIn() : 0;
}

function setExportLead() {
  S.opts.eLead = $('eLead').checked;
  saveOpts();
}

// Saves pending edits, then waits at least a moment so that the save is in
// before the song is read back. Fails while the latest edits are refused, so
// that no file is written from the older lines the server still holds.
async function settle() {
  await Promise.all([flushSave(), wait(EXPORT_WAIT_MS)]);
  if (S.saveError) {
    // With the program gone there is nothing to fix: it is the program that is missing.
    throw new Error(link.gone ? NO_PROGRAM : 'השינויים האחרונים לא נשמרו. תקנו ונסו שוב.');
  }
}

const ORDER_NAMED = 3;   // out-of-order places the message names before "and more"

// What the export's message adds for a timed kind: the lines it left out
// for having no time, and where the lines were out of order (they were
// written by their times).
function exportNotes(r) {
  let note = '';
  const n = r.untimed || 0;
  if (n) note += ' · ' + (n === 1 ? 'שורה אחת בלי זמן לא נכתבה' : n + ' שורות בלי זמן לא נכתבו');
  const order = r.outOfOrder || [];
  if (order.length) {
    const named = order.slice(0, ORDER_NAMED).map(([a, b]) => 'שורה ' + a + ' אחרי שורה ' + b).join(', ');
    const more = order.length - ORDER_NAMED;
    note += ' · ' + named + (more > 0 ? ' ועוד ' + more : '') + ': נכתבו לפי הזמן';
  }
  return note;
}

function fileButtons(r) {
  return [
    { label: 'פתיחה', gold: true, run: () => call('/api/open', { path: r.path }).catch(fail) },
    { label: 'פתיחת התיקייה', run: openFolder },
  ];
}

async function exportSong(kind) {
  const p = S.cur;
  if (!p || !p.id) return;
  busy(kind === 'pdf' ? 'יוצרים PDF…' : 'שומרים…');
  let r;
  try {
    await settle();
    r = await call('/api/export', {
      id: p.id, kind, trans: exportTrans(), rtl: exportRtl(), replace: S.opts.eReplace === true,
      plain: exportPlain(),
      breaks: S.opts.eBreaks === true,
      lead: exportLead(),
    });
  } catch (e) {
    fail(e);
    return;
  }
  busy('');
  exportToast(p, kind, r);
}

// The message of a file written: open it or its folder, and when it was
// saved beside an earlier file of its kind, take that file's place.
function exportToast(p, kind, r) {
  const buttons = fileButtons(r);
  // A copy beside the earlier file of this kind: offered to take its place.
  if (r.earlier) {
    buttons[0].gold = false;
    buttons.unshift({ label: 'להחליף את ' + r.earlier, gold: true, run: () => replaceEarlier(p, kind) });
  }
  toast((r.replaced ? 'הוחלף: ' : 'נשמר: ') + r.name + exportNotes(r), false, buttons);
}

// The newest export of `kind` takes the earlier file's place, and from now
// on exports replace it at once (the panel's box turns that off again).
async function replaceEarlier(p, kind) {
  let r;
  try {
    r = await call('/api/export/replace', { id: p.id, kind });
  } catch (e) {
    fail(e);
    return;
  }
  S.opts.eReplace = true;
  saveOpts();
  $('eReplace').checked = true;
  toast('הוחלף: ' + r.name + ' · מעכשיו שמירה חוזרת מחליפה את הקובץ הקודם', false, fileButtons(r));
}

async function printSong() {
  const p = S.cur;
  if (!p || !p.id) return;
  const btn = $('ePrint');
  btn.disabled = true;
  try {
    await settle();
    const r = await call('/api/print', { id: p.id, trans: exportTrans(), plain: exportPlain() });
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
