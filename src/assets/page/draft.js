
/* ===== Song view: the save when the window closes =====
   A request may outlive the page only while its body fits the browser's
   keep-alive limit, counted in bytes (Hebrew takes two a letter). A longer
   song is kept as well as a draft in the browser's storage, under its id and
   a print of the server's last save that the page knew of; when the song is
   next opened and the server still holds that save, the draft is offered
   back. */
const KEEPALIVE_BYTES = 65536;
const DRAFT = 'lyrafon.draft.';   // + song id + '.' + the print of its last save

// A short print of a song's title and lines as the server keeps them (text
// trimmed, a missing translation empty, a line's marks only when set, so that
// songs without marks print as they always did): equal songs give equal prints.
function songPrint(title, lines) {
  const line = l => {
    const p = [Number(l.start) || 0, Number(l.end) || 0, String(l.text || '').trim(), String(l.trans || '').trim()];
    if (l.check === true) p.push(true);
    if (l.stanza === true) p.push('stanza');
    if (voiceOf(l)) p.push('v' + voiceOf(l));
    return p;
  };
  const text = JSON.stringify([String(title || '').trim(), (lines || []).map(line)]);
  let h = 0x811c9dc5;   // FNV-1a, 32 bits
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193);
  return (h >>> 0).toString(16) + '-' + text.length.toString(16);
}

function draftKeys(id) {
  const keys = [];
  for (let i = 0; i < localStorage.length; i++) {
    const k = localStorage.key(i);
    if (k.startsWith(DRAFT + id + '.')) keys.push(k);
  }
  return keys;
}

function dropDrafts(id) {
  try {
    for (const k of draftKeys(id)) localStorage.removeItem(k);
  } catch { /* storage off: nothing kept */ }
}

// The closing save: sent with keep-alive when it fits, else kept as a draft
// and still sent, in case the page lives long enough for it to arrive.
// While the program is gone (link.js), the draft is all there is.
function saveLeaving(body) {
  const text = JSON.stringify(body);
  const fits = new Blob([text]).size <= KEEPALIVE_BYTES;
  if (!fits || link.gone) storeDraft(body);
  if (!link.gone) call('/api/project/save', text, { keepalive: fits }).catch(() => {});
}

// Keeps {id, title, lines} as the song's one draft, over the save the
// server last stored.
function storeDraft(body) {
  dropDrafts(body.id);
  try {
    const print = songPrint(song.stored.title, song.stored.lines);
    localStorage.setItem(DRAFT + body.id + '.' + print, JSON.stringify({ title: body.title, lines: body.lines }));
  } catch { /* storage full or off: nothing kept */ }
}

// Offers the draft of a song just opened from the server. Drafts made over
// another save than the one the server holds now are outdated and go. The
// song is printed only when it has a draft: printing a long song takes time.
function offerDraft(p) {
  let draft = null;
  try {
    const keys = draftKeys(p.id);
    if (!keys.length) return;
    const key = DRAFT + p.id + '.' + songPrint(p.title, p.lines);
    for (const k of keys) if (k !== key) localStorage.removeItem(k);
    draft = JSON.parse(localStorage.getItem(key));
  } catch { /* storage off, or a draft that does not read: nothing to offer */ }
  if (!draft || !Array.isArray(draft.lines)) return;
  toast('נמצאו שינויים שלא נשמרו כשהחלון נסגר. לשחזר אותם?', false, [
    { label: 'שחזור', gold: true, run: () => restoreDraft(p, draft) },
    { label: 'מחיקה', run: () => { dropDrafts(p.id); hideToast(); } },
  ]);
}

function restoreDraft(p, draft) {
  hideToast();
  if (song.project !== p || S.view !== 'song') return;   // another song is open now
  dropDrafts(p.id);
  setTitle(String(draft.title || p.title));
  S.lines = workingLines(draft.lines);
  redrawKaraoke();
  drawRows();
  changed(false);
}
