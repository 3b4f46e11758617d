
/* ===== New-song form ===== */
function showNew(project) {
  S.cur = project;
  view('new');
  const lines = project.lines || [];
  $('nTitleH').textContent = lines.length ? 'תמלול מחדש' : 'שיר חדש';
  $('nTitle').value = project.title || '';

  const m = mediaEl(project);
  $('nMedia').replaceChildren(m);
  // Sizes and times are isolated so that "3.4 MB" reads left to right.
  const bytes = () => el('bdi', null, size(project.size || 0));
  $('nHint').replaceChildren('גודל הקובץ: ', bytes());
  m.addEventListener('loadedmetadata', () => {
    if (S.cur !== project || !Number.isFinite(m.duration)) return;
    const length = el('bdi', null, mmss(m.duration).slice(0, -2));
    $('nHint').replaceChildren('אורך: ', length, ' · גודל: ', bytes());
  });

  const known = LANGS.map(l => l[0]);
  S.form.lang = [project.lang, S.opts.lang].find(l => known.includes(l)) || 'he';
  S.form.trans = project.lang ? !!project.translate : S.opts.trans !== false;
  $('nLyrics').value = '';
  $('lyr').open = false;
  $('nWords').checked = S.opts.words === true;
  $('originalWrap').hidden = !isVideo(project);
  $('nOriginal').checked = S.opts.original === true;
  drawForm();
  prepareSound(project);
  drawSound();
  // The work starts at the name: the focus waits there, and a narrow window
  // scrolls past the song list to the form.
  showViewTop($('vNew'));
  $('nTitle').focus({ preventScroll: true });
  $('nTitle').select();
}

function drawForm() {
  for (const b of $('nLang').children) {
    const on = b.dataset.lang === S.form.lang;
    b.classList.toggle('on', on);
    b.setAttribute('aria-checked', String(on));
    b.tabIndex = on ? 0 : -1;   // the group is one Tab stop; arrows move inside it
  }
  $('transWrap').hidden = S.form.lang === 'he';
  $('nTrans').checked = S.form.trans;
  drawLangHint();
}

/* ----- The language the name or the lyrics are written in ----- */
const SCRIPT_LEAST = 3;      // letters, for a text to tell its script
const SCRIPT_SHARE = 0.9;    // of its letters in one script, to be plainly in it

// 'hebrew' or 'latin' when a text's letters are plainly in that script, else ''.
function scriptOf(text) {
  let hebrew = 0;
  let latin = 0;
  for (const ch of String(text || '')) {
    const c = ch.codePointAt(0);
    if (c >= 0x5d0 && c <= 0x5ea) hebrew++;
    else if ((c >= 0x41 && c <= 0x5a) || (c >= 0x61 && c <= 0x7a) || (c >= 0xc0 && c <= 0x24f)) latin++;
  }
  const all = hebrew + latin;
  if (all < SCRIPT_LEAST) return '';
  if (hebrew >= all * SCRIPT_SHARE) return 'hebrew';
  if (latin >= all * SCRIPT_SHARE) return 'latin';
  return '';
}

// The language to offer when the lyrics (else the name) are plainly in a
// script the chosen language is not written in: Hebrew letters under
// English, Latin ones under Hebrew or Yiddish. Null when all agree.
function langHint() {
  const lyrics = scriptOf($('nLyrics').value);
  const script = lyrics || scriptOf($('nTitle').value);
  const lang = S.form.lang;
  const what = lyrics ? 'המילים' : 'השם';
  if (script === 'hebrew' && lang === 'en') return { lang: 'he', text: what + ' בעברית: לבחור עברית?' };
  if (script === 'latin' && (lang === 'he' || lang === 'yi')) return { lang: 'en', text: what + ' באנגלית: לבחור אנגלית?' };
  return null;
}

function drawLangHint() {
  const hint = langHint();
  const b = $('nLangHint');
  b.hidden = !hint;
  if (hint) b.textContent = hint.text;
}

function takeLangHint() {
  const hint = langHint();
  if (!hint) return;
  setLang(hint.lang);
  $('nLang').querySelector(`[data-lang="${hint.lang}"]`).focus();
}

function setLang(lang) {
  S.form.lang = lang;
  S.opts.lang = lang;
  saveOpts();
  drawForm();
}

// Arrow keys move the choice through the language group and wrap around:
// down, and left (the next one in a right-to-left row), go forward.
const LANG_STEPS = { ArrowDown: 1, ArrowLeft: 1, ArrowUp: -1, ArrowRight: -1 };

