
/* ===== Shell: the link to the program =====
   The page can save only to the program that served it: its token is that
   program's. When the heartbeat or a request finds the program gone (no
   answer, or a refusal of the token, which means another program runs
   now), a bar says so and stays, and the edits not yet saved wait in the
   draft store (draft.js). The heartbeat then looks more often; once a
   program answers again with another token, the page reloads into it, opens
   the song it showed, and that song's draft is offered back. */
const LINK_RETRY_MS = 2000;
const REOPEN = 'lyrafon.reopen';   // session storage: the song to open after the reload
const NO_PROGRAM = 'התוכנה סגורה, ולכן לא נשמר כלום. פתחו אותה שוב.';

const link = { gone: false, retry: 0, sized: false };

// Any letter of the Hebrew block.
const HEBREW = /[\u0590-\u05ff]/;

// A message fit to show: an English text (of the transport, the browser or
// a server route) follows a Hebrew one as its detail.
function hebrewMessage(text) {
  text = String(text || '').trim();
  if (HEBREW.test(text)) return text;
  // Isolated, so that the detail's own punctuation stays on its side.
  return text ? 'משהו השתבש (\u2068' + text + '\u2069)' : 'משהו השתבש';
}

// Whether an answer refuses the page's token: the program that gave it out is gone.
function refusesToken(status, text) {
  return status === 403 && String(text).trim() === 'forbidden';
}

// The program did not answer, or refused the token: says so once, keeps the
// open song's unsaved edits, and waits for a program to answer.
function linkLost() {
  if (link.gone) return;
  link.gone = true;
  const bar = $('linkBar');
  bar.hidden = false;
  // Its height (0 once hidden again) is the room the page leaves it.
  if (!link.sized) {
    link.sized = true;
    new ResizeObserver(() => {
      document.documentElement.style.setProperty('--linkH', bar.offsetHeight + 'px');
    }).observe(bar);
  }
  keepUnsaved();
  clearInterval(link.retry);
  link.retry = setInterval(lookForProgram, LINK_RETRY_MS);
}

// The open song's edits not yet saved, into the draft store.
function keepUnsaved() {
  const p = song.project;
  if (!p || S.view !== 'song' || !S.dirty) return;
  storeDraft({ id: p.id, title: S.title.trim() || p.title, lines: savedForm(S.lines) });
}

// While the program is gone: an answer to the page's own token means it is
// back (the link had only dropped); a refusal means another program runs,
// and the page reloads into it.
async function lookForProgram() {
  let r;
  try {
    r = await fetch('/api/ping', { method: 'POST', headers: { 'X-Token': TOKEN }, body: '{}' });
  } catch {
    return;
  }
  const text = await r.text().catch(() => '');
  if (r.ok) {
    linkBack();
    return;
  }
  if (!refusesToken(r.status, text)) return;
  clearInterval(link.retry);
  keepUnsaved();
  try {
    if (song.project && S.view === 'song') sessionStorage.setItem(REOPEN, song.project.id);
  } catch { /* storage off: the page opens at home */ }
  S.dirty = false;   // kept as a draft: the closing save has nothing to send
  location.reload();
}

function linkBack() {
  link.gone = false;
  clearInterval(link.retry);
  link.retry = 0;
  $('linkBar').hidden = true;
  if (S.dirty) flushSave();
}

// The song the page showed before it reloaded into a new program, opened
// again (its draft is offered as it opens); once.
function reopenAfterReload() {
  let id = '';
  try {
    id = sessionStorage.getItem(REOPEN) || '';
    sessionStorage.removeItem(REOPEN);
  } catch { /* storage off */ }
  if (id && S.songs.some(s => s.id === id)) openSong(id);
}

function heartbeat() {
  if (!link.gone) call('/api/ping').catch(() => {});
}
