// The song view's keys where the focus happens to be: the sign keys on a
// focused button, the speed keys by their place on any layout, the first
// press of a tap session, and what the key dialog says of this system.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { launch } = require('../lib/ui');
const { tone, addSong, openSongView } = require('../lib/songs');

const TONE = tone(30);
const LINES = [
  { start: 1, end: 4, text: 'אחת', trans: '' },
  { start: 4, end: 7, text: 'שתיים', trans: '' },
  { start: 7, end: 10, text: 'שלוש', trans: '' },
];

let s;
let song;
before(async () => {
  s = await launch();
  song = await addSong(s.app, { bytes: TONE, lines: LINES });
  await openSongView(s.page, song.id);
});
after(() => s.close());

const speed = () => s.page.evaluate(() => chosenSpeed());

test('"<", ">" and "?" work on a focused button or check box, not in a text field', async () => {
  const { page } = s;
  await page.evaluate(() => setSpeed(1));
  for (const target of ['#tapBtn', '#eTrans', '#undoBtn']) {
    await page.focus(target);
    await page.keyboard.press('Shift+Comma');
    assert.strictEqual(await speed(), 0.75, `slower from ${target}`);
    await page.keyboard.press('Shift+Period');
    assert.strictEqual(await speed(), 1, `faster from ${target}`);
  }
  await page.focus('#sAgain');
  await page.keyboard.press('Shift+Slash');
  await page.waitForFunction(() => S.dlg.keys);
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !S.dlg.keys);

  await page.focus('#sTitle');
  await page.keyboard.press('Shift+Comma');
  assert.strictEqual(await speed(), 1, 'typed in the title instead');
  assert.strictEqual(await page.evaluate(() => S.dlg.keys), false);
});

test('the speed keys go by their place: Shift+, is slower whatever sign the layout gives', async () => {
  const { page } = s;
  await page.evaluate(() => setSpeed(1));
  await page.focus('#rows');
  // As the Israeli layout reports them: Shift+, gives ">", Shift+. gives "<".
  const press = (key, code) => page.evaluate(([key, code]) => {
    document.getElementById('rows').dispatchEvent(new KeyboardEvent('keydown', { key, code, shiftKey: true, bubbles: true }));
  }, [key, code]);
  await press('>', 'Comma');
  assert.strictEqual(await speed(), 0.75);
  await press('>', 'Comma');
  assert.strictEqual(await speed(), 0.5);
  await press('<', 'Period');
  assert.strictEqual(await speed(), 0.75);
  // A key without a place, or a layout's own "<" key, goes by its sign.
  await press('<', '');
  assert.strictEqual(await speed(), 0.5);
  await press('>', 'IntlBackslash');
  assert.strictEqual(await speed(), 0.75);
  await page.evaluate(() => setSpeed(1));
});

test('tapping started while the song plays: the first Space plays from the run-up, the second times the line', async () => {
  const { page } = s;
  await page.evaluate(() => new Promise(resolve => {
    const m = song.media;
    m.addEventListener('playing', resolve, { once: true });
    m.currentTime = 5;
    m.play();
  }));
  await page.waitForFunction(() => S.curIdx === 1);
  await page.click('#tapBtn');
  assert.deepStrictEqual(await page.evaluate(() => [S.tapping, S.tapIdx, song.media.paused, song.media.currentTime]),
    [true, 1, true, 1], 'waits at the line above');
  await page.keyboard.press(' ');
  await page.waitForFunction(() => !song.media.paused && song.media.currentTime > 1.6);
  assert.deepStrictEqual(await page.evaluate(() => [S.tapIdx, S.lines[1].start]), [1, 4], 'the first press times nothing');
  await page.keyboard.press(' ');
  const [idx, start] = await page.evaluate(() => [S.tapIdx, S.lines[1].start]);
  assert.strictEqual(idx, 2);
  assert.ok(start > 1.5 && start < 4, `timed at the press: ${start}`);
  await page.evaluate(() => { endTap(); song.media.pause(); });
});

test('the key dialog says how this system keeps the key', async () => {
  const { page } = s;
  await page.evaluate(() => openKey());
  const note = await page.evaluate(() => (document.getElementById('keyLock') || {}).textContent || '');
  assert.match(note, /Linux/);
  assert.doesNotMatch(note, /Windows/);
  await page.evaluate(() => closeKey());
});
