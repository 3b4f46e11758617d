// The song view: the karaoke panel and the video subtitle following the real
// player, the line editor's edits and their timed saves, the end tidying, and
// the delete and "again" actions.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { launch, toastNow, waitToast, text, shown } = require('../lib/ui');
const { waitUntil } = require('../lib/wait');
const { sleep, startApp } = require('../lib/app');
const { tone, video, addSong, openSongView, seek, panel, watchSaves, settled, storedSong } = require('../lib/songs');

// Media is made before any program starts (making it blocks this process).
const TONE = tone(30);
const CLIP = video(12);

// Waits until the page has no save waiting and none on the way.
const playing = page => page.evaluate(() => !document.querySelector('#sMediaWrap > audio, #sMediaWrap > video').paused);

// An element's box in window coordinates, and the band of the window that
// the sticky header above and the footer bar below leave free.
function box(page, selector) {
  return page.evaluate(sel => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return { top: r.top, bottom: r.bottom };
  }, selector);
}
function band(page) {
  return page.evaluate(() => ({
    top: document.querySelector('.top').getBoundingClientRect().bottom,
    bottom: document.querySelector('.sig a').getBoundingClientRect().top,
  }));
}

test('the karaoke panel follows the player: before, inside, between and after lines', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, {
      bytes: TONE,
      lines: [
        { start: 2, end: 5, text: 'שורה ראשונה', trans: 'first' },
        { start: 6, end: 9, text: 'Second line' },
        { start: 9.5, end: 11, text: 'out of order' },
        { start: 12, end: 15, text: 'last line', trans: 'אחרונה' },
      ],
    });
    await openSongView(page, p.id);
    const first = 'שורה ראשונה';
    const none = { prev: '', cur: '♪', lit: false, tr: '', next: first, sub: undefined, row: -1 };
    assert.deepStrictEqual(await panel(page), none, 'at 0 before playing');

    // The third line is typed to start before the second: it is never current.
    await page.fill('#rows .row[data-i="2"] .tIn', '0:04');
    await page.press('#rows .row[data-i="2"] .tIn', 'Enter');
    assert.strictEqual(await page.inputValue('#rows .row[data-i="2"] .tIn'), '0:04.0');

    const line = (prev, cur, lit, tr, next, row) => ({ prev, cur, lit, tr, next, sub: undefined, row });
    const cases = [
      [0.5, none, 'before the first line'],
      [1.96, line('', first, true, 'first', 'Second line', 0), 'a line counts from 0.05 s early'],
      [3, line('', first, true, 'first', 'Second line', 0), 'inside the first line'],
      [4.5, line('', first, true, 'first', 'Second line', 0), 'past the early-typed start, the line above stays'],
      [5.5, line('', first, false, '', 'Second line', 0), 'in the gap after it: current but unlit'],
      [7, line(first, 'Second line', true, '', 'out of order', 1), 'the second line'],
      [10, line(first, 'Second line', false, '', 'out of order', 1), 'the early-typed line is skipped'],
      [13, line('out of order', 'last line', true, 'אחרונה', '', 3), 'the last line'],
      [20, line('out of order', 'last line', false, '', '', 3), 'after the last line ends'],
    ];
    for (const [t, want, what] of cases) assert.deepStrictEqual(await seek(page, t), want, what);
    assert.strictEqual(await page.evaluate(() => document.getElementById('kBar').style.width), '66.67%');
    assert.strictEqual(await page.locator('#rows .row.cur').count(), 1);
  } finally {
    await s.close();
  }
});

