/* ===== Song view: playback speed =====
   The song can play slower or faster, its pitch kept. Every time the page
   reads from the player stays a time of the media, so taps, the karaoke and
   the review work at any speed. The choice is one of the page's options. */
const SPEEDS = [0.5, 0.75, 1, 1.25, 1.5];

function chosenSpeed() {
  const v = Number(S.opts.speed);
  return SPEEDS.includes(v) ? v : 1;
}

// The speed on player m. The default rate too, since loading media resets
// the rate to it.
function applySpeed(m) {
  if (!m) return;
  const v = chosenSpeed();
  m.preservesPitch = true;
  m.defaultPlaybackRate = v;
  m.playbackRate = v;
}

function setSpeed(v) {
  if (!SPEEDS.includes(v)) return;
  S.opts.speed = v;
  saveOpts();
  applySpeed(song.media);
  drawSpeed();
}

// One step slower (by < 0) or faster, held within the choices.
function stepSpeed(by) {
  const k = SPEEDS.indexOf(chosenSpeed()) + by;
  if (k < 0 || k >= SPEEDS.length) return;
  setSpeed(SPEEDS[k]);
  toast('מהירות ' + speedName(SPEEDS[k]));
}

// The speed keys go by the key's place: Shift with the comma key is slower,
// with the full stop faster, whatever the layout prints (the Israeli layout
// gives ">" for Shift+,). A key reported without its place, or another key
// that prints the sign (a layout's own "<" key), goes by the sign.
function speedKey(e, code, sign) {
  if (e.ctrlKey || e.altKey || e.metaKey) return false;
  if (e.code === 'Comma' || e.code === 'Period') return e.code === code && (e.shiftKey || e.key === '<' || e.key === '>');
  return e.key === sign;
}

function speedName(v) {
  return '\u200e' + v + '×';
}

function drawSpeed() {
  $('speed').value = String(chosenSpeed());
}

function wireSpeed() {
  const sel = $('speed');
  for (const v of SPEEDS) {
    const o = el('option', null, v === 1 ? speedName(v) + ' רגיל' : speedName(v));
    o.value = String(v);
    sel.append(o);
  }
  sel.addEventListener('change', () => setSpeed(Number(sel.value)));
  drawSpeed();
}
