// Timing for singers on the real program: lines shown early (panel,
// subtitle, full screen, timed exports), tap sync from a middle line, the
// one-key redo of a line, the suggestion of where the singing starts on a
// song made with sox and espeak-ng, splitting and joining lines with their
// word times, and key repeat ignored while tapping words.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { launch, waitToast } = require('../lib/ui');
const { tone, video, addSong, openSongView, seek, panel, settled, storedSong } = require('../lib/songs');
const { makeSong } = require('../lib/sung');
const { sleep, tempFolder } = require('../lib/app');

const TONE = tone(30);
const CLIP = video(12);
const round1 = v => Math.round(v * 10) / 10;

// A song sung from about 6.5 s over chords and drums, made before any program starts.
const SUNG = (() => {
  const dir = tempFolder('lyrafon-sung-');
  const { file, truth } = makeSong(dir, {
    n: 0, at: 6.5, stereo: false, spoken: false, vol: 0.9,
    lyric: 'Oh the night is long and the road leads home, I sing to you alone',
  });
  return { bytes: fs.readFileSync(file), truth };
})();

const player = '#sMediaWrap > audio, #sMediaWrap > video';

// Notes the player's position at every key press, before the page handles it.
function notePresses(page) {
  return page.evaluate(() => {
    window.presses = [];
    addEventListener('keydown', () => {
      window.presses.push(document.querySelector('#sMediaWrap > audio, #sMediaWrap > video').currentTime);
    }, true);
  });
}

async function playsPast(page, t) {
  await page.waitForFunction(([sel, t]) => {
    const m = document.querySelector(sel);
    return !m.paused && m.currentTime > t;
  }, [player, t]);
}

// Polls `check` until it holds (five seconds at most).
async function until(check) {
  for (let k = 0; k < 100; k++) {
    if (await check()) return;
    await sleep(50);
  }
  assert.fail('never held: ' + check);
}

const starts = page => page.evaluate(() => S.lines.map(l => l.start));

// The words of the karaoke line lit or filling.
const litWords = page => page.evaluate(() => document.querySelectorAll('#kCur .w.lit, #kCur .w.now').length);

test('a lead-in shows lines early in the panel, the subtitle and full screen, and the timed exports take it when asked', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const folder = (await s.state()).folder;
    const p = await addSong(app, {
      name: 'clip.webm', bytes: CLIP, title: 'לפני',
      lines: [{ start: 2, end: 4, text: 'one' }, { start: 6, end: 8, text: 'two words', words: [6, 7] }],
    });
    await openSongView(page, p.id);
    assert.strictEqual(await page.isVisible('#eLeadWrap'), false, 'no lead-in: nothing to write early');

    let at = await seek(page, 5.6);
    assert.deepStrictEqual([at.cur, at.lit, at.sub], ['one', false, null], 'without a lead-in the line waits');

    await page.selectOption('#leadIn', '0.5');
    at = await seek(page, 5.6);
    assert.deepStrictEqual([at.cur, at.lit, at.sub], ['two words', true, 'two words'], 'half a second early');
    assert.strictEqual(await litWords(page), 0, 'the words keep their own times');
    await seek(page, 6.1);
    assert.strictEqual(await litWords(page), 1);
    at = await seek(page, 1.4);
    assert.strictEqual(at.cur, '♪', 'not yet: 2 − 0.5 is 1.5');
    at = await seek(page, 1.6);
    assert.deepStrictEqual([at.cur, at.lit, at.sub], ['one', true, 'one']);
    const stored = await storedSong(app, p.id);
    assert.deepStrictEqual(stored.lines.map(l => l.start), [2, 6], 'the stored times stay');

    // Full screen: the same panel.
    await page.focus('#rows');
    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement === document.getElementById('kara'));
    at = await seek(page, 5.6);
    assert.deepStrictEqual([at.cur, at.lit], ['two words', true]);
    await page.keyboard.press('f');
    await page.waitForFunction(() => !document.fullscreenElement);

    // Kept with the options.
    await until(async () => (await s.state()).options.leadIn === 0.5);

    // The timed exports, with the box off and on; the sheet is the same either way.
    assert.strictEqual(await page.isVisible('#eLeadWrap'), true);
    const written = async button => {
      await page.evaluate(() => hideToast());
      await page.click(button);
      const bar = await waitToast(page, /^נשמר: /, 30000);
      return fs.readFileSync(path.join(folder, bar.text.replace(/^נשמר: /, '').split(' · ')[0]), 'utf8');
    };
    const kinds = [
      ['#eSrt', '00:00:02,000 --> 00:00:04,000', '00:00:01,500 --> 00:00:03,500'],
      ['#eVtt', '00:00:06.000 --> 00:00:08.000', '00:00:05.500 --> 00:00:07.500'],
      ['#eLrc', '[00:06.00]', '[00:05.50]'],
      ['#eElrc', '<00:07.00>', '<00:06.50>'],
      ['#eAss', '0:00:02.00,0:00:04.00', '0:00:01.50,0:00:03.50'],
    ];
    const txtBefore = await written('#eTxt');
    for (const [button, plain] of kinds) assert.ok((await written(button)).includes(plain), button + ' as it is');
    await page.check('#eLead');
    for (const [button, plain, early] of kinds) {
      const text = await written(button);
      assert.ok(text.includes(early) && !text.includes(plain), button + ' early:\n' + text);
    }
    assert.strictEqual(await written('#eTxt'), txtBefore, 'the sheet is not moved');
    await until(async () => (await s.state()).options.eLead === true);
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object');
    await openSongView(page, p.id);
    assert.deepStrictEqual([await page.inputValue('#leadIn'), await page.isChecked('#eLead')], ['0.5', true],
      'both choices come back with the options');
  } finally {
    await s.close();
  }
});

