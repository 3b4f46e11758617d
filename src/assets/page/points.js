
/* ===== Hebrew without points =====
   The export choice "בלי ניקוד" for what the page itself draws into a file
   (the lyric video): the server's rule (export/points.h), held to the same
   table of cases (tests/fixtures/words/without_points.json). */
const MAQAF = '\u05BE';

// `text` without vowel points and cantillation (U+0591..U+05C7, the dagesh
// and the shin and sin dots among them), a presentation form of a pointed
// letter as its bare letter, and the maqaf as a hyphen.
function withoutPoints(text) {
  return String(text || '').replace(/[\u0591-\u05C7\uFB1D-\uFB4E]/g, c => {
    if (c === MAQAF) return '-';
    if (c >= '\uFB1D') {
      // A pointed letter decomposes into its letter and points; the wide
      // letters and the plus sign have no such form and stay.
      const d = c.normalize('NFD');
      return d === c ? (c === '\uFB1E' ? '' : c) : d[0];
    }
    return '';
  });
}