test('a video shows the sung line as a subtitle over the picture', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, {
      name: 'clip.webm', bytes: CLIP,
      lines: [{ start: 1, end: 3, text: 'ראשונה בסרטון' }, { start: 5, end: 7, text: 'second <b>line</b>' }],
    });
    await openSongView(page, p.id);
    assert.strictEqual(await page.evaluate(() => document.querySelector('#sMediaWrap > *').tagName), 'VIDEO');
    const subs = [];
    for (const t of [0.5, 2, 4, 6, 8]) subs.push((await seek(page, t)).sub);
    assert.deepStrictEqual(subs, [null, 'ראשונה בסרטון', null, 'second <b>line</b>', null]);
    assert.strictEqual(await page.locator('#sMediaWrap .sub b').count(), 0, 'text is never markup');
    await seek(page, 6);
    const box = await page.evaluate(() => {
      const r = document.querySelector('#sMediaWrap .sub').getBoundingClientRect();
      const v = document.querySelector('#sMediaWrap video').getBoundingClientRect();
      return { inside: r.left > v.left && r.right < v.right, fromBottom: Math.round(v.bottom - r.bottom) };
    });
    assert.deepStrictEqual(box, { inside: true, fromBottom: 58 });
  } finally {
    await s.close();
  }
});

test('typing is saved once, 900 ms after the last keystroke, and Space types in a field', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { lines: [{ start: 1, end: 3, text: 'אחת' }, { start: 4, end: 6, text: 'two' }] });
    await openSongView(page, p.id);
    const saves = watchSaves(page);
    await page.evaluate(() => document.getElementById('rows').addEventListener('input', () => {
      window.lastKey = Date.now();
    }));
    await page.click('#rows .row[data-i="1"] [data-f=text]');
    await page.keyboard.press('End');
    await page.keyboard.type(' and three', { delay: 120 });
    const last = await page.evaluate(() => window.lastKey);
    assert.strictEqual(await text(page, '#saved'), '…');
    assert.strictEqual(await page.evaluate(() => document.querySelector('#sMediaWrap audio').paused), true,
      'Space in a text field does not start the player');
    await settled(page);
    assert.strictEqual(saves.length, 1);
    const after = saves[0].at - last;
    assert.ok(after >= 850 && after < 3000, `saved ${after} ms after the last key`);
    assert.deepStrictEqual(saves[0].body.lines.map(l => l.text), ['אחת', 'two and three']);
    assert.strictEqual((await storedSong(s.app, p.id)).lines[1].text, 'two and three');

    // The title too; the song list follows without a reload.
    await page.fill('#sTitle', '  שם חדש ');
    await settled(page);
    assert.strictEqual((await storedSong(s.app, p.id)).title, 'שם חדש');
    assert.strictEqual(await text(page, '#songs .songRow[aria-current=true] .sT'), 'שם חדש');

    // Space outside the fields plays and pauses.
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press(' ');
    await page.waitForFunction(() => !document.querySelector('#sMediaWrap audio').paused);
    await page.keyboard.press(' ');
    await page.waitForFunction(() => document.querySelector('#sMediaWrap audio').paused);
  } finally {
    await s.close();
  }
});

