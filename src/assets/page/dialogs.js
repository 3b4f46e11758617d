
/* ===== Key state: header button, home notice ===== */
function drawKey() {
  $('keyBtn').classList.toggle('ok', S.hasKey);
  $('keyTxt').textContent = S.hasKey ? 'מפתח מוגדר' : 'הגדרת מפתח';
  $('keyNotice').hidden = S.hasKey;
  $('keyClear').hidden = !S.hasKey;
}

/* ===== Key dialog ===== */
// Where the key is kept, as the program's own platform keeps it.
const KEY_LOCK = {
  windows: 'המפתח נשמר רק במחשב הזה, נעול למשתמש של Windows.',
  linux: 'המפתח נשמר רק במחשב הזה, מוצפן במפתח שרק המשתמש שלכם ב-Linux יכול לקרוא.',
};

function drawKeyLock() {
  $('keyLock').textContent = KEY_LOCK[SYSTEM] || KEY_LOCK.linux;
}

function keyStatus(text, look) {
  const s = $('keyStatus');
  s.textContent = text;
  s.className = look ? 'status ' + look : 'status';
}

function openKey() {
  S.afterKey = '';
  const input = $('keyIn');
  input.value = '';
  input.type = 'password';
  $('keyShow').setAttribute('aria-pressed', 'false');
  keyStatus('', '');
  input.placeholder = S.hasKey ? 'המפתח שמור. להחלפה, הדביקו מפתח חדש' : 'הדביקו כאן את המפתח';
  rememberFocus('key');
  S.dlg.key = true;
  drawDialogs();
  input.focus();
  if (S.hasKey) loadModels('');
}

function closeKey() {
  S.afterKey = '';
  S.dlg.key = false;
  drawDialogs();
  restoreFocus('key');
}

function keyShow() {
  const input = $('keyIn');
  const show = input.type === 'password';
  input.type = show ? 'text' : 'password';
  $('keyShow').setAttribute('aria-pressed', String(show));
}

let modelsAsked = 0;

// Checks a key (the empty string checks the stored one) and fills the model
// select from the answer. keep: a model the user picked, kept selected when
// the new list still holds it. Yields whether the key works; never fails.
async function loadModels(key, keep) {
  const mine = ++modelsAsked;
  keyStatus('בודקים את המפתח…', '');
  try {
    const models = await call('/api/models', { key });
    if (mine !== modelsAsked) return false;  // a later check took over
    fillModels(models || [], keep);
    keyStatus('✓ המפתח עובד', 'ok');
    return true;
  } catch (e) {
    if (mine === modelsAsked) keyStatus(e.message || 'משהו השתבש', 'bad');
    return false;
  }
}

// The first model is the recommended one. Selected: `keep` when listed, else
// the stored model, else the default, else the first.
function fillModels(models, keep) {
  const sel = $('model');
  sel.replaceChildren();
  models.forEach((m, i) => {
    const o = el('option', null, (m.name || m.id) + (i === 0 ? ' (מומלץ)' : ''));
    o.value = m.id;
    sel.append(o);
  });
  const ids = models.map(m => m.id);
  const want = S.model || S.defaultModel;
  if (keep && ids.includes(keep)) sel.value = keep;
  else if (ids.includes(want)) sel.value = want;
  $('modelWrap').hidden = models.length === 0;
  S.modelChoice = models.length ? sel.value : '';
}

function chosenModel() {
  return S.modelChoice;
}

async function keySave() {
  const key = $('keyIn').value.trim();
  if (!key && !S.hasKey) {
    keyStatus('הדביקו קודם את המפתח', 'bad');
    return;
  }
  const btn = $('keySave');
  if (btn.disabled) return;   // a check is already on the way
  btn.disabled = true;
  try {
    // The check refills the select; what the user picked survives it.
    if (!await loadModels(key, chosenModel())) return;
    const model = chosenModel();
    const r = await call('/api/settings', { key: key || null, model });
    S.hasKey = !!r.hasKey;
    S.model = model;
    drawKey();
    const waiting = S.afterKey;
    closeKey();
    toast('המפתח נשמר ✓ אפשר לתמלל');
    // The transcription that asked for the key goes on, if its form is still open.
    if (waiting && S.view === 'new' && S.cur && S.cur.id === waiting) nGo();
  } catch (e) {
    fail(e);
  } finally {
    btn.disabled = false;
  }
}

async function keyClear() {
  const yes = await ask('מחיקת המפתח', 'המפתח יימחק מהמחשב. כדי לתמלל שוב צריך להדביק אותו מחדש.', 'מחיקה');
  if (!yes) return;
  try {
    const r = await call('/api/settings', { clearKey: true, model: S.model });
    S.hasKey = !!r.hasKey;
    drawKey();
    closeKey();
    toast('המפתח נמחק');
  } catch (e) {
    fail(e);
  }
}

function openURL(url) {
  call('/api/open', { url }).catch(fail);
}

/* ===== About dialog and first-run consent ===== */
function openAbout(firstRun) {
  rememberFocus('about');
  S.dlg.about = true;
  S.dlg.aboutFirst = !!firstRun;
  if (firstRun) {
    $('agree').checked = false;
    $('start').disabled = true;
  }
  drawDialogs();
  (firstRun ? $('agree') : $('aboutX')).focus();
}

function closeAbout() {
  S.dlg.about = false;
  S.dlg.aboutFirst = false;
  drawDialogs();
  restoreFocus('about');
}

async function agreeStart() {
  $('start').disabled = true;
  try {
    await call('/api/accept');
    closeAbout();
    if (!S.hasKey) openKey();
  } catch (e) {
    fail(e);
  } finally {
    $('start').disabled = !$('agree').checked;
  }
}
