/* ===== Song view: undo and redo =====
   Every change to the working lines is one step. A step keeps the stretch
   of lines that changed, before and after, each line whole as JSON text, so
   that members this file knows nothing of come back with it. Steps are
   taken where the editor marks a change (changed): at once for a start, a
   tap, a line added or removed; typing in a field stays one step until the
   field loses the focus or the save after a pause.
   The history is kept in the browser's storage with each save the page
   makes, under the song's id and the time of that save, with a print of the
   lines saved; it is taken up again when the song opens and the server
   still holds those lines, so that an undo never acts on lines it did not
   end at. */
const HISTORY = 'lyrafon.history.';   // + song id + '.' + time of the save
const HISTORY_STEPS = 500;
const HISTORY_STORE_CHARS = 1500000;  // the most kept in storage; older steps stay only in memory

const hist = {
  id: '',         // the song the history belongs to
  base: [],       // the lines as the last step left them, as JSON text
  undo: [],       // steps, the latest last: { at, old: [text], now: [text] }
  redo: [],
  open: false,    // typing has changed the lines since the last step
  applying: false,
  kept: new Map(),   // song id -> the latest save whose history was stored
  askedBefore: false,   // the user agreed to undo steps from before the song was opened
  flash: -1,        // the row lit by the latest undo or redo
  flashTimer: 0,
};

function tidyTexts(lines) {
  const copy = lines.map(l => ({ ...l }));
  fixEnds(copy);
  return copy.map(l => JSON.stringify(l));
}

// The lines' part of a song's print: equal lines, as the server keeps them, print alike.
function linesPrint(lines) {
  return songPrint('', lines);
}

/* ----- Taking steps ----- */
// Called by the editor on every change; typing waits for its step.
function noteChange(typing) {
  if (hist.applying || !hist.id) return;
  if (!typing) takeStep();
  else if (!hist.open) {
    hist.open = true;
    drawHistory();
  }
}

// The stretch between the first and the last line that differ from the last
// step. A step holds the lines with their ends tidied, as a save tidies
// them, so that the lines an undo puts back are the lines that were saved.
function takeStep() {
  hist.open = false;
  const was = hist.base;
  const now = tidyTexts(S.lines);
  hist.base = now;
  const step = stepBetween(was, now);
  if (!step) return;
  hist.undo.push(step);
  if (hist.undo.length > HISTORY_STEPS) hist.undo.shift();
  hist.redo = [];
  drawHistory();
}

// The step from lines `was` to lines `now` (texts), null when they are equal.
function stepBetween(was, now) {
  let a = 0;
  while (a < was.length && a < now.length && was[a] === now[a]) a++;
  let b = 0;
  while (b < was.length - a && b < now.length - a && was[was.length - 1 - b] === now[now.length - 1 - b]) b++;
  if (a === was.length && a === now.length) return null;
  return { at: a, old: was.slice(a, was.length - b), now: now.slice(a, now.length - b) };
}

// Ends a step of typing now, before a change that is a step of its own.
function closeStep() {
  if (hist.open) takeStep();
}

/* ----- Undo and redo ----- */
// Each says what it did, and lights the row. The first undo of a step taken
// before the song was opened (kept from an earlier visit) asks first: it
// may be a change the user no longer has in mind.
async function undo() {
  closeStep();
  const step = hist.undo[hist.undo.length - 1];
  if (step && step.before && !hist.askedBefore && stepFits(step, true)) {
    const yes = await ask('השינוי הזה נעשה לפני שהשיר נפתח: לבטל?', 'השינוי: ' + describeStep(step, false, true),
      'לבטל את השינוי', { no: 'להשאיר' });
    if (!yes || hist.undo[hist.undo.length - 1] !== step) return;
    hist.askedBefore = true;
  }
  moveStep(hist.undo, hist.redo, true);
}

function redo() {
  closeStep();
  moveStep(hist.redo, hist.undo, false);
}

// Whether undoing (back) or redoing the step fits the lines as they are.
function stepFits(step, back) {
  const [gone, put] = back ? [step.now, step.old] : [step.old, step.now];
  return !!readLines(put) && step.at + gone.length <= S.lines.length;
}

// Puts back the lines of the latest step of `from`, and keeps that step on `to`.
function moveStep(from, to, back) {
  const step = from.pop();
  if (!step) return;
  const [gone, put] = back ? [step.now, step.old] : [step.old, step.now];
  const lines = readLines(put);
  if (!stepFits(step, back)) {   // a history that does not fit these lines
    hist.undo = [];
    hist.redo = [];
    drawHistory();
    toast('אי אפשר לבטל: השורות השתנו מאז', true);
    return;
  }
  const target = S.tapping ? S.tapIdx : -1;
  hist.applying = true;
  try {
    restructure(() => S.lines.splice(step.at, gone.length, ...lines));
  } finally {
    hist.applying = false;
  }
  hist.base = tidyTexts(S.lines);
  to.push(step);
  // While tapping, an undone tap is tapped again next; a redone one is passed.
  if (target >= 0 && S.tapping) {
    const k = tappedLine(step);
    if (k >= 0) {
      S.tapIdx = Math.max(0, Math.min(back ? k : k + 1, S.lines.length - 1));
      drawTap();
    }
  }
  const row = Math.min(step.at + firstDifference(gone, put), S.lines.length - 1);
  if (!S.tapping && !S.reviewing) scrollRow(row, 'nearest');
  flashRow(row);
  toast(describeStep(step, back));
  drawHistory();
}