test('start times, adding, deleting and shifting lines; quick edits make one save', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, {
      lines: [{ start: 0.3, end: 0.4, text: 'one' }, { start: 5, end: 8, text: 'two' }, { start: 190, end: 200, text: 'three' }],
    });
    await openSongView(page, p.id);
    const saves = watchSaves(page);
    const starts = () => page.evaluate(() => S.lines.map(l => l.start));

    // A typed time, with a comma for the point.
    const field = '#rows .row[data-i="1"] .tIn';
    await page.fill(field, ' 1:23,4 ');
    await page.press(field, 'Enter');
    assert.strictEqual(await page.inputValue(field), '1:23.4');
    assert.deepStrictEqual(await starts(), [0.3, 83.4, 190]);
    await settled(page);
    assert.strictEqual((await storedSong(s.app, p.id)).lines[1].start, 83.4);

    // Refused on leaving the field, and put back.
    await page.fill(field, '1:2:3');
    await page.press(field, 'Tab');
    assert.deepStrictEqual(await toastNow(page), { shown: true, text: 'כתבו זמן כמו 1:23.4', bad: true, buttons: [] });
    assert.strictEqual(await page.inputValue(field), '1:23.4');
    assert.deepStrictEqual(await starts(), [0.3, 83.4, 190]);

    // "＋" after the last line, which ends at 200 s, and between two lines.
    await page.click('#rows .row[data-i="2"] [data-a=add]');
    assert.deepStrictEqual(await page.evaluate(() => S.lines[3]), { start: 200, end: 203, text: '', trans: '' });
    assert.strictEqual(await page.evaluate(() => document.activeElement.closest('.row').dataset.i), '3');
    assert.strictEqual(await page.getAttribute('#rows .row[data-i="3"] [data-f=text]', 'aria-label'), 'שורה 4');
    await page.click('#rows .row[data-i="1"] [data-a=add]');
    assert.deepStrictEqual(await page.evaluate(() => S.lines[2]), { start: 136.7, end: 190, text: '', trans: '' });
    // "🗑" removes without asking.
    await page.click('#rows .row[data-i="2"] [data-a=del]');
    await page.click('#rows .row[data-i="3"] [data-a=del]');
    assert.deepStrictEqual(await page.evaluate(() => S.lines.map(l => l.text)), ['one', 'two', 'three']);
    assert.strictEqual(await page.locator('#rows .row').count(), 3);

    // Shifting earlier stops where the earliest line reaches 0: every line
    // moves by the same 0.3 s and keeps its distance from the others.
    await page.click('#shMinus');
    assert.deepStrictEqual(await toastNow(page), { shown: true, text: 'כל המילים הוקדמו עד 0:00', bad: false, buttons: [] });
    assert.deepStrictEqual(await starts(), [0, 83.1, 189.7]);
    assert.strictEqual(await page.inputValue('#rows .row[data-i="0"] .tIn'), '0:00.0');
    await settled(page);
    assert.deepStrictEqual((await storedSong(s.app, p.id)).lines.map(l => [l.start, l.end]), [[0, 0.1], [83.1, 91.1], [189.7, 199.7]]);
    await page.click('#shMinus');
    assert.deepStrictEqual(await toastNow(page),
      { shown: true, text: 'אי אפשר להקדים יותר: המילים כבר מתחילות ב-0:00', bad: false, buttons: [] });
    assert.deepStrictEqual(await starts(), [0, 83.1, 189.7]);

    // Two edits 200 ms apart: one save, 300 ms after the second.
    saves.length = 0;
    const second = await page.evaluate(async () => {
      document.getElementById('shPlus').click();
      await new Promise(r => setTimeout(r, 200));
      document.getElementById('shMinus').click();
      return Date.now();
    });
    await settled(page);
    assert.strictEqual(saves.length, 1);
    assert.ok(saves[0].at - second >= 250, `saved ${saves[0].at - second} ms after the second edit`);
    assert.deepStrictEqual((await storedSong(s.app, p.id)).lines.map(l => [l.start, l.end, l.text]),
      [[0, 0.1, 'one'], [83.1, 91.1, 'two'], [189.7, 199.7, 'three']]);
  } finally {
    await s.close();
  }
});

test('the end tidying before a save', async () => {
  const s = await launch();
  try {
    const cases = [
      // [lines as [start, end], ends after tidying, what]
      [[[0, 9.6], [10, 12]], [10, 12], 'a short gap is closed'],
      [[[0, 9.4], [10, 12]], [9.4, 12], 'a gap of 0.6 s stays'],
      [[[0, 11], [10, 12]], [10, 12], 'an overlap ends at the next start'],
      [[[5, 0], [8, 10]], [8, 10], 'no usable end runs to the next line'],
      [[[5, 5]], [9], 'the last line without an end gets 4 s'],
      [[[0, 30], [40, 42]], [8, 42], 'a line before a long gap is cut to 8 s'],
      [[[0, 0], [20, 22]], [8, 22], 'an untimed end before a long gap: 8 s'],
      [[[0, 12], [20, 22]], [12, 22], 'exactly 12 s is kept'],
      [[[10, 0], [5, 7]], [14, 7], 'before an earlier-starting line only the 4 s rule'],
      [[[10, 30], [5, 7]], [30, 7], 'and no cut'],
      [[[1.23, 1.1], [1.26, 1.3]], [1.26, 1.3], 'the next start as it is'],
    ];
    const got = await s.page.evaluate(cases => cases.map(([lines]) => {
      const ls = lines.map(([start, end]) => ({ start, end, text: '', trans: '' }));
      fixEnds(ls);
      return ls.map(l => l.end);
    }), cases);
    cases.forEach(([, want, what], i) => assert.deepStrictEqual(got[i], want, what));
  } finally {
    await s.close();
  }
});