test('sync from a middle line replaces only the starts tapped, one undo step each, by key, row button and in word taps', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, {
      bytes: TONE,
      lines: [1, 4, 7, 10, 13].map((t, k) => ({ start: t, end: t + 2, text: 'line ' + k })),
    });
    await openSongView(page, p.id);
    await notePresses(page);
    await page.evaluate(() => focusCell(2, 'play'));
    await page.keyboard.press('s');
    assert.deepStrictEqual(await page.evaluate(() => [S.tapping, S.tapIdx]), [true, 2]);
    const from = await page.$eval(player, m => m.currentTime);
    assert.ok(from >= 5 && from < 6, 'the run-up starts 2 s before the line: ' + from);
    await playsPast(page, 5);
    await page.keyboard.press(' ');
    await playsPast(page, (await page.evaluate(() => window.presses[1])) + 0.5);
    await page.keyboard.press(' ');
    await page.keyboard.press('Escape');
    assert.strictEqual(await page.evaluate(() => S.tapping), false);
    const [, t1, t2] = await page.evaluate(() => window.presses);
    const after = await starts(page);
    assert.deepStrictEqual(after, [1, 4, round1(t1), round1(t2), 13], 'only the lines reached change');

    await page.keyboard.press('Control+z');
    assert.deepStrictEqual(await starts(page), [1, 4, round1(t1), 10, 13], 'one tap undone');
    await page.keyboard.press('Control+z');
    assert.deepStrictEqual(await starts(page), [1, 4, 7, 10, 13]);
    await settled(page);

    // The row's own button, and word taps from the line's first word.
    await page.evaluate(() => { S.tapWords = true; });
    await page.click('#rows .row[data-i="3"] [data-a="sync"]');
    assert.deepStrictEqual(await page.evaluate(() => [S.tapping, S.tapIdx, S.tapWord]), [true, 3, 0]);
    await playsPast(page, 8.5);
    await page.keyboard.press(' ');
    const t3 = await page.evaluate(() => window.presses[window.presses.length - 1]);
    assert.deepStrictEqual(await page.evaluate(() => [S.tapIdx, S.tapWord]), [3, 1], 'on to the second word');
    await page.keyboard.press('Escape');
    const lines = await page.evaluate(() => S.lines.map(l => [l.start, l.words || null]));
    assert.strictEqual(lines[3][0], round1(t3));
    assert.deepStrictEqual(lines.map(l => l[0]).filter((_, k) => k !== 3), [1, 4, 7, 13]);
  } finally {
    await s.close();
  }
});

