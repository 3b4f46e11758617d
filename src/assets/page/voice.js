
/* ===== Song view: two voices =====
   A line may belong to a voice of a duet ("voice": 1 or 2, 3 for both of
   them; without it everyone sings it). The row's button, or Alt+V on the
   row, moves it on: everyone, 1, 2, both, everyone. The karaoke panel and
   the video subtitle show the second voice in its own colour and both
   voices in the lit colour; the exports mark it each in its own way. */
const VOICE_NAMES = { 0: 'כולם', 1: 'קול 1', 2: 'קול 2', 3: 'שני הקולות' };
const VOICE_SIGNS = { 0: '👥', 1: '1', 2: '2', 3: '1+2' };

// A line's voice: 1, 2 or 3, else 0 (everyone).
function voiceOf(line) {
  const v = line && line.voice;
  return v === 1 || v === 2 || v === 3 ? v : 0;
}

// The design tokens the voices are drawn in, read once.
const voiceTokens = {};

// The colour line's text takes where voices show: the second voice's own
// (--sky), both voices' the lit colour (--gold); '' for everyone and the
// first voice, whose places keep their own colours. A colour value, not a
// variable, so that a canvas can paint with it too.
function voiceColour(line) {
  const v = voiceOf(line);
  if (v !== 2 && v !== 3) return '';
  const token = v === 2 ? '--sky' : '--gold';
  if (!voiceTokens[token]) voiceTokens[token] = getComputedStyle(document.documentElement).getPropertyValue(token).trim();
  return voiceTokens[token];
}

// The voice of lines sung together: theirs when they share one, else both.
function togetherVoice(lines) {
  const v = voiceOf(lines[0]);
  return { voice: lines.every(l => voiceOf(l) === v) ? v : 3 };
}

// Gives element `box` (and what it holds) the colour of `line`'s voice.
function paintVoice(box, line) {
  const c = voiceColour(line);
  if (box.style.getPropertyValue('--voice') === c) return;
  if (c) box.style.setProperty('--voice', c);
  else box.style.removeProperty('--voice');
}

// A row decoration (rows.js): the button names the voice, the row takes its colour.
function voiceMark(row, line) {
  const v = voiceOf(line);
  const b = row.querySelector('[data-a=voice]');
  b.textContent = VOICE_SIGNS[v];
  b.setAttribute('aria-pressed', String(v > 0));
  b.title = 'מי שר: ' + VOICE_NAMES[v] + ' (Alt+V: הבא בתור)';
  if (v) row.dataset.voice = v;
  else delete row.dataset.voice;
}

// The next voice for line i: everyone, 1, 2, both, and round again.
function cycleVoice(i) {
  const line = S.lines[i];
  if (!line) return;
  closeStep();   // typing in the row is a step of its own
  const v = (voiceOf(line) + 1) % 4;
  if (v) line.voice = v;
  else delete line.voice;
  refreshRow(i);
  changed(false);
}

// Alt+V on a row's field or button.
function voiceKeys(e) {
  return !e.shiftKey && nudgeRow(e) >= 0;
}