test('deleting the song asks first and drops unsaved edits; "again" saves and comes back', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const keep = await addSong(s.app, { title: 'נשאר', lines: [{ start: 1, end: 2, text: 'x' }] });
    const p = await addSong(s.app, { title: 'לא ימחק', lines: [{ start: 1, end: 2, text: 'a' }] });
    await openSongView(page, p.id);

    // "again": the edit is saved first, and closing the form comes back.
    await page.fill('#rows .row[data-i="0"] [data-f=text]', 'a2');
    await page.click('#sAgain');
    assert.strictEqual(await page.evaluate(() => S.view), 'new');
    assert.strictEqual(await text(page, '#nTitleH'), 'תמלול מחדש');
    await waitUntil(page, async id => (await call('/api/project', { id })).lines[0].text === 'a2', p.id);
    await page.click('#nX');
    assert.strictEqual(await page.evaluate(() => S.view), 'song');
    assert.strictEqual(await page.inputValue('#rows .row[data-i="0"] [data-f=text]'), 'a2');

    await page.click('#sDel');
    assert.strictEqual(await text(page, '#askT'), 'מחיקת השיר');
    assert.strictEqual(await text(page, '#askP'), '"לא ימחק" והתמלול שלו יימחקו מהתוכנה. ' +
      'הקובץ המקורי במחשב וקבצים ששמרתם בתיקיית התמלולים לא יימחקו.');
    await page.click('#askNo');
    assert.strictEqual(await page.evaluate(() => S.view), 'song');
    assert.strictEqual((await storedSong(s.app, p.id)).title, 'לא ימחק');

    // An edit still waiting for its save is dropped with the song.
    const saves = watchSaves(page);
    await page.evaluate(() => {
      const title = document.getElementById('sTitle');
      title.value = 'השיר שלי';
      title.dispatchEvent(new Event('input', { bubbles: true }));
      document.getElementById('sDel').click();
      document.getElementById('askYes').click();
    });
    await waitToast(page, 'השיר נמחק');
    assert.strictEqual(await page.evaluate(() => S.view), 'home');
    await sleep(1200);
    assert.deepStrictEqual(saves, [], 'the unsaved title is not sent');
    assert.deepStrictEqual((await s.app.api('/api/projects')).json.map(x => x.id), [keep.id]);
    assert.deepStrictEqual(await page.evaluate(() => S.songs.map(x => x.title)), ['נשאר']);
    assert.strictEqual(await shown(page, '#vSong'), false);
  } finally {
    await s.close();
  }
});

