// The song the whole-process benchmarks load into the program: the same
// shape as benchSong() of the in-process ones (song.cpp): 2,000 lines whose
// texts (Latin letters) and translations (Hebrew) are 400 code points each,
// in stanzas of eight lines.
//   node bench/song.js ID [COUNT]   prints the body of "/api/project/save" for ID,
//                                   the first COUNT lines (default 2,000)
'use strict';

const LATIN = ['the', 'night', 'is', 'long', 'and', 'the', 'road', 'goes', 'home', 'under',
  'a', 'silver', 'moon', 'we', 'sing', 'again', 'hold', 'on', 'to', 'me'];
const HEBREW = ['הלילה', 'ארוך', 'והדרך', 'הולכת', 'הביתה', 'תחת', 'ירח', 'של',
  'כסף', 'אנחנו', 'שרים', 'שוב', 'תחזיקי', 'בי', 'חזק', 'עכשיו'];

// `n` code points cut from `words` repeated, starting at word `shift`.
function textOf(words, n, shift) {
  const out = [];
  for (let w = shift; out.length < n; w++) {
    const piece = (out.length === 0 ? '' : ' ') + words[w % words.length];
    for (const ch of piece) {
      if (out.length === n) break;
      out.push(ch);
    }
  }
  return out.join('');
}

function benchLines(count = 2000) {
  const lines = [];
  for (let i = 0; i < count; i++) {
    const start = i * 3 + Math.floor(i / 8) * 4 + 0.25;
    lines.push({ start, end: start + 2.5, text: textOf(LATIN, 400, i), trans: textOf(HEBREW, 400, i) });
  }
  return lines;
}

const TITLE = 'Silver Moon — ירח של כסף';

module.exports = { benchLines, TITLE };

if (require.main === module) {
  process.stdout.write(JSON.stringify({ id: process.argv[2], title: TITLE, lines: benchLines(Number(process.argv[3] || 2000)) }));
}
