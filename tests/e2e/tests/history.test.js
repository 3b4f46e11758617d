// Undo and redo on the real program: each kind of change undone and redone
// with the saved lines checked after every step, fine nudges from the keys,
// the history after a reload, and each song's history kept apart.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { launch, waitToast } = require('../lib/ui');
const { sleep } = require('../lib/app');
const { tone, addSong, openSongView, seek, playFor, settled, storedLines } = require('../lib/songs');

const TONE = tone(30);
const MINUTE = tone(60);

const LINES = [
  { start: 2, end: 4, text: 'one', trans: '' },
  { start: 5, end: 7, text: 'two', trans: '' },
  { start: 8, end: 10, text: 'three', trans: '', stanza: true },
  { start: 11, end: 13, text: 'four', trans: '' },
];

// Waits for the page's save of the latest change to be answered.
// Waits until the server holds `want`, then checks it.
async function holds(app, id, want, why) {
  const end = Date.now() + 5000;
  let got;
  while (Date.now() < end) {
    got = await storedLines(app, id);
    if (JSON.stringify(got) === JSON.stringify(want)) break;
    await sleep(100);
  }
  assert.deepStrictEqual(got, want, why);
}

const field = (i, f) => `#rows .row[data-i="${i}"] [data-f=${f}]`;
const button = (i, a) => `#rows .row[data-i="${i}"] [data-a=${a}]`;

// Each change as a user makes it, and how its saved lines differ.
const CHANGES = [
  ['text typed in one go', async page => {
    await page.click(field(1, 'text'));
    await page.keyboard.press('End');
    await page.keyboard.type(' and more');
    await page.keyboard.press('Shift+Tab');   // leaves the field
  }, lines => lines[1].text === 'two and more'],
  ['a start typed', async page => {
    await page.fill(field(2, 'start'), '0:08.6');
    await page.keyboard.press('Enter');
  }, lines => lines[2].start === 8.6],
  ['a line added', async page => page.click(button(0, 'add')), lines => lines.length === 5],
  ['a line deleted (its stanza passes on)', async page => page.click(button(2, 'del')),
    lines => lines.length === 3 && lines[2].text === 'four' && lines[2].stanza === true],
  ['all lines shifted', async page => page.click('#shPlus'), lines => lines[0].start === 2.5 && lines[3].start === 11.5],
  ['a tap', async page => {
    await seek(page, 4);
    await page.evaluate(() => startTap(1));
    await page.evaluate(() => document.querySelector('#sMediaWrap audio').play());
    await page.waitForFunction(() => document.querySelector('#sMediaWrap audio').currentTime > 4.3);
    await page.keyboard.press(' ');
    await page.evaluate(() => document.querySelector('#sMediaWrap audio').pause());
  }, lines => lines[1].start > 4 && lines[1].start < 5],
  ['a nudge later', async page => {
    await page.click(field(3, 'text'));
    await page.keyboard.press('Alt+ArrowRight');
  }, lines => lines[3].start === 11.1 && lines[2].start === 8],
  ['a nudge earlier', async page => {
    await page.click(field(3, 'text'));
    await page.keyboard.press('Alt+ArrowLeft');
  }, lines => lines.map(l => l.start).join() === '2,5,8,10.9'],
  ['a nudge of a line and those after it, earlier', async page => {
    await page.click(field(1, 'start'));
    await page.keyboard.press('Alt+Shift+ArrowLeft');
  }, lines => lines.map(l => l.start).join() === '2,4.9,7.9,10.9'],
  ['a nudge of a line and those after it, later', async page => {
    await page.click(field(2, 'text'));
    await page.keyboard.press('Alt+Shift+ArrowRight');
  }, lines => lines.map(l => l.start).join() === '2,5,8.1,11.1'],
];

