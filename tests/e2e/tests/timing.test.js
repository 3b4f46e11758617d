// The song view's timing aids on the real program: the playback speed on
// the player, taps at another speed giving media times, and the tap
// calibration measured from simulated taps and taken off later taps.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { launch } = require('../lib/ui');
const { waitUntil } = require('../lib/wait');
const { sleep } = require('../lib/app');
const { tone, addSong, openSongView } = require('../lib/songs');
const { round1, notePresses, tapsTaken } = require('../lib/taps');

const TONE = tone(30);
const LINES = [
  { start: 1, end: 3, text: 'one' },
  { start: 4, end: 6, text: 'two' },
  { start: 7, end: 9, text: 'three' },
];

function player(page) {
  return page.evaluate(() => {
    const m = document.querySelector('#sMediaWrap audio');
    return { rate: m.playbackRate, pitch: m.preservesPitch, shown: document.getElementById('speed').value };
  });
}

// Taps line 1 and 2 of a tap session from the first line, the player playing.
async function tapTwo(page) {
  await page.evaluate(() => startTap(0));
  await page.evaluate(() => document.querySelector('#sMediaWrap audio').play());
  await page.waitForFunction(() => document.querySelector('#sMediaWrap audio').currentTime > 0.6);
  await page.keyboard.press(' ');
  await sleep(800);
  await page.keyboard.press(' ');
  await page.evaluate(() => { document.querySelector('#sMediaWrap audio').pause(); endTap(); });
  return page.evaluate(() => S.lines.slice(0, 2).map(l => l.start));
}

test('the speed reaches the player, is kept with the options, and taps at half speed give media times', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, lines: LINES });
    await openSongView(page, p.id);
    assert.deepStrictEqual(await player(page), { rate: 1, pitch: true, shown: '1' });

    await page.selectOption('#speed', '0.5');
    assert.deepStrictEqual(await player(page), { rate: 0.5, pitch: true, shown: '0.5' });
    // Keys step between the choices and stop at the ends.
    await page.focus('#rows');
    await page.keyboard.press('>');
    assert.strictEqual((await player(page)).rate, 0.75);
    for (let k = 0; k < 5; k++) await page.keyboard.press('<');
    assert.deepStrictEqual(await player(page), { rate: 0.5, pitch: true, shown: '0.5' });
    for (let k = 0; k < 5; k++) await page.keyboard.press('>');
    assert.deepStrictEqual(await player(page), { rate: 1.5, pitch: true, shown: '1.5' });
    await waitUntil(page, async () => (await call('/api/state')).options?.speed === 1.5);
    for (let k = 0; k < 4; k++) await page.keyboard.press('<');
    assert.deepStrictEqual(await player(page), { rate: 0.5, pitch: true, shown: '0.5' });
    await waitUntil(page, async () => (await call('/api/state')).options?.speed === 0.5);

    // Another load of the page, another player: the same speed.
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object' && S.songs.length === 1);
    await openSongView(page, p.id);
    assert.deepStrictEqual(await player(page), { rate: 0.5, pitch: true, shown: '0.5' });

    await notePresses(page);
    const wall = Date.now();
    const starts = await tapTwo(page);
    const elapsed = (Date.now() - wall) / 1000;
    const taken = await tapsTaken(page, { of: [0, 1] });
    assert.deepStrictEqual(starts, taken.map(round1));
    // The listening between the taps, by the page's clock: about 0.8 s,
    // longer on a loaded machine; at half speed half as much of the song.
    const listened = await page.evaluate(() => (window.pressedAt[1] - window.pressedAt[0]) / 1000);
    const ratio = (taken[1] - taken[0]) / listened;
    assert.ok(ratio > 0.4 && ratio < 0.6, `${listened} s of listening at half speed gave ${taken[1] - taken[0]} s of the song`);
    assert.ok(starts[1] < elapsed * 0.75, `media times, not the clock: ${starts} after ${elapsed} s`);
  } finally {
    await s.close();
  }
});