test('closing the window keeps a long Hebrew edit: by keep-alive, or as a draft offered back', async () => {
  const s = await launch();
  let app = s.app;
  try {
    // Hebrew takes two bytes a letter: 20,000 letters make a body of about
    // 40 KB, within keep-alive's 64 KiB; 40,000 make about 80 KB, beyond it.
    // The draft case comes last: it ends the program with the window.
    const cases = [['about 40 KB', 20000, 'keep-alive'], ['about 80 KB', 40000, 'draft']];
    const fixed = 'שורה שתוקנה רגע לפני הסגירה';
    const edited = async id => (await app.api('/api/project', { id })).json.lines[7].text === fixed;
    for (const [what, letters, way] of cases) {
      const lines = Array.from({ length: 100 }, (_, i) =>
        ({ start: i * 2, end: i * 2 + 1.5, text: 'שלום'.repeat(letters / 400) }));
      const p = await addSong(app, { bytes: TONE, lines });
      const page = await s.context.newPage();
      await page.goto(app.base + '/');
      await openSongView(page, p.id);
      await page.fill('#rows .row[data-i="7"] [data-f=text]', fixed);
      const body = await page.evaluate(() => {
        const text = JSON.stringify({ id: S.cur.id, title: S.cur.title, lines: S.lines });
        return { chars: text.length, bytes: new Blob([text]).size };
      });
      assert.ok(body.chars < 60000, what + ': short enough in letters for a count by letters');
      assert.strictEqual(body.bytes > 65536, way === 'draft', what + ': ' + body.bytes + ' bytes');

      if (way === 'keep-alive') {
        await page.close({ runBeforeUnload: true });
        const end = Date.now() + 3000;
        while (!await edited(p.id) && Date.now() < end) await sleep(50);
        assert.ok(await edited(p.id), what + ' reaches the server');
        continue;
      }
      // The program is gone before the window closes, so only the draft
      // can bring the edit back; it is offered in the next run.
      await app.stop();
      await page.close({ runBeforeUnload: true });
      app = await startApp({ home: app.home });
      assert.strictEqual(await edited(p.id), false);
      const again = await s.context.newPage();
      await again.goto(app.base + '/');
      await openSongView(again, p.id);
      const bar = await waitToast(again, /^נמצאו שינויים שלא נשמרו/);
      assert.deepStrictEqual(bar.buttons, ['שחזור', 'מחיקה']);
      await again.click('#toastBtns .btn--gold');
      assert.strictEqual(await again.inputValue('#rows .row[data-i="7"] [data-f=text]'), fixed);
      await again.waitForFunction(() => !S.dirty && document.getElementById('saved').textContent === 'נשמר ✓');
      assert.ok(await edited(p.id), what + ' comes back as the draft and is saved');
      // Restored, the draft is gone: opening the song again offers nothing.
      await again.reload();
      await openSongView(again, p.id);
      await sleep(300);
      assert.strictEqual((await toastNow(again)).shown, false);
      assert.strictEqual(await again.evaluate(() => Object.keys(localStorage).filter(k => k.startsWith(DRAFT)).length), 0);
    }
  } finally {
    if (app !== s.app) await app.stop();
    await s.close();
  }
});

test('closing the window sends the pending edit', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { lines: [{ start: 1, end: 2, text: 'before' }] });
    await openSongView(page, p.id);
    await page.fill('#rows .row[data-i="0"] [data-f=text]', 'after');
    assert.strictEqual(await page.evaluate(() => S.dirty), true, 'the timed save has not run yet');
    await page.close({ runBeforeUnload: true });
    const end = Date.now() + 3000;
    while ((await storedSong(s.app, p.id)).lines[0].text !== 'after' && Date.now() < end) await sleep(50);
    assert.strictEqual((await storedSong(s.app, p.id)).lines[0].text, 'after');
  } finally {
    await s.close();
  }
});

