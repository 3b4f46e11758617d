// Lines in doubt on the real program: stored marks and the live rules shown
// and counted in the editor, the review mode driven by its keys and buttons,
// marks kept or gone after a reload, and the keys panel.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { launch, waitToast } = require('../lib/ui');
const { tone, addSong, openSongView, settled } = require('../lib/songs');
const { round1, notePresses, tapsTaken } = require('../lib/taps');

const TONE = tone(30);

// The marked rows as shown: index and the mark's tooltip.
function marks(page) {
  return page.evaluate(() => [...document.querySelectorAll('#rows .row.doubt')].map(r => {
    const m = r.querySelector('.dMark');
    return [Number(r.dataset.i), m ? m.title : null];
  }));
}

function count(page) {
  return page.evaluate(() => {
    const b = document.getElementById('revBtn');
    return b.hidden ? null : b.textContent;
  });
}

function reviewState(page) {
  return page.evaluate(() => ({
    on: S.reviewing, idx: S.revIdx,
    bar: !document.getElementById('revBar').hidden,
    row: [...document.querySelectorAll('#rows .row.rev')].map(r => Number(r.dataset.i)),
    cur: document.getElementById('kCur').textContent,
    large: document.getElementById('kara').classList.contains('review'),
  }));
}

function player(page) {
  return page.evaluate(() => {
    const m = document.querySelector('#sMediaWrap audio');
    return { t: m.currentTime, paused: m.paused };
  });
}

// Waits until the player plays past `t`.
function playsPast(page, t) {
  return page.waitForFunction(t => {
    const m = document.querySelector('#sMediaWrap audio');
    return !m.paused && m.currentTime > t;
  }, t);
}

async function storedChecks(app, id) {
  return (await app.api('/api/project', { id })).json.lines.map(l => l.check === true);
}

test('stored marks and the live rules mark rows with their reasons, and the count follows edits', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, {
      bytes: TONE,
      lines: [
        { start: 1, end: 3, text: 'a', check: true },
        { start: 4, end: 6, text: 'b', check: true },
        { start: 7, end: 7.1, text: 'c' },      // a tenth of a second
        { start: 9, end: 11, text: 'd' },
        { start: 8, end: 10, text: 'e' },       // before the line above
        { start: 12, end: 14, text: 'f' },
        { start: 40, end: 58, text: 'g' },      // after the 30 s song, and 18 s long
      ],
    });
    assert.deepStrictEqual(await storedChecks(app, p.id), [true, true, false, false, false, false, false],
      'the mark is stored with its line');
    await openSongView(page, p.id);
    await page.waitForFunction(() => document.querySelectorAll('#rows .row.doubt').length === 6);
    assert.deepStrictEqual(await marks(page), [
      [0, 'לבדיקה: הזמן לא ודאי בתמלול'],
      [1, 'לבדיקה: הזמן לא ודאי בתמלול'],
      [2, 'לבדיקה: קצרה מ־0.3 שנייה'],
      [3, 'לבדיקה: מתחילה אחרי השורה שמתחתיה'],
      [4, 'לבדיקה: מתחילה לפני השורה שמעליה'],
      [6, 'לבדיקה: מתחילה אחרי סוף השיר · ארוכה מ־15 שניות'],
    ]);
    assert.strictEqual(await count(page), '⚠️ 6 שורות לבדיקה');
    assert.strictEqual(await page.getAttribute('#rows .row[data-i="4"] .tIn', 'aria-description'),
      'לבדיקה: מתחילה לפני השורה שמעליה');

    // "⏱" and typing a start settle a stored mark, even the same time
    // written otherwise; a start after the line above ends the live doubt.
    await page.click('#rows .row[data-i="0"] [data-a=now]');
    assert.deepStrictEqual(await page.evaluate(() => [S.lines[0].start, S.lines[0].check]), [0, false]);
    await page.fill('#rows .row[data-i="1"] .tIn', '4');
    await page.press('#rows .row[data-i="1"] .tIn', 'Enter');
    await page.fill('#rows .row[data-i="4"] .tIn', '11.5');
    await page.press('#rows .row[data-i="4"] .tIn', 'Enter');
    assert.deepStrictEqual((await marks(page)).map(m => m[0]), [2, 6]);
    assert.strictEqual(await count(page), '⚠️ 2 שורות לבדיקה');

    // A line moved before the one above becomes doubtful at once, and so does
    // the line above it, which it now comes before; removing
    // the short line and the late one leaves nothing to check.
    await page.fill('#rows .row[data-i="5"] .tIn', '5');
    await page.press('#rows .row[data-i="5"] .tIn', 'Enter');
    assert.deepStrictEqual((await marks(page)).map(m => m[0]), [2, 4, 5, 6]);
    await page.fill('#rows .row[data-i="5"] .tIn', '12');
    await page.press('#rows .row[data-i="5"] .tIn', 'Enter');
    await page.click('#rows .row[data-i="6"] [data-a=del]');
    await page.click('#rows .row[data-i="2"] [data-a=del]');
    assert.deepStrictEqual(await marks(page), []);
    assert.strictEqual(await count(page), null, 'the count hides with nothing to check');
    await settled(page);
    assert.deepStrictEqual(await storedChecks(app, p.id), [false, false, false, false, false]);
  } finally {
    await s.close();
  }
});