/* ----- Saying what a step did ----- */
const FLASH_MS = 1600;
const SAID_CHARS = 24;   // a line's text is cut to this in a message

// The first place where two stretches of lines differ.
function firstDifference(a, b) {
  let k = 0;
  while (k < a.length && k < b.length && a[k] === b[k]) k++;
  return k;
}

function said(text) {
  text = String(text || '').trim();
  return '"' + (text.length > SAID_CHARS ? text.slice(0, SAID_CHARS - 1) + '…' : text) + '"';
}

// A short sentence of what undoing (back) or redoing the step does: the
// line it touches and the change, after what was done ("בוטל") unless `bare`.
function describeStep(step, back, bare) {
  const [gone, put] = back ? [step.now, step.old] : [step.old, step.now];
  const k = firstDifference(gone, put);
  const n = step.at + k + 1;
  let what;
  if (step.label === 'again') what = back ? 'התמלול מחדש, השורות הקודמות חזרו' : 'התמלול מחדש';
  else if (step.label === 'previous') what = back ? 'שחזור הגרסה הקודמת' : 'הגרסה הקודמת חזרה';
  else if (put.length > gone.length) {
    const d = put.length - gone.length;
    what = d === 1 ? 'שורה ' + n + ' חזרה' : d + ' שורות חזרו, משורה ' + n;
    if (!back) what = d === 1 ? 'נוספה שורה ' + n : 'נוספו ' + d + ' שורות, משורה ' + n;
  } else if (put.length < gone.length) {
    const d = gone.length - put.length;
    what = d === 1 ? 'שורה ' + n + ' נמחקה' : d + ' שורות נמחקו, משורה ' + n;
  } else {
    let count = 0;
    for (let j = 0; j < put.length; j++) if (put[j] !== gone[j]) count++;
    const was = JSON.parse(gone[k]);
    const is = JSON.parse(put[k]);
    if (count > 1) what = count + ' שורות השתנו, משורה ' + n;
    else if (was.start !== is.start) what = 'שורה ' + n + ' מתחילה ב-' + mmss(is.start) + ' (במקום ' + mmss(was.start) + ')';
    else if (was.text !== is.text) what = 'שורה ' + n + ': ' + said(is.text) + ' במקום ' + said(was.text);
    else if (was.trans !== is.trans) what = 'התרגום של שורה ' + n + ': ' + said(is.trans) + ' במקום ' + said(was.trans);
    else if (voiceOf(was) !== voiceOf(is)) what = 'שורה ' + n + ': ' + VOICE_NAMES[voiceOf(is)] + ' במקום ' + VOICE_NAMES[voiceOf(was)];
    else what = 'שורה ' + n + ' השתנתה';
  }
  if (bare) return what;
  return (back ? 'בוטל: ' : 'בוצע שוב: ') + what;
}

// Lights row i for a moment (a row decoration, so that a row drawn again keeps it).
function flashRow(i) {
  hist.flash = i;
  for (const k of rowBox.drawn) refreshRow(k);
  clearTimeout(hist.flashTimer);
  hist.flashTimer = setTimeout(() => {
    const was = hist.flash;
    hist.flash = -1;
    refreshRow(was);
  }, FLASH_MS);
}

function flashMark(row, line, i) {
  row.classList.toggle('flash', hist.flash === i);
}

// Lines back from their texts; null when one is not a line.
function readLines(texts) {
  try {
    const lines = texts.map(t => JSON.parse(t));
    return lines.every(l => l && typeof l === 'object' && !Array.isArray(l)) ? lines : null;
  } catch {
    return null;
  }
}

// The first line of a step whose start it changed, -1 when none.
function tappedLine(step) {
  const n = Math.min(step.old.length, step.now.length);
  for (let k = 0; k < n; k++) {
    if (JSON.parse(step.old[k]).start !== JSON.parse(step.now[k]).start) return step.at + k;
  }
  return -1;
}

function drawHistory() {
  $('undoBtn').disabled = !hist.undo.length && !hist.open;
  $('redoBtn').disabled = !hist.redo.length;
  if (previous.lines) drawPrevious();
}

