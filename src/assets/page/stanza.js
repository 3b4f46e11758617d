
/* ===== Song view: stanzas =====
   A line may begin a new stanza ("stanza": true). The lyric sheets (text,
   Word, PDF, print) start a stanza there as well as after a long pause; the
   editor shows it as a gap above the row, and the row's "¶" sets or clears
   it. Lyrics typed or pasted as text mark stanzas with blank lines. The first
   line never begins one. */

// Lyrics text as untimed lines: one per line that is not blank, trimmed; a
// line after one or more blank lines begins a stanza.
function lyricLines(text) {
  const lines = [];
  let gap = false;
  for (const raw of String(text || '').split(/\r?\n/)) {
    const t = raw.trim();
    if (!t) {
      gap = lines.length > 0;
      continue;
    }
    const line = { start: 0, end: 0, text: t };
    if (gap) line.stanza = true;
    gap = false;
    lines.push(line);
  }
  return lines;
}

// The reverse, for the lyrics box: one line each, a blank line before a stanza.
function lyricText(lines) {
  return lines.map((l, i) => (i > 0 && l.stanza ? '\n' : '') + l.text).join('\n');
}

// A row decoration (rows.js).
function stanzaMark(row, line, i) {
  const on = i > 0 && !!line.stanza;
  row.classList.toggle('stanza', on);
  row.querySelector('[data-a=stanza]').setAttribute('aria-pressed', String(on));
}

function toggleStanza(i) {
  const line = S.lines[i];
  if (!line || i === 0) return;
  line.stanza = !line.stanza;
  refreshRow(i);
  changed(false);
}