test('a refused save shows where the save state shows, and exports and printing wait for one that goes through', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const folder = (await s.state()).folder;
    const p = await addSong(app, { bytes: TONE, lines: [{ start: 1, end: 3, text: 'before' }] });
    // A song stored with a title longer than a save accepts, as uploads made
    // them before long names were cut.
    const file = path.join(app.home, '.local/share/Lyrafon/projects', p.id, 'project.json');
    fs.writeFileSync(file, JSON.stringify({ ...JSON.parse(fs.readFileSync(file, 'utf8')), title: 'x'.repeat(130) }));
    await openSongView(page, p.id);
    const windows = [];
    page.context().on('page', w => windows.push(w));

    await page.fill('#rows .row[data-i="0"] [data-f=text]', 'after');
    const refused = 'שם השיר ארוך מדי (עד 120 תווים)';
    assert.strictEqual((await waitToast(page, refused)).bad, true);
    assert.strictEqual(await text(page, '#saved'), '⚠ לא נשמר: ' + refused);
    assert.strictEqual(await page.evaluate(() => S.dirty), true, 'the edit stays unsaved');

    // No file and no print from the older lines the server still holds.
    for (const button of ['#eTxt', '#ePrint']) {
      await page.evaluate(() => hideToast());
      await page.click(button);
      const bar = await waitToast(page, 'השינויים האחרונים לא נשמרו. תקנו ונסו שוב.');
      assert.strictEqual(bar.bad, true, button);
      assert.strictEqual(await shown(page, '#busy'), false, button);
      assert.strictEqual(await text(page, '#saved'), '⚠ לא נשמר: ' + refused, button);
    }
    assert.deepStrictEqual(fs.existsSync(folder) ? fs.readdirSync(folder) : [], []);
    assert.strictEqual(windows.length, 0);

    // A shorter title goes through: the state clears and the export holds the edit.
    await page.fill('#sTitle', 'קצר');
    await settled(page);
    await page.click('#eTxt');
    assert.strictEqual((await waitToast(page, /^נשמר: /)).text, 'נשמר: קצר.txt');
    assert.match(fs.readFileSync(path.join(folder, 'קצר.txt'), 'utf8'), /after/);
  } finally {
    await s.close();
  }
});

test('the focus waits in the editor; after a pointer click Space plays, and a button reached by keyboard keeps Space', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, {
      bytes: TONE, lines: [{ start: 1, end: 3, text: 'one' }, { start: 4, end: 6, text: 'two' }, { start: 7, end: 9, text: 'three' }],
    });
    await openSongView(page, p.id);
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'rows', 'the editor holds the focus');
    const starts = () => page.evaluate(() => S.lines.map(l => l.start));
    await page.keyboard.press(' ');
    await page.waitForFunction(() => !document.querySelector('#sMediaWrap audio').paused);
    await page.keyboard.press(' ');
    await page.waitForFunction(() => document.querySelector('#sMediaWrap audio').paused);

    // "⏱" clicked at 5 s; Space then plays and pauses instead of stamping again.
    await seek(page, 5);
    await page.click('#rows .row[data-i="1"] [data-a=now]');
    assert.deepStrictEqual(await starts(), [1, 5, 7]);
    await page.keyboard.press(' ');
    await page.waitForFunction(() => !document.querySelector('#sMediaWrap audio').paused);
    await sleep(300);
    await page.keyboard.press(' ');
    await page.waitForFunction(() => document.querySelector('#sMediaWrap audio').paused);
    assert.deepStrictEqual(await starts(), [1, 5, 7]);

    // "▶" clicked: Space pauses, it does not start the line over.
    await page.click('#rows .row[data-i="0"] [data-a=play]');
    await page.waitForFunction(() => document.querySelector('#sMediaWrap audio').currentTime > 1.3);
    await page.keyboard.press(' ');
    await page.waitForFunction(() => document.querySelector('#sMediaWrap audio').paused);
    assert.ok(await page.evaluate(() => document.querySelector('#sMediaWrap audio').currentTime) > 1.3);

    // The same "⏱" reached by the keyboard: Space and Enter press it.
    await seek(page, 8.2);
    await page.focus('#rows .row[data-i="2"] [data-a=now]');
    await page.keyboard.press(' ');
    assert.deepStrictEqual(await starts(), [1, 5, 8.2]);
    await seek(page, 8.5);
    await page.keyboard.press('Enter');
    assert.deepStrictEqual(await starts(), [1, 5, 8.5]);
    assert.strictEqual(await playing(page), false);
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.a), 'now');
  } finally {
    await s.close();
  }
});

