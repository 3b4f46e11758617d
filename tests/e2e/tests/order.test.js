// Lines whose starts disagree with their order, on the real program: a start
// typed or tapped past the next line's is kept and named in the tool row,
// the subtitles come out in time order with the message naming the place,
// and the review stops the player a little past the line it waits for.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { launch, waitToast } = require('../lib/ui');
const { tone, addSong, openSongView } = require('../lib/songs');

const TONE = tone(30);

function orderMark(page) {
  return page.evaluate(() => {
    const b = document.getElementById('orderBtn');
    return b.hidden ? null : b.textContent;
  });
}

function doubtful(page) {
  return page.evaluate(() => [...document.querySelectorAll('#rows .row.doubt')].map(r => Number(r.dataset.i)));
}

async function typeStart(page, i, value) {
  await page.fill(`#rows .row[data-i="${i}"] .tIn`, value);
  await page.press(`#rows .row[data-i="${i}"] .tIn`, 'Enter');
}

test('a start typed past the next line and taken by the pause\'s save is named when its field is left', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, {
      bytes: TONE,
      lines: [{ start: 2, end: 5, text: 'one' }, { start: 6, end: 9, text: 'two' }, { start: 10, end: 13, text: 'three' }],
    });
    await openSongView(page, p.id);
    await page.fill('#rows .row[data-i="0"] .tIn', '0:07');
    // The save after the pause of typing takes the start while the field
    // still holds it; leaving the field then changes nothing more.
    await page.waitForFunction(() => S.lines[0].start === 7 && !S.dirty);
    await page.press('#rows .row[data-i="0"] .tIn', 'Tab');
    await page.waitForFunction(() => !document.getElementById('orderBtn').hidden);
    assert.strictEqual(await orderMark(page), '↕️ שורה 1 אחרי שורה 2');
    assert.deepStrictEqual(await doubtful(page), [0, 1]);
  } finally {
    await s.close();
  }
});

test('a start typed past the next line is kept, named in the tool row, and written in time order', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const folder = (await s.state()).folder;
    const p = await addSong(app, {
      bytes: TONE,
      title: 'סדר',
      lines: [
        { start: 2, end: 5, text: 'one' },
        { start: 6, end: 9, text: 'two' },
        { start: 10, end: 13, text: 'three' },
        { start: 14, end: 17, text: 'four' },
        { start: 0, end: 0, text: 'not yet' },
      ],
    });
    await openSongView(page, p.id);
    assert.strictEqual(await orderMark(page), null);

    await typeStart(page, 2, '0:15');
    assert.strictEqual(await page.evaluate(() => S.lines[2].start), 15, 'the typed time is kept');
    assert.strictEqual(await orderMark(page), '↕️ שורה 3 אחרי שורה 4');
    assert.deepStrictEqual(await doubtful(page), [2, 3]);

    // The mark leads to the line's start, ready for another time.
    await page.click('#orderBtn');
    assert.strictEqual(await page.evaluate(() => document.activeElement.closest('.row').dataset.i), '2');

    await page.uncheck('#eRtl');
    await page.click('#eSrt');
    const bar = await waitToast(page, /^נשמר: /);
    assert.strictEqual(bar.text,
      'נשמר: סדר.srt · שורה אחת בלי זמן לא נכתבה · שורה 3 אחרי שורה 4: נכתבו לפי הזמן');
    const srt = fs.readFileSync(path.join(folder, 'סדר.srt'), 'utf8');
    assert.strictEqual(srt, '\ufeff1\n00:00:02,000 --> 00:00:05,000\none\n\n' +
      '2\n00:00:06,000 --> 00:00:09,000\ntwo\n\n' +
      '3\n00:00:14,000 --> 00:00:15,000\nfour\n\n' +
      '4\n00:00:15,000 --> 00:00:19,000\nthree\n\n');

    // Put back in order, the mark goes.
    await typeStart(page, 2, '0:10');
    assert.strictEqual(await orderMark(page), null);
    assert.deepStrictEqual(await doubtful(page), []);
  } finally {
    await s.close();
  }
});

test('the review stops the player a few seconds past its line, and a late tap is marked', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, {
      bytes: TONE,
      lines: [
        { start: 1, end: 3, text: 'a' },
        { start: 4, end: 6, text: 'b', check: true },
        { start: 5, end: 8, text: 'c' },
        { start: 20, end: 22, text: 'd', check: true },
      ],
    });
    await openSongView(page, p.id);
    await page.click('#revBtn');
    assert.strictEqual(await page.evaluate(() => S.revIdx), 1);
    // Played from 2 s before line 2 (at 4 s) and left alone, it stops at 8 s.
    await page.waitForFunction(() => {
      const m = document.querySelector('#sMediaWrap audio');
      return m.paused && m.currentTime > 2.5;
    }, null, { timeout: 15000 });
    const t = await page.evaluate(() => document.querySelector('#sMediaWrap audio').currentTime);
    assert.ok(t >= 8 && t < 9, `stopped at ${t}`);
    assert.strictEqual(await page.evaluate(() => S.reviewing), true, 'the review waits on the same line');

    // Space plays the run-up again; a tap past line 3's start is kept, marked.
    await page.keyboard.press(' ');
    await page.waitForFunction(() => {
      const m = document.querySelector('#sMediaWrap audio');
      return !m.paused && m.currentTime > 5.6;
    });
    await page.keyboard.press(' ');
    const start = await page.evaluate(() => S.lines[1].start);
    assert.ok(start > 5, `tapped at ${start}`);
    assert.strictEqual(await orderMark(page), '↕️ שורה 2 אחרי שורה 3');
    assert.ok((await doubtful(page)).includes(1));
  } finally {
    await s.close();
  }
});