test('each kind of change is undone and redone, and every step is saved', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    for (const [name, change, shows] of CHANGES) {
      const p = await addSong(app, { bytes: TONE, lines: LINES, title: name });
      await openSongView(page, p.id);
      const before = await storedLines(app, p.id);
      assert.strictEqual(await page.locator('#undoBtn').isDisabled(), true, `${name}: nothing to undo yet`);

      await change(page);
      if (await page.evaluate(() => S.tapping)) await page.evaluate(() => endTap());
      await settled(page);
      const after = await storedLines(app, p.id);
      assert.ok(shows(after), `${name}: ${JSON.stringify(after)}`);

      await page.keyboard.press('Control+z');
      await holds(app, p.id, before, `${name}: undone`);
      assert.deepStrictEqual(await page.$$eval('#rows .tIn', e => e.map(x => x.value)),
        await page.evaluate(() => S.lines.map(l => mmss(l.start))), `${name}: the rows show the lines`);
      await page.keyboard.press('Control+y');
      await holds(app, p.id, after, `${name}: redone`);
      await page.click('#undoBtn');
      await holds(app, p.id, before, `${name}: undone by the button`);
      await page.keyboard.press('Control+Shift+Z');
      await holds(app, p.id, after, `${name}: redone by Ctrl+Shift+Z`);
      assert.strictEqual(await page.locator('#redoBtn').isDisabled(), true, `${name}: nothing left to redo`);
    }
  } finally {
    await s.close();
  }
});

// Waits until the server holds lines starting at `want`, then checks them.
async function startsHeld(app, id, want, why) {
  const end = Date.now() + 5000;
  let got;
  while (Date.now() < end) {
    got = (await storedLines(app, id)).map(l => l.start);
    if (got.join() === want.join()) break;
    await sleep(100);
  }
  assert.deepStrictEqual(got, want, why);
}

test('nudges of many lines stop at 0 with the lines kept apart, and only moves are steps', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    // The last line starts before the one above it: a line not yet timed,
    // which holds no other back and stops at 0 by itself.
    const p = await addSong(app, { bytes: TONE, lines: [
      { start: 0.2, end: 0.8, text: 'a' }, { start: 1, end: 1.8, text: 'b' },
      { start: 2, end: 4, text: 'c' }, { start: 0.4, end: 0.9, text: 'd' },
    ] });
    await openSongView(page, p.id);
    await page.click(field(0, 'text'));
    for (let k = 0; k < 3; k++) await page.keyboard.press('Alt+Shift+ArrowLeft');
    await startsHeld(app, p.id, [0, 0.8, 1.8, 0.2], 'two moves, the third stops at 0');
    await page.keyboard.press('Alt+ArrowLeft');   // the line alone, at 0 already
    await page.click(field(1, 'text'));
    for (let k = 0; k < 3; k++) await page.keyboard.press('Alt+Shift+ArrowLeft');
    await startsHeld(app, p.id, [0, 0.5, 1.5, 0], 'the untimed line stops at 0, the others go on');

    // Five steps back to the start; a press that moved nothing took none.
    for (let k = 0; k < 4; k++) await page.keyboard.press('Control+z');
    await startsHeld(app, p.id, [0.1, 0.9, 1.9, 0.3], 'four undos');
    await page.keyboard.press('Control+z');
    await startsHeld(app, p.id, [0.2, 1, 2, 0.4], 'five undos');
    assert.strictEqual(await page.locator('#undoBtn').isDisabled(), true, 'nothing left to undo');
  } finally {
    await s.close();
  }
});