test('R plays the run-up and the next Space sets the start heard, calibration taken off; Escape leaves it; the keys are listed', async () => {
  const s = await launch({ options: { tapOffset: 200 } });
  const { page, app } = s;
  try {
    const p = await addSong(app, {
      bytes: TONE,
      lines: [{ start: 1, end: 3, text: 'a' }, { start: 5, end: 7, text: 'b' }, { start: 9, end: 11, text: 'c' }],
    });
    await openSongView(page, p.id);
    await notePresses(page);
    await page.evaluate(() => focusCell(1, 'play'));
    await page.keyboard.press('r');
    await playsPast(page, 3.6);   // from 5 − 2
    assert.strictEqual(await page.evaluate(() => document.querySelector('#rows .row.tap').dataset.i), '1');
    await page.keyboard.press(' ');
    const heard = await page.evaluate(() => window.presses[1]);
    await page.waitForFunction(() => !document.querySelector('#rows .row.tap'));
    assert.deepStrictEqual(await starts(page), [1, round1(heard - 0.2), 9], 'the moment heard, less the calibration');
    assert.strictEqual(await page.evaluate(() => document.activeElement.closest('.row').dataset.i), '1',
      'the focus is back on the row');
    await page.keyboard.press('Control+z');
    assert.deepStrictEqual(await starts(page), [1, 5, 9], 'one step');

    // Escape: as it was, and no step.
    await page.evaluate(() => document.querySelector('#sMediaWrap audio').pause());
    const steps = await page.evaluate(() => hist.undo.length);
    await page.evaluate(() => focusCell(2, 'text'));
    await page.keyboard.press('r');
    assert.strictEqual(await page.evaluate(() => !!lineRedo.line), false, 'R in a field types');
    await page.keyboard.press('Backspace');
    await page.evaluate(() => focusCell(2, 'redo'));
    await page.keyboard.press('Enter');   // the row's own ↻, from the keyboard
    await playsPast(page, 7.2);
    await page.keyboard.press('Escape');
    assert.deepStrictEqual(await page.evaluate(() => [!!lineRedo.line, document.querySelector('#sMediaWrap audio').paused]),
      [false, true]);
    assert.deepStrictEqual(await starts(page), [1, 5, 9]);
    assert.strictEqual(await page.evaluate(() => hist.undo.length), steps);

    // Every new key in the keys panel.
    await page.click('#keysBtn');
    const listed = await page.evaluate(() => document.getElementById('keysList').textContent);
    for (const k of ['סנכרון מכאן', 'השורה מחדש', 'פיצול השורה בסמן', 'חיבור לשורה שמעליה', 'בתזמון שורה מחדש (R)',
      'השורה נשארת כמו שהייתה']) assert.ok(listed.includes(k), k);
    await page.keyboard.press('Escape');
  } finally {
    await s.close();
  }
});

test('where the singing starts: marked, offered, applied as one step and undone, dismissed for the song', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const first = round1(SUNG.truth - 1.6);
    const p = await addSong(app, {
      bytes: SUNG.bytes,
      lines: [{ start: first, end: first + 3, text: 'oh the night' }, { start: first + 4, end: first + 7, text: 'is long' }],
    });
    await openSongView(page, p.id);
    await page.waitForFunction(() => !document.getElementById('singHint').hidden, null, { timeout: 60000 });
    const at = await page.evaluate(() => singing.at);
    assert.ok(Math.abs(at - SUNG.truth) <= 0.3, `found ${at}, sung from ${SUNG.truth}`);
    const by = round1(at - first);
    const mmss = v => '0:' + (v < 10 ? '0' : '') + v.toFixed(1);
    assert.strictEqual(await page.textContent('#singTxt'),
      `השירה מתחילה ב-${mmss(round1(at))}; להזיז את כל השורות ב-${by.toFixed(1)} שניות?`);

    await page.click('#singApply');
    assert.deepStrictEqual(await starts(page), [round1(first + by), round1(first + 4 + by)]);
    assert.strictEqual(await page.isVisible('#singHint'), false, 'nothing more to offer');
    await page.keyboard.press('Control+z');
    assert.deepStrictEqual(await starts(page), [first, round1(first + 4)], 'one step undone');
    await page.waitForFunction(() => !document.getElementById('singHint').hidden);

    // Dismissed: gone, also when the song opens again, without listening again.
    await page.click('#singNo');
    assert.strictEqual(await page.isVisible('#singHint'), false);
    await settled(page);
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object');
    await openSongView(page, p.id);
    assert.deepStrictEqual(await page.evaluate(() => [singing.known, singing.no, singing.at]), [true, true, at]);
    assert.strictEqual(await page.isVisible('#singHint'), false);
  } finally {
    await s.close();
  }
});