function onLangKey(e) {
  const codes = LANGS.map(l => l[0]);
  const at = codes.indexOf(S.form.lang);
  let to;
  if (e.key in LANG_STEPS) to = (at + LANG_STEPS[e.key] + codes.length) % codes.length;
  else if (e.key === 'Home') to = 0;
  else if (e.key === 'End') to = codes.length - 1;
  else return;
  e.preventDefault();
  setLang(codes[to]);
  $('nLang').children[to].focus();
}

function setWordsOpt() {
  S.opts.words = $('nWords').checked;
  saveOpts();
}

function setOriginalOpt() {
  S.opts.original = $('nOriginal').checked;
  saveOpts();
}

function setTrans() {
  S.form.trans = $('nTrans').checked;
  S.opts.trans = S.form.trans;
  saveOpts();
}

// Saves the title typed in the form when it changed. Fails with the
// server's message; the caller stops then.
async function renameIfNeeded() {
  const p = S.cur;
  const title = $('nTitle').value.trim();
  if (!title || title === p.title) return;
  await call('/api/project/save', { id: p.id, title });
  p.title = title;
  await refreshSongs();
}

async function closeNew() {
  const p = S.cur;
  if (!p) {
    view('home');
    return;
  }
  if (p.lines && p.lines.length) {
    showSong(p);
    return;
  }
  const yes = await ask('ביטול השיר', 'השיר יוסר מהרשימה של התוכנה (הקובץ המקורי במחשב לא נמחק).', 'הסרה');
  if (!yes) return;
  try {
    if (sound.id === p.id) stopSound();
    await call('/api/project/delete', { id: p.id });
    dropDrafts(p.id);
    S.cur = null;
    await refreshSongs();
    view('home');
  } catch (e) {
    fail(e);
  }
}

// Runs an async action with the form's start and import buttons disabled.
async function withFormLocked(action) {
  const btns = [$('nGo'), $('nManual'), $('nImport')];
  btns.forEach(b => { b.disabled = true; });
  try {
    await action();
  } catch (e) {
    fail(e);
  } finally {
    btns.forEach(b => { b.disabled = false; });
  }
}

async function nGo() {
  if (!S.hasKey) {
    openKey();
    S.afterKey = S.cur.id;
    toast('צריך קודם מפתח חינמי של Google. זה לוקח שתי דקות.', true);
    return;
  }
  const p = S.cur;
  if (p.lines && p.lines.length) {
    const yes = await ask('תמלול מחדש', 'המילים הנוכחיות, כולל התיקונים שעשיתם, יוחלפו בתמלול החדש. אפשר יהיה לבטל, או לשחזר את הגרסה הקודמת.', 'לתמלל מחדש');
    if (!yes) return;
  }
  await withFormLocked(async () => {
    await renameIfNeeded();
    const lang = S.form.lang;
    const body = {
      id: p.id,
      lang,
      translate: lang !== 'he' && S.form.trans,
      lyrics: $('nLyrics').value,
    };
    if ($('nWords').checked) body.words = true;
    if (isVideo(p) && $('nOriginal').checked) body.original = true;
    else if (!(await waitForSound(p))) return;
    const left = S.view !== 'new' && S.view !== 'work';   // while it waited for the sound
    let job;
    try {
      job = await call('/api/transcribe', body);
    } catch (e) {
      if (S.view === 'work') showNew(p);   // it waited there for the sound
      throw e;
    }
    S.job = job;
    startWork(left);
  });
}

// Pasted lyrics become untimed lines, timed by hand with taps; no key
// needed. A blank line between them begins a stanza.
async function nManual() {
  const lines = lyricLines($('nLyrics').value);
  if (!lines.length) {
    $('lyr').open = true;
    $('nLyrics').focus();
    toast('הדביקו קודם את מילות השיר, ואז תסנכרנו אותן בהקשה בזמן שהשיר מתנגן');
    return;
  }
  await replaceFormLines(S.cur, lines, 'המילים הנוכחיות יוחלפו במילים שהדבקתם.', () => startTap(0));
}

// Stores `lines` as the song's lines (asking first, with `question`, when it
// has some) and opens the song view; `then` runs once it is open.
async function replaceFormLines(p, lines, question, then, tags) {
  if (p.lines && p.lines.length) {
    const yes = await ask('החלפת המילים', question, 'להחליף');
    if (!yes) return;
  }
  await withFormLocked(async () => {
    await renameIfNeeded();
    await call('/api/project/save', tags ? { id: p.id, lines, tags } : { id: p.id, lines });
    p.lines = lines;
    await refreshSongs();
    showSong(p);
    then();
  });
}