test('a change after an undo drops what was undone: undo and redo go by the new change', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, lines: LINES });
    await openSongView(page, p.id);
    await page.click(field(3, 'text'));
    await page.keyboard.press('Alt+ArrowRight');
    await startsHeld(app, p.id, [2, 5, 8, 11.1]);
    await page.keyboard.press('Control+z');
    await startsHeld(app, p.id, [2, 5, 8, 11]);
    assert.strictEqual(await page.locator('#redoBtn').isDisabled(), false);

    await page.click(field(1, 'text'));
    await page.keyboard.press('Alt+ArrowLeft');
    await startsHeld(app, p.id, [2, 4.9, 8, 11], 'the new change');
    assert.strictEqual(await page.locator('#redoBtn').isDisabled(), true, 'the undone nudge cannot come back');
    await page.keyboard.press('Control+y');
    await page.keyboard.press('Control+z');
    await startsHeld(app, p.id, [2, 5, 8, 11], 'undone: the lines before both');
    assert.strictEqual(await page.locator('#undoBtn').isDisabled(), true, 'the first nudge is no step any more');
    await page.keyboard.press('Control+y');
    await startsHeld(app, p.id, [2, 4.9, 8, 11], 'redone: the new change, not the undone one');
    assert.strictEqual(await page.locator('#redoBtn').isDisabled(), true);
  } finally {
    await s.close();
  }
});

test('the history holds 500 steps: all of them undo, and a step more gives up the oldest', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: MINUTE, lines: [{ start: 0, end: 100, text: 'one' }] });
    await openSongView(page, p.id);
    await page.click(field(0, 'text'));
    // Presses dispatched in the page, so that 500 of them take no time;
    // they reach the same key handler as the browser's own.
    const press = (key, times) => page.evaluate(([key, times]) => {
      for (let k = 0; k < times; k++) {
        document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { ...key, bubbles: true, cancelable: true }));
      }
    }, [key, times]);
    const later = { key: 'ArrowRight', code: 'ArrowRight', altKey: true };
    const undo = { key: 'z', code: 'KeyZ', ctrlKey: true };
    const redo = { key: 'y', code: 'KeyY', ctrlKey: true };
    await press(later, 500);
    await startsHeld(app, p.id, [50]);
    await press(undo, 500);
    await startsHeld(app, p.id, [0], 'all 500 undone');
    assert.strictEqual(await page.locator('#undoBtn').isDisabled(), true);

    await press(redo, 500);
    await startsHeld(app, p.id, [50], 'all 500 redone');
    await press(later, 1);
    await press(undo, 500);
    await startsHeld(app, p.id, [0.1], 'the first of 501 steps is gone');
    assert.strictEqual(await page.locator('#undoBtn').isDisabled(), true);
  } finally {
    await s.close();
  }
});

test('typing is one step until the field is left; Ctrl+Z in a field undoes lines, in the title the text', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, lines: LINES, title: 'Title' });
    const base = p.lines;
    await openSongView(page, p.id);
    await page.click(field(0, 'text'));
    await page.keyboard.press('End');
    await page.keyboard.type('!!');
    await sleep(200);
    await page.keyboard.type('??');
    await page.click(field(1, 'text'));
    await page.keyboard.press('End');
    await page.keyboard.type('+');
    await settled(page);
    await holds(app, p.id, base.map((l, i) => ({ ...l, text: l.text + ['!!??', '+', '', ''][i] })));

    // In the second field: the whole word typed there goes, then the first field's.
    await page.keyboard.press('Control+z');
    await holds(app, p.id, base.map((l, i) => ({ ...l, text: l.text + (i === 0 ? '!!??' : '') })));
    assert.strictEqual(await page.inputValue(field(1, 'text')), 'two');
    await page.keyboard.press('Control+z');
    await holds(app, p.id, base);
    assert.strictEqual(await page.inputValue(field(0, 'text')), 'one');

    // The title keeps the browser's own undo and is no step of the lines.
    await page.click('#sTitle');
    await page.keyboard.press('End');
    await page.keyboard.type('X');
    await page.keyboard.press('Control+z');
    assert.strictEqual(await page.inputValue('#sTitle'), 'Title');
    await settled(page);
    await holds(app, p.id, base, 'Ctrl+Z in the title leaves the lines alone');
  } finally {
    await s.close();
  }
});