test('a song dropped on the page is listened to while its sound is made: it opens knowing where the singing starts', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const chooser = page.waitForEvent('filechooser');
    await page.click('#drop');
    await (await chooser).setFiles({ name: 'sung.wav', mimeType: 'audio/wav', buffer: SUNG.bytes });
    await page.waitForFunction(() => S.view === 'new' && S.cur && S.cur.id && sound.id === S.cur.id);
    const id = await page.evaluate(() => S.cur.id);
    await page.waitForFunction(() => sound.state === 'done' || sound.state === 'none', null, { timeout: 60000 });
    assert.strictEqual(await page.evaluate(() => sound.state), 'done', 'the page made the sound');
    const kept = await page.evaluate(i => JSON.parse(localStorage.getItem('lyrafon.singing.' + i)), id);
    assert.ok(kept && Math.abs(kept.at - SUNG.truth) <= 0.3, `kept ${JSON.stringify(kept)}, sung from ${SUNG.truth}`);
    assert.strictEqual(kept.no, false);
  } finally {
    await s.close();
  }
});

test('Ctrl+Enter splits a line at the caret and Ctrl+Backspace joins it back, word times kept; a held key taps one word', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, {
      bytes: TONE,
      lines: [{ start: 2, end: 6, text: 'one two three four', words: [2, 3, 4, 5] }, { start: 8, end: 10, text: 'plain line' }],
    });
    await openSongView(page, p.id);
    const lines = () => page.evaluate(() => S.lines.map(l => [l.start, l.end, l.text, l.words || null]));
    const caret = async (i, at) => {
      await page.evaluate(i => focusCell(i, 'text'), i);
      await page.evaluate(at => document.activeElement.setSelectionRange(at, at), at);
    };

    await caret(0, 'one two '.length);
    await page.keyboard.press('Control+Enter');
    assert.deepStrictEqual(await lines(), [
      [2, 4, 'one two', [2, 3]], [4, 6, 'three four', [4, 5]], [8, 10, 'plain line', null]]);
    assert.deepStrictEqual(await page.evaluate(() => [document.activeElement.closest('.row').dataset.i,
      document.activeElement.selectionStart]), ['1', 0], 'the caret at the new line\'s start');
    await page.keyboard.press('Control+Backspace');
    assert.deepStrictEqual(await lines(), [[2, 6, 'one two three four', [2, 3, 4, 5]], [8, 10, 'plain line', null]]);
    await page.keyboard.press('Control+z');
    assert.deepStrictEqual((await lines()).length, 3, 'the join undone');
    await page.keyboard.press('Control+z');
    assert.deepStrictEqual((await lines()).length, 2, 'the split undone');

    // Without word times: half way while paused, the moment heard while playing.
    await caret(1, 'plain '.length);
    await page.keyboard.press('Control+Enter');
    assert.deepStrictEqual((await lines()).slice(1), [[8, 9, 'plain', null], [9, 10, 'line', null]]);
    await page.keyboard.press('Control+z');
    await notePresses(page);
    await page.evaluate(() => {
      const m = document.querySelector('#sMediaWrap audio');
      m.currentTime = 8.3;
      m.play();
    });
    await playsPast(page, 8.5);
    await caret(1, 'plain '.length);
    await page.keyboard.press('Control+Enter');
    const heard = await page.evaluate(() => window.presses[window.presses.length - 1]);
    assert.strictEqual((await lines())[2][0], round1(heard));
    await page.evaluate(() => document.querySelector('#sMediaWrap audio').pause());
    await page.keyboard.press('Control+z');

    // A held Space in word taps: one tap, however long it is held.
    await page.evaluate(() => { S.tapWords = true; startTap(0); });
    await page.keyboard.press(' ');   // plays
    await playsPast(page, 0.5);
    await page.keyboard.down(' ');
    for (let k = 0; k < 5; k++) await page.keyboard.down(' ');   // the key's repeats
    await page.keyboard.up(' ');
    assert.deepStrictEqual(await page.evaluate(() => [S.tapIdx, S.tapWord]), [0, 1]);
    await page.keyboard.down('w');
    await page.keyboard.down('w');
    await page.keyboard.up('w');
    assert.strictEqual(await page.evaluate(() => S.tapWords), false, 'a held W switches once');
  } finally {
    await s.close();
  }
});