// Ctrl+Z and Ctrl+Y act in the song view, also in a line's fields; the
// title and the other fields keep the browser's own undo.
function historyKeys(e) {
  if (S.view !== 'song' || !song.project || anyDialog() || e.altKey || !(e.ctrlKey || e.metaKey)) return false;
  const t = e.target;
  if (t instanceof Element && t.closest('#rows')) return true;
  const typing = (t instanceof HTMLInputElement && !['checkbox', 'radio', 'button'].includes(t.type)) ||
    t instanceof HTMLTextAreaElement || t instanceof HTMLSelectElement || !!t.isContentEditable;
  return !typing;
}

/* ----- Keeping the history with the saves ----- */
// The history as it stands at a save: the lines of the save end it.
function historyAtSave() {
  closeStep();
  return { id: hist.id, undo: hist.undo.slice(), redo: hist.redo.slice() };
}

function storedHistory(id) {
  const keys = [];
  for (let i = 0; i < localStorage.length; i++) {
    const k = localStorage.key(i);
    if (k.startsWith(HISTORY + id + '.')) keys.push(k);
  }
  return keys;
}

function dropHistory(id) {
  try {
    for (const k of storedHistory(id)) localStorage.removeItem(k);
  } catch { /* storage off: nothing kept */ }
}

// Stores the history `at` a save (historyAtSave) once the server holds the
// save's lines; `seq` orders the saves, so that a late answer to an older
// save does not put back an older history.
function keepHistory(at, lines, seq) {
  if (!at.id || seq <= (hist.kept.get(at.id) || 0)) return;
  hist.kept.set(at.id, seq);
  const undo = fitSteps(at.undo, HISTORY_STORE_CHARS - stepsSize(at.redo));
  const record = { print: linesPrint(lines), undo, redo: at.redo };
  dropHistory(at.id);
  // A full storage gives up the oldest steps first.
  while (true) {
    try {
      localStorage.setItem(HISTORY + at.id + '.' + Date.now(), JSON.stringify(record));
      return;
    } catch {
      if (!record.undo.length && !record.redo.length) return;
      if (record.undo.length) record.undo = record.undo.slice(Math.ceil(record.undo.length / 2));
      else record.redo = [];
    }
  }
}

function stepsSize(steps) {
  let n = 0;
  for (const s of steps) for (const t of s.old.concat(s.now)) n += t.length;
  return n;
}

// The latest steps that fit in `chars`.
function fitSteps(steps, chars) {
  let n = 0;
  let k = steps.length;
  while (k > 0) {
    n += stepsSize([steps[k - 1]]);
    if (n > chars) break;
    k--;
  }
  return steps.slice(k);
}

// The stored history of a song just opened, when the server holds the lines
// it ends at; any other is outdated and goes. When a transcription has just
// replaced the song's lines (`replaced`), that is one step more, after the
// history that ended at the lines it replaced; it is stored at once, so a
// reload keeps it.
function openHistory(p, replaced) {
  hist.id = p.id;
  hist.base = tidyTexts(S.lines);
  hist.undo = [];
  hist.redo = [];
  hist.open = false;
  hist.askedBefore = false;
  hist.flash = -1;
  try {
    const keys = storedHistory(p.id).sort((x, y) => Number(x.split('.').pop()) - Number(y.split('.').pop()));
    const latest = keys.pop();
    for (const k of keys) localStorage.removeItem(k);
    const record = latest ? JSON.parse(localStorage.getItem(latest)) : null;
    const fits = record && validSteps(record.undo) && validSteps(record.redo);
    // Steps kept from an earlier visit: their undo asks first (undo).
    const earlier = () => record.undo.slice(-HISTORY_STEPS).map(s => ({ ...s, before: true }));
    if (fits && record.print === linesPrint(p.lines)) {
      hist.undo = earlier();
      hist.redo = record.redo;
    } else if (latest) {
      if (replaced && fits && record.print === linesPrint(replaced)) hist.undo = earlier();
      localStorage.removeItem(latest);
    }
  } catch { /* storage off, or a record that does not read: a fresh history */ }
  if (replaced && replaced.length) {
    const step = stepBetween(tidyTexts(workingLines(replaced)), hist.base);
    if (step) {
      hist.undo.push({ ...step, label: 'again' });
      if (hist.undo.length > HISTORY_STEPS) hist.undo.shift();
      keepHistory({ id: p.id, undo: hist.undo.slice(), redo: [] }, p.lines, ++song.saves);
    }
  }
  drawHistory();
}

function validSteps(steps) {
  return Array.isArray(steps) && steps.every(s => s && Number.isInteger(s.at) && s.at >= 0 &&
    Array.isArray(s.old) && Array.isArray(s.now) && s.old.concat(s.now).every(t => typeof t === 'string'));
}

function wireHistory() {
  // Leaving a field ends its step of typing.
  $('rows').addEventListener('focusout', closeStep);
  drawHistory();
}