// Opens the calibration, starts the clicks and taps `late` ms after each
// heard click (from the fifth on, as a person finding the beat would miss
// the first ones), with synthetic presses of `key` timed in the page. The
// track is shortened to 10 clicks, 0.45 s apart: its last six are just enough
// to measure, and a tap up to 250 ms late still falls to its own click.
async function calibrate(page, late, from = 4, key = { key: ' ', code: 'Space' }) {
  await page.evaluate(() => { calib.clicks = 10; calib.beat = 0.45; });
  await page.click('#calGo');
  await page.waitForFunction(() => measuring() && calib.heard.length === 10);
  await page.evaluate(([late, from, key]) => {
    for (const at of calib.heard.slice(from)) {
      setTimeout(() => document.activeElement.dispatchEvent(new KeyboardEvent('keydown',
        { ...key, bubbles: true, cancelable: true })), at + late - performance.now());
    }
  }, [late, from, key]);
  await page.waitForFunction(() => !measuring(), null, { timeout: 20000 });
}

test('calibration: taps 150 ms late give that offset, which later taps lose; too few taps and reset change nothing else', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, lines: LINES });
    await openSongView(page, p.id);

    // From the tap bar; one counted tap short of enough measures nothing.
    await page.evaluate(() => startTap(0));
    await page.click('#tapCal');
    assert.strictEqual(await page.evaluate(() => S.dlg.cal && document.activeElement.id), 'calGo');
    await calibrate(page, 150, 5);
    assert.match(await page.textContent('#calNow'), /לא נקלטו מספיק הקשות/);
    assert.strictEqual(await page.evaluate(() => tapOffset()), 0);

    await calibrate(page, 150);   // just enough
    const offset = await page.evaluate(() => tapOffset());
    assert.ok(Math.abs(offset - 150) <= 10, `offset ${offset}`);
    assert.match(await page.textContent('#calNow'), new RegExp('מאחרות ב-\u200e' + offset + ' '));
    await waitUntil(page, async o => (await call('/api/state')).options?.tapOffset === o, offset);
    await page.keyboard.press('Escape');
    assert.strictEqual(await page.evaluate(() => S.dlg.cal), false);

    // Later taps are taken that much earlier.
    await notePresses(page);
    const starts = await tapTwo(page);
    const taken = await tapsTaken(page, { of: [0, 1], late: offset / 1000 });
    assert.deepStrictEqual(starts, taken.map(round1));

    // From the keys panel: reset to 0.
    await page.click('#keysBtn');
    await page.click('#keysCal');
    assert.strictEqual(await page.evaluate(() => [S.dlg.keys, S.dlg.cal].join()), 'false,true');
    await page.click('#calReset');
    assert.strictEqual(await page.evaluate(() => tapOffset()), 0);
    await waitUntil(page, async () => (await call('/api/state')).options?.tapOffset === 0);
  } finally {
    await s.close();
  }
});

test('a stored lateness is held within 400 ms either way', async () => {
  const s = await launch();
  try {
    const cases = [[400, 400], [401, 400], [-400, -400], [-401, -400], [150.4, 150], ['x', 0]];
    const got = await s.page.evaluate(values => values.map(v => { S.opts.tapOffset = v; return tapOffset(); }),
      cases.map(c => c[0]));
    assert.deepStrictEqual(got, cases.map(c => c[1]));
  } finally {
    await s.close();
  }
});

test('calibration by Enter; at 1.5× the lateness covers half as much again of the song', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, lines: LINES });
    await openSongView(page, p.id);
    await page.selectOption('#speed', '1.5');
    await page.click('#keysBtn');
    await page.click('#keysCal');
    await calibrate(page, 200, 4, { key: 'Enter', code: 'Enter' });
    const offset = await page.evaluate(() => tapOffset());
    assert.ok(Math.abs(offset - 200) <= 10, `offset ${offset}`);
    await page.keyboard.press('Escape');

    // 0.2 s late is 0.3 s of the song at 1.5×: far enough from 0.2 that
    // the tenths tell them apart.
    await notePresses(page);
    const starts = await tapTwo(page);
    const taken = await tapsTaken(page, { of: [0, 1], late: offset / 1000 * 1.5 });
    assert.deepStrictEqual(starts, taken.map(round1));
  } finally {
    await s.close();
  }
});
