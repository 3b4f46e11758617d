
/* ===== Home: drop zone, drag and drop, upload ===== */
function mediaName(name) {
  const n = String(name || '').toLowerCase();
  return MEDIA_EXTS.some(ext => n.endsWith(ext));
}

function pickFile() {
  $('file').click();
}

function filePicked() {
  const input = $('file');
  const f = input.files && input.files[0];
  input.value = '';   // the same file may be chosen again
  upload(f);
}

function drawDrag() {
  document.body.classList.toggle('dragging', S.drag > 0);
}

function dragHasFiles(e) {
  const types = e.dataTransfer && e.dataTransfer.types;
  return !!types && Array.from(types).includes('Files');
}

function onDragEnter(e) {
  if (!dragHasFiles(e)) return;
  S.drag++;
  drawDrag();
}

function onDragLeave() {
  S.drag--;
  if (S.drag <= 0) S.drag = 0;
  drawDrag();
}

function onDragOver(e) {
  e.preventDefault();
}

function onDrop(e) {
  e.preventDefault();
  S.drag = 0;
  drawDrag();
  const files = e.dataTransfer && e.dataTransfer.files;
  upload(files && files[0]);
}

// Sends a media file as the raw body of /api/upload, showing the progress,
// and opens the new-song form for the project the server made of it.
function upload(file) {
  if (!file) return;
  if (!mediaName(file.name)) {
    toast('סוג הקובץ לא נתמך. אפשר: MP3, WAV, M4A, OGG, FLAC, AAC, OPUS, MP4', true);
    return;
  }
  if (file.size > MAX_UPLOAD) {
    toast('הקובץ גדול מדי (עד 600MB)', true);
    return;
  }
  flushSave();
  const label = 'טוענים את השיר… ';
  busy(label + '0%');
  const x = new XMLHttpRequest();
  x.open('POST', '/api/upload');
  x.setRequestHeader('X-Token', TOKEN);
  x.setRequestHeader('X-Name', encodeURIComponent(file.name));
  x.upload.onprogress = e => {
    if (e.lengthComputable && e.total > 0) busy(label + Math.round(e.loaded / e.total * 100) + '%');
  };
  x.onload = async () => {
    busy('');
    if (x.status !== 200) {
      toast(x.responseText.trim() || 'הטעינה נכשלה', true);
      return;
    }
    let project;
    try {
      project = JSON.parse(x.responseText);
    } catch (e) {
      fail(e);
      return;
    }
    S.cur = project;
    await refreshSongs();
    showNew(project);
  };
  x.onerror = x.onabort = x.ontimeout = () => {
    busy('');
    toast('הטעינה נכשלה', true);
  };
  x.send(file);
}

// The player of a project: video or audio by its type, with the browser's
// controls unless bare.
function mediaEl(project, bare) {
  const video = String(project.mime || '').startsWith('video');
  const m = el(video ? 'video' : 'audio');
  m.preload = 'metadata';
  m.controls = !bare;
  m.src = '/media?k=' + TOKEN + '&id=' + encodeURIComponent(project.id);
  return m;
}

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
  drawForm();
}

function drawForm() {
  for (const b of $('nLang').children) {
    const on = b.dataset.lang === S.form.lang;
    b.classList.toggle('on', on);
    b.setAttribute('aria-checked', String(on));
  }
  $('transWrap').hidden = S.form.lang === 'he';
  $('nTrans').checked = S.form.trans;
}

function setLang(lang) {
  S.form.lang = lang;
  S.opts.lang = lang;
  saveOpts();
  drawForm();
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
    await call('/api/project/delete', { id: p.id });
    S.cur = null;
    await refreshSongs();
    view('home');
  } catch (e) {
    fail(e);
  }
}

// Runs an async action with the form's two start buttons disabled.
async function withFormLocked(action) {
  const btns = [$('nGo'), $('nManual')];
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
    toast('צריך קודם מפתח חינמי של Google. זה לוקח שתי דקות.', true);
    return;
  }
  const p = S.cur;
  if (p.lines && p.lines.length) {
    const yes = await ask('תמלול מחדש', 'המילים הנוכחיות, כולל התיקונים שעשיתם, יוחלפו בתמלול החדש.', 'לתמלל מחדש');
    if (!yes) return;
  }
  await withFormLocked(async () => {
    await renameIfNeeded();
    const lang = S.form.lang;
    const job = await call('/api/transcribe', {
      id: p.id,
      lang,
      translate: lang !== 'he' && S.form.trans,
      lyrics: $('nLyrics').value,
    });
    S.job = job;
    startWork();
  });
}

