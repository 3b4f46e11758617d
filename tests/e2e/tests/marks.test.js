// Lines marked for checking without any lyrics to compare: a line far denser
// than the others, a thanks or a stage note, a loud gap of over 6 s, and a
// line after the media's end, each saying why.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { launch } = require('../lib/ui');
const { tone, gappedTone, addSong, openSongView } = require('../lib/songs');

const LOUD = tone(30);
const HOLE = gappedTone([1, 13, 7, 10]);   // sound from 1 s to 14 s and from 21 s to 31 s

const LINES = [
  [1, 3, 'שורה רגילה אחת'],
  [3, 5, 'שורה רגילה שתיים'],
  [5, 7, 'שורה רגילה שלוש'],
  [7, 9, 'שורה רגילה ארבע'],
  [9, 11, 'שורה רגילה חמש ושורה רגילה שש וגם שבע'],
  [11, 13, '[מוזיקה]'],
  [20, 22, 'אחרי החור'],
  [22, 24, 'Thank you, goodnight!'],
  [32, 34, 'אחרי הסוף'],
].map(([start, end, text]) => ({ start, end, text }));

// Each row's reasons, once the waveform is in.
async function reasons(page) {
  await page.waitForFunction(() => document.getElementById('wave').dataset.state === 'ready');
  return page.evaluate(() => [...document.querySelectorAll('#rows .row')].map(r => {
    const m = r.querySelector('.dMark');
    return m ? m.title : '';
  }));
}

test('marks that need no lyrics, over a song loud all through and one with a silent hole', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const loud = await addSong(s.app, { bytes: LOUD, lines: LINES });
    await openSongView(page, loud.id);
    assert.deepStrictEqual(await reasons(page), [
      '', '', '', '',
      'לבדיקה: צפופה בהרבה מהשורות האחרות',
      'לבדיקה: רק תודה או הערה, לא מילים',
      'לבדיקה: לפניה 7.0 שניות של צליל בלי מילים',
      'לבדיקה: רק תודה או הערה, לא מילים',
      'לבדיקה: מתחילה אחרי סוף השיר',
    ]);
    await page.waitForFunction(() => document.getElementById('revBtn').textContent === '⚠️ 5 שורות לבדיקה');

    // Splitting the dense line settles it; a line typed in the hole, the gap.
    await page.fill('#rows .row[data-i="4"] [data-f=text]', 'שורה רגילה חמש');
    await page.fill('#rows .row[data-i="6"] [data-f=start]', '0:16');
    await page.press('#rows .row[data-i="6"] [data-f=start]', 'Enter');
    await page.waitForFunction(() => document.getElementById('revBtn').textContent === '⚠️ 3 שורות לבדיקה');

    const hole = await addSong(s.app, { bytes: HOLE, lines: LINES.slice(0, 8) });
    await openSongView(page, hole.id);
    assert.strictEqual((await reasons(page))[6], '', 'a gap with a silent stretch is a pause');
  } finally {
    await s.close();
  }
});
