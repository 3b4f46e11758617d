
/* ===== Wiring ===== */
// Gives button b the label, caption, tooltip and accessible label of action
// a, and runs the action on a click.
function dressButton(b, a) {
  if (a.label != null) (b.querySelector('.lbl') || b).textContent = a.label;
  if (a.cap != null) b.querySelector('.cap').textContent = a.cap;
  if (a.tip) b.title = a.tip;
  if (a.aria) b.setAttribute('aria-label', a.aria);
  b.addEventListener('click', () => a.run());
}

// The export panel's buttons, made from its rows of the action table.
function exportButtons() {
  for (const a of ACTIONS) {
    if (a.panel !== 'exp') continue;
    const b = el('button', 'btn ebtn' + (a.gold ? ' btn--gold' : ''));
    b.type = 'button';
    b.id = a.btn;
    const cap = el('small', 'cap');
    if (a.capId) cap.id = a.capId;
    b.append(el('span', 'lbl'), cap);
    $('expBtns').append(b);
  }
}

function wireActions() {
  exportButtons();
  for (const a of ACTIONS) if (a.btn) dressButton($(a.btn), a);
}

// A new button for an action whose button the page makes as it goes.
function actionButton(name, cls) {
  const b = el('button', cls);
  b.type = 'button';
  dressButton(b, ACTIONS.find(a => a.name === name));
  return b;
}

function onKey(e) {
  if (S.busy) return;   // nothing acts behind the busy overlay
  for (const a of ACTIONS) {
    const hit = a.match ? a.match(e) : a.key === e.key || (a.code && a.code === e.code);
    if (hit && (!a.when || a.when(e))) {
      if (!a.keepDefault) e.preventDefault();
      a.run(e);
      return;
    }
  }
}

function wire() {
  wireActions();
  wireBook();
  addEventListener('keydown', trapTab, true);
  addEventListener('keydown', onKey);
  watchHeader();
  document.addEventListener('play', onPlay, true);   // play does not bubble

  $('drop').addEventListener('keydown', e => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    pickFile();
  });
  $('file').accept = MEDIA_EXTS.join(',') + ',audio/*,video/*';
  $('nTitle').maxLength = SERVER.maxTitle;
  $('sTitle').maxLength = SERVER.maxTitle;
  $('file').addEventListener('change', filePicked);
  addEventListener('dragenter', onDragEnter);
  addEventListener('dragleave', onDragLeave);
  addEventListener('dragover', onDragOver);
  addEventListener('drop', onDrop);

  for (const [code, label] of LANGS) {
    const b = el('button', null, label);
    b.type = 'button';
    b.dataset.lang = code;
    b.setAttribute('role', 'radio');
    b.addEventListener('click', () => setLang(code));
    $('nLang').append(b);
  }
  $('nLang').addEventListener('keydown', onLangKey);
  $('nTrans').addEventListener('change', setTrans);
  $('nTitle').addEventListener('input', drawLangHint);
  $('nLyrics').addEventListener('input', drawLangHint);
  $('nWords').addEventListener('change', setWordsOpt);
  $('nOriginal').addEventListener('change', setOriginalOpt);
  $('model').addEventListener('change', () => { S.modelChoice = $('model').value; });
  $('agree').addEventListener('change', () => { $('start').disabled = !$('agree').checked; });
  wireSong();
  wireHistory();
  wireSpeed();
  wireLeadIn();
  wireCalibration();
  wireImport();
  wireVideo();
  addEventListener('beforeunload', onLeave);
}

/* ===== Boot ===== */
async function boot() {
  setInterval(heartbeat, HEARTBEAT_MS);
  let st;
  try {
    st = await call('/api/state');
  } catch (e) {
    fail(e);
    return;
  }
  S.hasKey = !!st.hasKey;
  S.model = st.model || '';
  S.defaultModel = st.defaultModel || '';
  S.job = st.job || null;
  S.folder = st.folder || '';
  if (st.options && typeof st.options === 'object' && !Array.isArray(st.options)) {
    Object.assign(S.opts, st.options);
  }
  drawKey();
  view('home');
  try {
    await loadSongs();
  } catch (e) {
    fail(e);
    return;
  }
  const job = S.job;
  if (job && job.stage !== 'done' && job.stage !== 'error') {
    S.cur = { id: job.id };
    startWork();
  }
  if (!st.accepted) openAbout(true);
  else if (S.view === 'home') reopenAfterReload();
}

wire();
drawKeyLock();
drawDialogs();
// Settles once the page has the program's state and its songs: until then
// what the user (or a test) opens can still be replaced by the home view.
const booted = boot();