// Pasted lyrics become untimed lines, timed by hand with taps; no key needed.
async function nManual() {
  const texts = $('nLyrics').value.split(/\r?\n/).map(t => t.trim()).filter(Boolean);
  if (!texts.length) {
    $('lyr').open = true;
    $('nLyrics').focus();
    toast('הדביקו קודם את מילות השיר, ואז תסנכרנו אותן בהקשה בזמן שהשיר מתנגן');
    return;
  }
  const p = S.cur;
  if (p.lines && p.lines.length) {
    const yes = await ask('החלפת המילים', 'המילים הנוכחיות יוחלפו במילים שהדבקתם.', 'להחליף');
    if (!yes) return;
  }
  await withFormLocked(async () => {
    await renameIfNeeded();
    const lines = texts.map(text => ({ start: 0, end: 0, text }));
    await call('/api/project/save', { id: p.id, lines });
    p.lines = lines;
    await refreshSongs();
    showSong(p);
    startTap(0);
  });
}

/* ===== Transcription progress ===== */
const work = { poll: 0, clock: 0, gen: 0 };

function startWork() {
  view('work');
  drawWork();
  refreshSongs();
  stopWork();
  work.poll = setInterval(poll, POLL_MS);
  work.clock = setInterval(drawClock, CLOCK_MS);
}

function stopWork() {
  clearInterval(work.poll);
  clearInterval(work.clock);
  work.poll = work.clock = 0;
  work.gen++;   // replies of polls already on the way are dropped
}

function drawWork() {
  const stage = S.job && S.job.stage;
  const at = Math.max(0, STAGES.indexOf(stage));
  const cur = at <= 1 ? 0 : at - 1;   // uploading and processing are step 1
  ['s1', 's2', 's3'].forEach((id, i) => {
    $(id).className = i < cur ? 'done' : i === cur ? 'cur' : '';
  });
  $('wTitle').textContent = stage === 'processing' ? 'Google מעבד את הקובץ…'
    : stage === 'transcribing' ? 'מתמללים…' : 'שולחים את השיר…';
  drawClock();
}

function drawClock() {
  if (!S.job) return;
  const secs = Math.max(0, Math.floor(Date.now() / 1000 - S.job.start));
  $('wClock').textContent = Math.floor(secs / 60) + ':' + String(secs % 60).padStart(2, '0');
}

async function poll() {
  const gen = work.gen;
  let state;
  try {
    state = await call('/api/state');
  } catch {
    return;
  }
  if (gen !== work.gen) return;
  S.job = state.job || null;
  const job = S.job;
  if (!job) {
    stopWork();
    return;
  }
  if (job.stage !== 'done' && job.stage !== 'error') {
    if (S.view === 'work') drawWork();
    else drawSongs();
    return;
  }
  stopWork();
  await refreshSongs();
  const here = S.view === 'work' && S.cur && S.cur.id === job.id;
  if (job.stage === 'error') {
    if (here) {
      try {
        showNew(await call('/api/project', { id: job.id }));
      } catch (e) {
        fail(e);
      }
    }
    const error = job.error || '';
    const buttons = error.includes('מפתח') ? [{ label: 'להגדרות המפתח', gold: true, run: openKey }] : [];
    toast('התמלול לא הצליח: ' + error, true, buttons);
  } else if (here) {
    try {
      const p = await call('/api/project', { id: job.id });
      showSong(p);
      toast('התמלול מוכן ✓ ' + (p.lines || []).length + ' שורות. כדאי לעבור ולתקן אם צריך.');
    } catch (e) {
      fail(e);
    }
  } else {
    toast('התמלול מוכן ✓', false, [{ label: 'פתיחה', gold: true, run: () => { hideToast(); openSong(job.id); } }]);
  }
}