test('review: Space sets a start, Enter accepts, Alt+→ and R replay, Escape leaves; marks stay only where not fixed', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const texts = ['l1', 'l2', 'l3', 'l4', 'l5', 'l6'];
    const p = await addSong(app, {
      bytes: TONE,
      lines: texts.map((text, i) => ({ start: 2 + 4 * i, end: 5 + 4 * i, text, check: i >= 1 && i <= 4 })),
    });
    await openSongView(page, p.id);
    assert.strictEqual(await count(page), '⚠️ 4 שורות לבדיקה');

    // The count starts the review at the first marked line, played from 2 s before.
    await page.click('#revBtn');
    let st = await reviewState(page);
    assert.deepStrictEqual(st, { on: true, idx: 1, bar: true, row: [1], cur: 'l2', large: true });
    assert.strictEqual(await page.textContent('#revTxt'), 'שורה 2/6 · הזמן לא ודאי בתמלול');
    assert.strictEqual(await page.evaluate(() => document.activeElement === document.body), true);
    await playsPast(page, 4.5);
    assert.strictEqual((await reviewState(page)).cur, 'l2', 'the panel holds the line under review');

    // Space: a tap at the player's time of the key press.
    await notePresses(page);
    await page.keyboard.press(' ');
    const t1 = round1((await tapsTaken(page, { of: [0] }))[0]);
    assert.ok(t1 >= 4.5 && t1 < 8, `tapped at ${t1}`);
    st = await reviewState(page);
    assert.deepStrictEqual([st.idx, st.row, st.cur], [2, [2], 'l3']);
    assert.deepStrictEqual(await page.evaluate(() => [S.lines[1].start, S.lines[1].check]), [t1, false]);
    assert.strictEqual(await page.inputValue('#rows .row[data-i="1"] .tIn'), await page.evaluate(t => mmss(t), t1));
    await playsPast(page, 8);

    // Enter: line 3 is right as it is.
    await page.keyboard.press('Enter');
    st = await reviewState(page);
    assert.deepStrictEqual([st.idx, st.cur], [3, 'l4']);
    assert.deepStrictEqual(await page.evaluate(() => [S.lines[2].start, S.lines[2].check]), [10, false]);

    // Alt+→ moves line 4 a tenth later and plays it again from 2 s before; R replays.
    await playsPast(page, 13.3);
    await page.keyboard.press('Alt+ArrowRight');
    assert.deepStrictEqual(await page.evaluate(() => [S.lines[3].start, S.lines[3].check, S.revIdx]), [14.1, false, 3]);
    let pl = await player(page);
    assert.ok(pl.t >= 12.1 && pl.t < 13.1, `replayed from ${pl.t}`);
    assert.strictEqual(await page.textContent('#revTxt'), 'שורה 4/6 · נבדקה');
    await page.keyboard.press('Alt+ArrowLeft');
    await page.keyboard.press('Alt+ArrowLeft');
    assert.strictEqual(await page.evaluate(() => S.lines[3].start), 13.9);
    await playsPast(page, 13.3);
    await page.keyboard.press('r');
    pl = await player(page);
    assert.ok(pl.t >= 11.9 && pl.t < 12.9, `R replayed from ${pl.t}`);

    // Escape leaves; line 5 is still to check, and Space is the view's again.
    await page.keyboard.press('Escape');
    st = await reviewState(page);
    assert.deepStrictEqual([st.on, st.bar, st.row, st.large], [false, false, [], false]);
    assert.strictEqual(await count(page), '⚠️ שורה אחת לבדיקה');
    assert.deepStrictEqual((await marks(page)).map(m => m[0]), [4]);
    await page.keyboard.press(' ');
    assert.strictEqual((await player(page)).paused, true, 'Space pauses outside the review');
    const at = (await player(page)).t;
    await page.keyboard.press('r');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Alt+ArrowLeft');
    assert.deepStrictEqual(await player(page), { t: at, paused: true }, 'the review keys do nothing outside it');
    assert.deepStrictEqual(await page.evaluate(() => S.lines.map(l => l.start)), [2, t1, 10, 13.9, 18, 22]);

    // After a reload only the line not reached keeps its mark.
    await settled(page);
    assert.deepStrictEqual(await storedChecks(app, p.id), [false, false, false, false, true, false]);
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object' && S.songs.length === 1);
    await openSongView(page, p.id);
    assert.deepStrictEqual(await marks(page), [[4, 'לבדיקה: הזמן לא ודאי בתמלול']]);

    // The buttons do the same; after the last line the review says how many were fixed.
    await page.click('#revBtn');
    assert.deepStrictEqual((await reviewState(page)).idx, 4);
    await page.click('#revOk');
    const bar = await waitToast(page, 'הבדיקה הסתיימה ✓ שורה אחת תוקנה.');
    assert.strictEqual(bar.bad, false);
    st = await reviewState(page);
    assert.deepStrictEqual([st.on, st.bar], [false, false]);
    assert.strictEqual((await player(page)).paused, true);
    assert.strictEqual(await count(page), null);
    await settled(page);
    assert.deepStrictEqual(await storedChecks(app, p.id), [false, false, false, false, false, false]);
  } finally {
    await s.close();
  }
});

