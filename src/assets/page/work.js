
/* ===== Transcription progress ===== */
const work = { poll: 0, clock: 0, gen: 0, cancelling: false, preparing: false, giveUp: null };
const UPLOAD_ATTEMPTS = 5;   // as many as the server makes
const CANCELLED = 'התמלול בוטל';

// Whether a transcription or an upload is on its way, which closing the
// window would cut off.
function workRunning() {
  const job = S.job;
  return S.uploading || (!!job && job.stage !== 'done' && job.stage !== 'error');
}

// The window is closing or reloading: the open song is saved, and while work
// runs the browser first asks whether to leave.
function onLeave(e) {
  flushSave(e);
  if (!workRunning() || link.gone) return;
  e.preventDefault();
  e.returnValue = '';
}

// Follows the job in the progress view; `elsewhere` keeps the view the user
// went to meanwhile (the job is then followed in the song list).
function startWork(elsewhere) {
  if (!elsewhere) {
    view('work');
    drawWork();
  }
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
  $('wTitle').textContent = work.preparing ? soundText() : stage === 'processing' ? 'Google מעבד את הקובץ…'
    : stage === 'transcribing' ? 'מתמללים…' : 'שולחים את השיר…';
  $('wCancel').disabled = !work.preparing && (work.cancelling || !S.job || stage === 'done' || stage === 'error');
  drawSent();
  drawClock();
}

// What goes to Gemini: the song's sound, or its media as it is.
function drawSent() {
  const sent = !work.preparing && S.job && S.job.sent;
  $('wSent').hidden = !sent;
  if (!sent) return;
  const bytes = n => el('bdi', null, size(n));
  // A video goes as its sound even where the sound is the larger file, for
  // the picture costs Gemini far more to read; then there is nothing saved
  // in bytes to point at.
  if (sent.sound && sent.size < sent.media) {
    $('wSent').replaceChildren('נשלח: הקול בלבד, ', bytes(sent.size), ' במקום ', bytes(sent.media));
  } else if (sent.sound) {
    $('wSent').replaceChildren('נשלח: הקול בלבד, בלי התמונה, ', bytes(sent.size));
  } else $('wSent').replaceChildren('נשלח: הקובץ המקורי, ', bytes(sent.size));
}

// Starting before the song's sound is made waits for it, in this view.
// False when the user gave up waiting (and is back in the form).
async function waitForSound(p) {
  if (sound.id !== p.id || sound.state !== 'working') return true;
  stopWork();
  S.job = null;
  work.preparing = true;
  view('work');
  drawWork();
  let gaveUp = false;
  await Promise.race([soundReady(p.id), new Promise(resolve => {
    work.giveUp = () => { gaveUp = true; resolve(); };
  })]);
  work.preparing = false;
  work.giveUp = null;
  if (gaveUp) showNew(p);
  return !gaveUp;
}

function drawClock() {
  if (!S.job) {
    $('wClock').textContent = '';
    $('wRetry').hidden = true;
    return;
  }
  const now = Date.now() / 1000;
  const secs = Math.max(0, Math.floor(now - S.job.start));
  $('wClock').textContent = Math.floor(secs / 60) + ':' + String(secs % 60).padStart(2, '0');
  drawRetry(now);
}

// A cut upload waiting to go on from where it stopped.
function drawRetry(now) {
  const r = S.job && S.job.retry;
  $('wRetry').hidden = !r;
  if (!r) return;
  const left = Math.ceil(r.at - now);
  const attempt = ` (ניסיון ${r.attempt} מתוך ${UPLOAD_ATTEMPTS})`;
  $('wRetry').textContent = left > 0
    ? `ההעלאה נקטעה. ממשיכים מאותה נקודה בעוד ${left} שניות${attempt}`
    : `ממשיכים את ההעלאה מהנקודה שבה נקטעה${attempt}`;
}

async function cancelJob() {
  if (work.preparing) return work.giveUp();
  if (!S.job || work.cancelling) return;
  work.cancelling = true;
  drawWork();
  try {
    await call('/api/transcribe/cancel', { id: S.job.id });
    await poll();
  } catch (e) {
    fail(e);
  } finally {
    work.cancelling = false;
    if (S.view === 'work') drawWork();
  }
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
    if (error === CANCELLED) {
      toast(CANCELLED + '. השיר נשאר כמו שהיה.');
      return;
    }
    const buttons = error.includes('מפתח') ? [{ label: 'להגדרות המפתח', gold: true, run: openKey }] : [];
    toast('התמלול לא הצליח: ' + error, true, buttons);
  } else if (here) {
    try {
      const p = await call('/api/project', { id: job.id });
      const previous = await call('/api/project/previous', { id: job.id });
      showSong(p, previous.lines);
      toast('התמלול מוכן ✓ ' + countLines((p.lines || []).length) + '. כדאי לעבור ולתקן אם צריך.');
    } catch (e) {
      fail(e);
    }
  } else {
    toast('התמלול מוכן ✓', false, [{ label: 'פתיחה', gold: true, run: () => { hideToast(); openSong(job.id); } }]);
  }
}