test('the history survives a reload while the server holds its lines, and each song keeps its own', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const a = await addSong(app, { bytes: TONE, lines: LINES, title: 'A' });
    const b = await addSong(app, { bytes: TONE, lines: LINES.slice(0, 2), title: 'B' });
    await openSongView(page, a.id);
    await page.click('#shPlus');
    await settled(page);
    await page.click(button(3, 'del'));
    await settled(page);
    const edited = await storedLines(app, a.id);

    // Another song: nothing to undo there, and Ctrl+Z leaves both songs as they are.
    await openSongView(page, b.id);
    assert.strictEqual(await page.locator('#undoBtn').isDisabled(), true);
    await page.keyboard.press('Control+z');
    await sleep(500);
    assert.deepStrictEqual(await storedLines(app, b.id), b.lines);
    assert.deepStrictEqual(await storedLines(app, a.id), edited);

    // After a reload, back on the first song: both steps undo (the first
    // once the user agrees to undo a step from before the song was opened),
    // one redoes.
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object' && S.songs.length === 2);
    await openSongView(page, a.id);
    await page.keyboard.press('Control+z');
    await page.click('#askYes');
    await page.keyboard.press('Control+z');
    await holds(app, a.id, a.lines, 'undone after the reload');
    await page.keyboard.press('Control+y');
    await holds(app, a.id, a.lines.map(l => ({ ...l, start: l.start + 0.5, end: l.end + 0.5 })));

    // Lines changed elsewhere: the history no longer ends at them and is dropped.
    await settled(page);
    assert.strictEqual((await app.api('/api/project/save', { id: a.id, lines: [{ start: 1, end: 2, text: 'elsewhere' }] })).status, 200);
    const other = await storedLines(app, a.id);
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object' && S.songs.length === 2);
    await openSongView(page, a.id);
    assert.strictEqual(await page.locator('#undoBtn').isDisabled(), true);
    assert.strictEqual(await page.locator('#redoBtn').isDisabled(), true);
    await page.keyboard.press('Control+z');
    await sleep(500);
    assert.deepStrictEqual(await storedLines(app, a.id), other);

    // A stored history whose steps are not lines is dropped at the first undo.
    await page.evaluate(lines => localStorage.setItem(HISTORY + S.cur.id + '.1', JSON.stringify({
      print: linesPrint(lines), undo: [{ at: 0, old: ['7'], now: [JSON.stringify(lines[0])] }], redo: [],
    })), other);
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object' && S.songs.length === 2);
    await openSongView(page, a.id);
    assert.strictEqual(await page.locator('#undoBtn').isDisabled(), false);
    await page.keyboard.press('Control+z');
    await sleep(500);
    assert.deepStrictEqual(await page.evaluate(() => [S.lines.length, typeof S.lines[0], S.dirty]), [1, 'object', false]);
    assert.strictEqual(await page.locator('#undoBtn').isDisabled(), true);
    assert.deepStrictEqual(await storedLines(app, a.id), other);
  } finally {
    await s.close();
  }
});

test('while tapping, Ctrl+Z takes the last tap back and that line is tapped next; Ctrl+Y passes it again', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, lines: LINES });
    await openSongView(page, p.id);
    await page.evaluate(() => startTap(0));
    await page.evaluate(() => document.querySelector('#sMediaWrap audio').play());
    await page.waitForFunction(() => document.querySelector('#sMediaWrap audio').currentTime > 0.5);
    await page.keyboard.press(' ');
    await playFor(page, 0.3);
    await page.keyboard.press(' ');
    const tapped = await page.evaluate(() => [S.tapIdx, S.lines[1].start]);
    assert.strictEqual(tapped[0], 2);

    await page.keyboard.press('Control+z');
    assert.deepStrictEqual(await page.evaluate(() => [S.tapping, S.tapIdx, S.lines[1].start]), [true, 1, 5]);
    await page.keyboard.press('Control+y');
    assert.deepStrictEqual(await page.evaluate(() => [S.tapIdx, S.lines[1].start]), tapped);
    await page.keyboard.press('Control+z');
    // A tap is kept to a tenth of a second: past the next tenth, it lands later.
    await page.waitForFunction(t => document.querySelector('#sMediaWrap audio').currentTime >= t + 0.15, tapped[1]);
    await page.keyboard.press(' ');   // line 2 again
    const again = await page.evaluate(() => [S.tapIdx, S.lines[1].start]);
    assert.strictEqual(again[0], 2);
    assert.ok(again[1] > tapped[1], `tapped again later: ${again[1]} after ${tapped[1]}`);
  } finally {
    await s.close();
  }
});