test('tap synchronisation and the review take turns, and a line removed under the review moves it on', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, {
      bytes: TONE,
      lines: ['x1', 'x2', 'x3'].map((text, i) => ({ start: 2 + 4 * i, end: 5 + 4 * i, text, check: i > 0 })),
    });
    await openSongView(page, p.id);
    await page.click('#revBtn');
    await page.click('#rows .row[data-i="0"] [data-a=del]');
    let st = await reviewState(page);
    assert.deepStrictEqual([st.on, st.idx, st.row, st.cur], [true, 0, [0], 'x2'], 'the same line stays under review');
    assert.strictEqual(await page.textContent('#revTxt'), 'שורה 1/2 · הזמן לא ודאי בתמלול');
    await page.click('#rows .row[data-i="0"] [data-a=del]');
    st = await reviewState(page);
    assert.deepStrictEqual([st.on, st.idx, st.row, st.cur], [true, 0, [0], 'x3'], 'the line now in its place');

    await page.click('#tapBtn');
    st = await reviewState(page);
    assert.deepStrictEqual([st.on, st.bar, await page.evaluate(() => S.tapping)], [false, false, true]);
    await page.click('#revBtn');
    assert.deepStrictEqual([(await reviewState(page)).on, await page.evaluate(() => S.tapping)], [true, false]);
    await page.click('#rows .row[data-i="0"] [data-a=del]');
    st = await reviewState(page);
    assert.deepStrictEqual([st.on, st.bar, await count(page)], [false, false, null], 'no lines: the review ends');
  } finally {
    await s.close();
  }
});