test('in one column, a song opens at its view, and the tapped row and the last rows stay clear of the footer and messages', async () => {
  const s = await launch();
  const { page } = s;
  try {
    await page.setViewportSize({ width: 900, height: 700 });
    const lines = Array.from({ length: 24 }, (_, i) => ({ start: 1 + i, end: 2 + i, text: 'שורה ' + (i + 1) }));
    const p = await addSong(s.app, { bytes: TONE, lines });
    for (let i = 0; i < 3; i++) await addSong(s.app, { bytes: TONE, title: 'עוד ' + i });
    await openSongView(page, p.id);
    const free = await band(page);
    const view = await box(page, '#vSong');
    // The view is reached, and as far past its top as its first row needs.
    assert.ok(view.top < free.top + 40, `song view at ${view.top}, header ends at ${free.top}`);
    const first = await box(page, '#rows .row[data-i="0"]');
    assert.ok(first.top >= free.top && first.bottom <= free.bottom, `first row at ${first.top}..${first.bottom}`);

    // The row asked for by a tap is brought into the window itself.
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.evaluate(() => startTap(20));
    await page.waitForFunction(() => {
      const r = document.querySelector('#rows .row.tap').getBoundingClientRect();
      return r.top >= document.querySelector('.top').getBoundingClientRect().bottom &&
        r.bottom <= document.querySelector('.sig a').getBoundingClientRect().top;
    }, null, { timeout: 5000 });
    await page.evaluate(() => endTap());

    // A message on screen: the page still scrolls its last buttons above it.
    await page.evaluate(() => {
      toast('נשמר: שיר.docx', false, [{ label: 'פתיחה', gold: true, run() {} }, { label: 'פתיחת התיקייה', run() {} }]);
      window.scrollTo(0, document.documentElement.scrollHeight);
    });
    const msg = await box(page, '#toast');
    assert.ok((await box(page, '#eFolder')).bottom <= msg.top, 'the last export button clears the message');
    // A row reached by Tab stops clear of the footer bar and the message.
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.focus('#rows .row[data-i="23"] [data-f=text]');
    const row = await box(page, '#rows .row[data-i="23"] [data-f=text]');
    const after = await band(page);
    assert.ok(row.top >= after.top && row.bottom <= msg.top, `row at ${row.top}..${row.bottom}, message at ${msg.top}`);
  } finally {
    await s.close();
  }
});

test('the page\'s full-screen button takes the video and its subtitle into full screen together', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { name: 'clip.webm', bytes: CLIP, lines: [{ start: 1, end: 5, text: 'כתובית במסך מלא' }] });
    await openSongView(page, p.id);
    const full = '#sMediaWrap .fullBtn';
    assert.deepStrictEqual(await page.evaluate(sel => {
      const b = document.querySelector(sel);
      return [b.getAttribute('aria-label'), b.getAttribute('aria-pressed'),
        document.querySelector('#sMediaWrap video').controlsList.contains('nofullscreen')];
    }, full), ['מסך מלא עם הכתוביות', 'false', true]);

    // The button's state follows the page's fullscreenchange handler, which
    // runs after the document has changed: wait for the button itself.
    await page.click(full);
    await page.waitForFunction(sel => document.querySelector(sel).getAttribute('aria-pressed') === 'true', full);
    assert.strictEqual(await page.evaluate(() => document.fullscreenElement === document.getElementById('sMediaWrap')), true);
    assert.strictEqual((await seek(page, 2)).sub, 'כתובית במסך מלא');
    const shown = await page.evaluate(() => {
      const sub = document.querySelector('#sMediaWrap .sub');
      const r = sub.getBoundingClientRect();
      return document.fullscreenElement.contains(sub) && r.height > 0 && r.bottom <= innerHeight && r.top >= 0;
    });
    assert.strictEqual(shown, true, 'the subtitle shows inside the full screen');
    // The button follows the change event, which may come after the element is set.
    await page.waitForFunction(sel => document.querySelector(sel).getAttribute('aria-pressed') === 'true', full);

    await page.click(full);
    await page.waitForFunction(sel => document.querySelector(sel).getAttribute('aria-pressed') === 'false', full);
    assert.strictEqual(await page.evaluate(() => document.fullscreenElement), null);
  } finally {
    await s.close();
  }
});
