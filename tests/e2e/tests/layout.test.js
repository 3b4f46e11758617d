// The song view's work in sight at laptop sizes: the rows when it opens,
// the last row clear of the footer bar, and the tools clear of a message.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { launch, waitToast } = require('../lib/ui');
const { tone, addSong, openSongView } = require('../lib/songs');

const TONE = tone(90);
const LINES = Array.from({ length: 40 }, (_, i) => ({ start: 1 + i * 2, end: 3 + i * 2, text: 'שורה מספר ' + (i + 1) }));

// Boxes in window coordinates of what the checks compare.
const boxes = (page, row) => page.evaluate(row => {
  const r = sel => {
    const e = document.querySelector(sel);
    if (!e || e.hidden) return null;
    const b = e.getBoundingClientRect();
    return { top: b.top, bottom: b.bottom, left: b.left, right: b.right };
  };
  return {
    head: r('.top'), pill: r('.sig a'), toast: r('#toast'), tools: r('#vSong .tools'),
    row: r(`#rows .row[data-i="${row}"]`), win: { top: 0, bottom: innerHeight, left: 0, right: innerWidth },
  };
}, row);
const meets = (a, b) => !!a && !!b && a.top < b.bottom && a.bottom > b.top && a.left < b.right && a.right > b.left;
function inSight(b, what, name) {
  assert.ok(b[what], `${name}: ${what} drawn`);
  assert.ok(b[what].top >= b.head.bottom && b[what].bottom <= b.win.bottom, `${name}: ${what} in the window ${JSON.stringify(b)}`);
  for (const over of ['pill', 'toast']) assert.ok(!meets(b[what], b[over]), `${name}: ${over} over ${what} ${JSON.stringify(b)}`);
}

for (const [w, h] of [[1280, 800], [900, 800]]) {
  test(`at ${w}×${h}: the rows in sight on opening, the last row and the tools clear`, async () => {
    const s = await launch();
    const { page } = s;
    try {
      await page.setViewportSize({ width: w, height: h });
      const p = await addSong(s.app, { bytes: TONE, lines: LINES });
      await openSongView(page, p.id);
      await page.waitForTimeout(0);
      let b = await boxes(page, 0);
      inSight(b, 'row', `${w} opening`);
      inSight(b, 'tools', `${w} opening`);

      // A message then covers neither the tools nor the row the keyboard is on.
      await page.click('#shPlus');
      await waitToast(page, 'כל המילים אוחרו בחצי שנייה');
      b = await boxes(page, 0);
      inSight(b, 'tools', `${w} with a message`);
      inSight(b, 'row', `${w} with a message`);
      await page.click('#toastX');

      // The last row, reached from the keyboard, sits clear of the footer bar.
      await page.focus('#rows .row[data-i="0"] [data-f=text]');
      await page.keyboard.press('Control+End');
      await page.waitForFunction(() => document.activeElement.closest('.row') &&
        document.activeElement.closest('.row').dataset.i === '39');
      await page.waitForFunction(() => {
        const r = document.querySelector('#rows .row[data-i="39"]').getBoundingClientRect();
        const pill = document.querySelector('.sig a').getBoundingClientRect();
        return r.bottom <= pill.top;
      });

      // Tapping the last line ends the session with a message that covers
      // neither the tools nor the row.
      await page.evaluate(() => startTap(S.lines.length - 1));
      await page.keyboard.press(' ');
      await page.waitForFunction(() => !document.querySelector('#sMediaWrap audio').paused);
      await page.keyboard.press(' ');
      await waitToast(page, 'הסנכרון הסתיים ✓ אפשר לנגן ולבדוק.');
      b = await boxes(page, 39);
      inSight(b, 'row', `${w} after tapping`);
      assert.ok(!meets(b.tools, b.toast), `${w} after tapping: the message over the tools ${JSON.stringify(b)}`);
    } finally {
      await s.close();
    }
  });
}