test('the keys panel lists the keys of the view and its modes from the action table', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, lines: [{ start: 1, end: 3, text: 'a' }] });
    await openSongView(page, p.id);
    await page.click('#keysBtn');
    assert.strictEqual(await page.isVisible('#keysDlg'), true);
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    assert.deepStrictEqual(await page.evaluate(() => [document.querySelector('.layout').inert,
      document.getElementById('keysDlg').contains(document.activeElement)]), [true, true],
    'the view behind the panel is out of reach');
    const listed = () => page.evaluate(() => [...document.querySelectorAll('#keysList h3')].map(h => [
      h.textContent,
      [...h.nextElementSibling.querySelectorAll('dt')].map(dt => dt.textContent),
    ]));
    assert.deepStrictEqual(await listed(), [
      ['בשיר', ['F', '?', 'Ctrl+Z', 'Ctrl+Y / Ctrl+Shift+Z', '<', '>', 'רווח']],
      ['בשורות (גם בתוך שדה)', ['S', 'R', 'Ctrl+Enter', 'Ctrl+Backspace', 'Alt+←', 'Alt+→', 'Alt+Shift+←', 'Alt+Shift+→', 'Alt+V', '↓', '↑', '← / →', 'Home / End',
        'Ctrl+Home / Ctrl+End', 'Page Up / Page Down']],
      ['בסנכרון בהקשה', ['רווח / Enter', 'W', 'E', 'Esc']],
      ['בבדיקת השורות', ['רווח', 'Enter', 'Alt+←', 'Alt+→', 'R', 'Esc']],
      ['בתזמון שורה מחדש (R)', ['רווח / Enter', 'Esc']],
      ['בקריוקי במסך מלא', ['רווח', 'Page Down / Page Up']],
      ['בגל הקול (הזמן רץ משמאל לימין)', ['← / →', '+ / −', 'Home / End']],
      ['בכיול ההקשה', ['רווח / Enter']],
      ['בזמן התמלול', ['Esc']],
      ['בבחירת השירים לשירון', ['Alt+↑ / Alt+↓']],
    ]);
    await page.keyboard.press('Escape');
    assert.strictEqual(await page.isVisible('#keysDlg'), false);
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'keysBtn');

    // A key added to the table shows in the panel, under its mode.
    await page.evaluate(() => {
      document.activeElement.blur();
      ACTIONS.push({ name: 'probe', key: 'w', mode: 'waveform', help: 'בדיקה', when: songKeys, run: () => {} });
    });
    await page.keyboard.press('?');
    assert.strictEqual(await page.isVisible('#keysDlg'), true);
    assert.deepStrictEqual((await listed()).pop(), ['עוד', ['w']]);
    await page.click('#keysX');
    assert.strictEqual(await page.isVisible('#keysDlg'), false);
  } finally {
    await s.close();
  }
});

// Which way a lone "<" or ">" drawn in `box` points: the glyph's middle row is
// inked nearest the side it points to.
async function pointsLeft(page, box) {
  // The viewport as it stands: the element's own screenshot would scroll it
  // into view first and so draw it again.
  const png = (await page.screenshot()).toString('base64');
  const at = await page.locator(box).boundingBox();
  return page.evaluate(async ([png, at]) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + png;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = Math.round(at.width); c.height = Math.round(at.height);
    const g = c.getContext('2d');
    g.drawImage(img, -Math.round(at.x), -Math.round(at.y));
    const { data, width, height } = g.getImageData(0, 0, c.width, c.height);
    const ink = [];   // the white glyph's pixels, inside the key's border
    for (let y = 4; y < height - 5; y++) for (let x = 4; x < width - 4; x++) {
      const i = (y * width + x) * 4;
      if (data[i] > 200 && data[i + 1] > 200 && data[i + 2] > 200) ink.push([x, y]);
    }
    const ys = ink.map(p => p[1]);
    const xs = ink.map(p => p[0]);
    const mid = Math.round((Math.min(...ys) + Math.max(...ys)) / 2);
    const row = ink.filter(p => Math.abs(p[1] - mid) <= 1).map(p => p[0]);
    const centre = (Math.min(...xs) + Math.max(...xs)) / 2;
    return row.reduce((a, x) => a + x, 0) / row.length < centre;
  }, [png, at]);
}

test('the keys panel draws "<" and ">" as they are, not mirrored by the right-to-left page', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, lines: [{ start: 1, end: 3, text: 'אחת' }] });
    await openSongView(page, p.id);
    await page.click('#keysBtn');
    await page.waitForFunction(() => !document.querySelector('.keysDlg').getAnimations().length);
    const key = help => `#keysList dt:has(+ dd:text-is("${help}")) kbd`;
    assert.strictEqual(await pointsLeft(page, key('ניגון איטי יותר')), true, '"<" for slower');
    assert.strictEqual(await pointsLeft(page, key('ניגון מהיר יותר')), false, '">" for faster');
  } finally {
    await s.close();
  }
});