test('every undo and redo says what it did and lights its row; a step from before the opening asks once', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, lines: LINES, title: 'A' });
    const base = await storedLines(app, p.id);
    await openSongView(page, p.id);
    await page.fill(field(2, 'start'), '0:08.6');
    await page.keyboard.press('Enter');
    await page.fill(field(0, 'text'), 'one more');
    await page.click(button(1, 'del'));
    await settled(page);
    const edited = await storedLines(app, p.id);

    // From a check box, where the keys reach the lines' history.
    await page.focus('#eTrans');
    const said = async (key, message, row) => {
      await page.keyboard.press(key);
      const bar = await waitToast(page, message);
      assert.strictEqual(bar.bad, false);
      assert.strictEqual(await page.evaluate(() => document.querySelector('#rows .row.flash').dataset.i), String(row));
    };
    await said('Control+z', 'בוטל: שורה 2 חזרה', 1);
    await said('Control+y', 'בוצע שוב: שורה 2 נמחקה', 1);
    await said('Control+z', 'בוטל: שורה 2 חזרה', 1);
    await said('Control+z', 'בוטל: שורה 1: "one" במקום "one more"', 0);
    await said('Control+z', 'בוטל: שורה 3 מתחילה ב-0:08.0 (במקום 0:08.6)', 2);
    await said('Control+Shift+Z', 'בוצע שוב: שורה 3 מתחילה ב-0:08.6 (במקום 0:08.0)', 2);
    await said('Control+y', 'בוצע שוב: שורה 1: "one more" במקום "one"', 0);
    await said('Control+y', 'בוצע שוב: שורה 2 נמחקה', 1);
    await holds(app, p.id, edited);

    // After a reload the steps were made before the song was opened: the
    // first undo asks, and undoes nothing unless the user agrees; the next
    // ones then go on without asking.
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object' && S.songs.length === 1);
    await openSongView(page, p.id);
    await page.focus('#eTrans');
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => S.dlg.ask);
    assert.deepStrictEqual(await page.evaluate(() => ['askT', 'askP', 'askYes', 'askNo']
      .map(id => document.getElementById(id).textContent)),
    ['השינוי הזה נעשה לפני שהשיר נפתח: לבטל?', 'השינוי: שורה 2 נמחקה', 'לבטל את השינוי', 'להשאיר']);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !S.dlg.ask);
    await sleep(400);
    assert.deepStrictEqual(await storedLines(app, p.id), edited, 'nothing undone without a yes');
    await page.focus('#eTrans');
    await page.keyboard.press('Control+z');
    await page.waitForFunction(() => S.dlg.ask);
    await page.click('#askYes');
    await waitToast(page, 'בוטל: שורה 2 חזרה');
    await page.focus('#eTrans');
    await page.keyboard.press('Control+z');
    await waitToast(page, 'בוטל: שורה 1: "one" במקום "one more"');
    assert.strictEqual(await page.evaluate(() => S.dlg.ask), false);
    await holds(app, p.id, base.map((l, i) => (i === 2 ? { ...l, start: 8.6 } : l)));
  } finally {
    await s.close();
  }
});
