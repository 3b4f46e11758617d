
/* ===== Song view: where the singing starts =====
   The waveform's decoding pass also feeds the onset detector (onset.js).
   When it is clear where the singing starts, the waveform marks it, and
   when the first timed line starts more than SING_OFF seconds away from
   it, the tool row offers to move every line by the difference: one press
   moves them (one step of the history), one dismisses the offer for the
   song. It is a suggestion only, never applied by itself. What was found
   and whether it was dismissed are kept in the browser's storage, under
   SING_STORE + the song's id: { at: seconds or null, no: true once
   dismissed }, so that a song opened again is not decoded again for it. */
const SING_STORE = 'lyrafon.singing.';
const SING_OFF = 0.5;          // seconds between the singing and the first line worth an offer
const SING_SLICE = 2;          // seconds of the song fed to the detector between two yields

// What is known of the open song: { id, at, no } (at null: not clear).
const singing = { id: '', at: null, no: false, known: false, drawnOrder: null, drawnKey: '' };

function singingKept(id) {
  try {
    const v = JSON.parse(localStorage.getItem(SING_STORE + id));
    return v && typeof v === 'object' ? v : null;
  } catch {
    return null;
  }
}

function keepSinging() {
  try {
    localStorage.setItem(SING_STORE + singing.id, JSON.stringify({ at: singing.at, no: singing.no }));
  } catch { /* storage off: found again next time */ }
}

function dropSinging(id) {
  try {
    localStorage.removeItem(SING_STORE + id);
  } catch { /* nothing kept */ }
}

// As a song opens: what the storage knows of it. Gives whether the song
// still has to be listened to.
function openSinging(project) {
  const kept = singingKept(project.id);
  singing.id = project.id;
  singing.known = !!kept && (kept.at === null || Number.isFinite(kept.at));
  singing.at = singing.known ? kept.at : null;
  singing.no = !!(kept && kept.no);
  drawSinging();
  return !singing.known;
}

// Feeds the decoded song to the detector a slice at a time, yielding to the
// page between slices; false when `alive` turned false on the way.
async function listenForSinging(project, audio, alive) {
  const d = onsetDetector();
  const chans = [];
  for (let c = 0; c < Math.min(2, audio.numberOfChannels); c++) chans.push(audio.getChannelData(c));
  const step = Math.round(audio.sampleRate * SING_SLICE);
  const until = Math.min(audio.length, Math.ceil(ONSET_SPAN * audio.sampleRate));
  for (let s = 0; s < until; s += step) {
    d.feed(chans.map(ch => ch.subarray(s, Math.min(until, s + step))), audio.sampleRate, chans.length);
    await waveYield();
    if (!alive()) return false;
  }
  foundSinging(project, d.finish());
  return true;
}

// The sound a new song's form makes passes the detector too, so the song
// opens knowing where its singing starts, with nothing decoded again.
const singingHeard = { id: '', d: null };
onSoundSamples((samples, at) => {
  if (at === 0) Object.assign(singingHeard, { id: sound.id, d: onsetDetector() });
  if (singingHeard.d && singingHeard.id === sound.id && at < ONSET_SPAN) {
    singingHeard.d.feed([samples], SOUND_RATE, 1);
  }
});
onSoundDone(id => {
  const d = singingHeard.id === id ? singingHeard.d : null;
  Object.assign(singingHeard, { id: '', d: null });
  if (!d || singingKept(id)) return;
  const r = d.finish();
  if (id === singing.id) {
    foundSinging({ id }, r);
    return;
  }
  try {
    localStorage.setItem(SING_STORE + id, JSON.stringify({ at: r.clear ? r.at : null, no: false }));
  } catch { /* storage off: found again when the song opens */ }
});

function foundSinging(project, r) {
  if (project.id !== singing.id) return;
  singing.at = r.clear ? r.at : null;
  singing.known = true;
  keepSinging();
  drawSinging();
  drawWave(true);
}

// The first timed line's start, or null when no line has a time.
function firstTimedStart() {
  const timed = timedLines(S.lines);
  let first = Infinity;
  S.lines.forEach((l, k) => { if (timed[k] && l.start < first) first = l.start; });
  return Number.isFinite(first) && S.lines.some((l, k) => timed[k]) ? first : null;
}

// How far every line would move, or 0 when there is nothing to offer.
function singingShift() {
  if (!singing.known || singing.at === null || singing.no || S.tapping || S.reviewing) return 0;
  if (!song.project || song.project.id !== singing.id) return 0;
  const first = firstTimedStart();
  if (first === null) return 0;
  const by = round1(singing.at - first);
  return Math.abs(by) > SING_OFF ? by : 0;
}

// Called with every drawing of the waveform; works only when the lines,
// the modes or what is known changed.
function drawSinging() {
  const key = [singing.id, singing.at, singing.no, singing.known, S.tapping, S.reviewing].join();
  if (singing.drawnOrder === song.order && song.order && singing.drawnKey === key) return;
  singing.drawnOrder = song.order;
  singing.drawnKey = key;
  const by = singingShift();
  const box = $('singHint');
  box.hidden = !by;
  if (!by) return;
  const text = 'השירה מתחילה ב-' + mmss(singing.at) + '; להזיז את כל השורות ב-' + Math.abs(by).toFixed(1) + ' שניות?';
  if ($('singTxt').textContent !== text) $('singTxt').textContent = text;
  const dir = by > 0 ? 'מאוחר יותר' : 'מוקדם יותר';
  $('singApply').title = 'כל השורות יזוזו ' + dir + ' ב-' + Math.abs(by).toFixed(1) + ' שניות (אפשר לבטל)';
}

// Moves every line by the offer's difference, their word times and ends
// along; one step of the history.
function applySinging() {
  const by = singingShift();
  if (!by) return;
  restructure(() => {
    S.lines.forEach((l, k) => {
      moveStart(k, Math.max(0, round1(l.start + by)));
      if (l.end > 0) l.end = Math.max(0, round1(l.end + by));
    });
  });
  drawSinging();
  toast('כל השורות זזו ' + (by > 0 ? 'מאוחר יותר' : 'מוקדם יותר') + ' ב-' + Math.abs(by).toFixed(1) + ' שניות');
}

function dismissSinging() {
  singing.no = true;
  keepSinging();
  drawSinging();
}
