
/* ===== Song view: lines shown early =====
   A singer reads a line a moment before singing it: with a lead-in the
   karaoke panel, its full screen, the video subtitle (and anything else that
   shows the lines as they are sung) shows each line, and starts its fill,
   `leadIn()` seconds before its start. Word fills keep their own times, and
   the stored times never change; the timed exports may take the same lead
   ("להקדים בקבצים", export.js). The choice is one of the page's options. */
const LEAD_IN_MAX = 1.5;    // seconds
const LEAD_IN_STEP = 0.1;

// The lead-in chosen, in seconds: 0 to LEAD_IN_MAX in tenths.
function leadIn() {
  const v = Math.round(Number(S.opts.leadIn) / LEAD_IN_STEP) * LEAD_IN_STEP;
  return Number.isFinite(v) ? Math.max(0, Math.min(LEAD_IN_MAX, round1(v))) : 0;
}

// When `line` comes into view: its start less the lead-in, never before 0.
function shownAt(line) {
  return Math.max(0, line.start - leadIn());
}

// The line shown at player time t (currentLine, taking the lead-in).
function shownLine(t) {
  return currentLine(t + leadIn());
}

function setLeadIn(v) {
  S.opts.leadIn = v;
  saveOpts();
  drawLeadIn();
  drawExport();
  redrawKaraoke();
  tick();
}

function drawLeadIn() {
  $('leadIn').value = leadIn().toFixed(1);
}

function wireLeadIn() {
  const sel = $('leadIn');
  for (let k = 0; k * LEAD_IN_STEP <= LEAD_IN_MAX + 1e-9; k++) {
    const v = (k * LEAD_IN_STEP).toFixed(1);
    const o = el('option', null, k ? '\u200e' + v + ' שנ׳' : 'בלי הקדמה');
    o.value = v;
    sel.append(o);
  }
  sel.addEventListener('change', () => setLeadIn(Number(sel.value)));
  drawLeadIn();
}
