// Word times in the song view: the estimate (the same as the server's), edits
// that keep or drop them, the karaoke lighting words at known times, word
// taps, and the word-timed export buttons.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { launch, shown, waitToast } = require('../lib/ui');
const { waitUntil } = require('../lib/wait');
const { sleep } = require('../lib/app');
const { tone, video, addSong, openSongView, seek, playFor, settled, storedLines } = require('../lib/songs');
const { round1, notePresses, tapsTaken } = require('../lib/taps');

const TONE = tone(30);
const CLIP = video(12);
const ESTIMATE = JSON.parse(fs.readFileSync(path.join(__dirname, '../../fixtures/words/estimate.json'), 'utf8'));

const words = page => page.evaluate(() => S.lines.map(l => l.words || null));

// The current line of the karaoke panel, word by word: each word's text, its
// state (lit, now with its fill, or '') and its left edge on screen.
function karaoke(page) {
  return page.evaluate(() => {
    const cur = document.getElementById('kCur');
    return {
      text: cur.textContent,
      on: cur.classList.contains('on'),
      words: [...cur.querySelectorAll('.w')].map(w => ({
        w: w.textContent,
        state: w.classList.contains('lit') ? 'lit' : w.classList.contains('now') ? 'now ' + w.style.getPropertyValue('--fill') : '',
        x: w.getBoundingClientRect().left,
      })),
    };
  });
}

test('the estimate gives the same times as the server, case by case', async () => {
  const s = await launch();
  try {
    const got = await s.page.evaluate(cases => cases.map(c => estimateWords(c.text, c.start, c.end)), ESTIMATE.cases);
    ESTIMATE.cases.forEach((c, i) => assert.deepStrictEqual(got[i], c.words, c.what));
  } finally {
    await s.close();
  }
});

test('the estimate on a line and on all lines; edits keep the times honest; the word-timed export shows', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, {
      bytes: TONE,
      lines: [
        { start: 1, end: 4, text: 'אני אוהב אותך' },
        { start: 5, end: 8, text: 'Hello my friend' },
        { start: 9, end: 9, text: 'שלוש מילים כאן' },   // no usable end: runs to the next line
        { start: 12, end: 14, text: 'אחרונה' },
      ],
    });
    await openSongView(page, p.id);
    assert.deepStrictEqual([await shown(page, '#eElrc'), await shown(page, '#eAss')], [false, true]);

    // One line: 3, 4 and 4 letters over 3 s.
    await page.click('#rows .row[data-i="0"] [data-a=words]');
    assert.deepStrictEqual(await words(page), [[1, 1.818, 2.909], null, null, null]);
    assert.strictEqual(await page.$eval('#rows .row[data-i="0"] [data-a=words]', b => b.classList.contains('has')), true);
    assert.strictEqual(await shown(page, '#eElrc'), true);
    await settled(page);
    assert.deepStrictEqual((await storedLines(app, p.id))[0].words, [1, 1.818, 2.909]);
    await page.click('#eElrc');
    await waitToast(page, 'נשמר: song - מילים.lrc');
    const elrc = fs.readFileSync(path.join((await s.state()).folder, 'song - מילים.lrc'), 'utf8');
    assert.ok(elrc.includes('<00:01.82>אוהב <00:02.91>אותך'), elrc);

    // All lines; the line without an end is spread up to the next line.
    await page.click('#wordsBtn');
    await page.waitForFunction(() => document.getElementById('ask').hidden === false);
    await page.click('#askYes');
    await page.waitForFunction(() => S.lines.every(l => l.words));
    const all = await words(page);
    assert.deepStrictEqual(all[2], [9, 10, 11.25]);
    assert.deepStrictEqual(all[3], [12]);
    await settled(page);
    assert.deepStrictEqual((await storedLines(app, p.id)).map(l => l.words), all);

    // A text edit that keeps the number of words keeps the times; one that
    // changes it drops them.
    await page.fill('#rows .row[data-i="0"] [data-f=text]', 'אני אוהב אותה');
    await page.fill('#rows .row[data-i="1"] [data-f=text]', 'Hello friend');
    let now = await words(page);
    assert.deepStrictEqual(now[0], all[0]);
    assert.strictEqual(now[1], null);
    assert.strictEqual(await page.$eval('#rows .row[data-i="1"] [data-a=words]', b => b.classList.contains('has')), false);

    // A start typed, then every line shifted: the words move along.
    await page.fill('#rows .row[data-i="2"] [data-f=start]', '0:09.5');
    await page.press('#rows .row[data-i="2"] [data-f=start]', 'Enter');
    await page.waitForFunction(() => S.lines[2].start === 9.5);
    assert.deepStrictEqual((await words(page))[2], [9.5, 10.5, 11.75]);
    await page.click('#shPlus');
    now = await words(page);
    assert.deepStrictEqual([now[0], now[2], now[3]], [[1.5, 2.318, 3.409], [10, 11, 12.25], [12.5]]);
    await settled(page);
    const back = await storedLines(app, p.id);
    assert.deepStrictEqual(back.map(l => l.words || null), now);
    assert.strictEqual(back[0].text, 'אני אוהב אותה');
  } finally {
    await s.close();
  }
});

test('the karaoke lights the words as they are sung, right to left and left to right', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, {
      bytes: TONE,
      lines: [
        { start: 1, end: 4, text: 'אני אוהב אותך', words: [1, 2, 3] },
        { start: 5, end: 8, text: 'one two three', words: [5, 6, 7], trans: 'אחת שתיים שלוש' },
        { start: 9, end: 11, text: 'בלי זמני מילים' },
      ],
    });
    await openSongView(page, p.id);

    // Hebrew, half way through its second word: the first lit, the second
    // filling, the third waiting; the words run from right to left.
    await seek(page, 2.5);
    let panel = await karaoke(page);
    assert.strictEqual(panel.text, 'אני אוהב אותך');
    assert.deepStrictEqual(panel.words.map(w => [w.w, w.state]), [['אני', 'lit'], ['אוהב', 'now 50%'], ['אותך', '']]);
    assert.ok(panel.words[0].x > panel.words[1].x && panel.words[1].x > panel.words[2].x, 'right to left ' + JSON.stringify(panel));

    // Latin, a quarter into its second word: left to right; the translation under it.
    await seek(page, 6.25);
    panel = await karaoke(page);
    assert.deepStrictEqual(panel.words.map(w => [w.w, w.state]), [['one', 'lit'], ['two', 'now 25%'], ['three', '']]);
    assert.ok(panel.words[0].x < panel.words[1].x && panel.words[1].x < panel.words[2].x, 'left to right');
    assert.strictEqual(await page.$eval('#kTr', e => e.textContent), 'אחת שתיים שלוש');

    // The last word fills until the line's end; after the end nothing is lit.
    await seek(page, 7.5);
    assert.deepStrictEqual((await karaoke(page)).words.map(w => w.state), ['lit', 'lit', 'now 50%']);
    await seek(page, 8.5);
    panel = await karaoke(page);
    assert.deepStrictEqual([panel.on, panel.words.map(w => w.state)], [false, ['', '', '']]);

    // A line without word times shows as a whole, lit as before.
    await seek(page, 10);
    panel = await karaoke(page);
    assert.deepStrictEqual([panel.text, panel.on, panel.words.length], ['בלי זמני מילים', true, 0]);
    await seek(page, 0.5);
    assert.strictEqual((await karaoke(page)).text, '♪');
  } finally {
    await s.close();
  }
});

test('the video subtitle lights the words too', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, {
      name: 'clip.webm', bytes: CLIP,
      lines: [{ start: 1, end: 4, text: 'אני אוהב אותך', words: [1, 2, 3] }, { start: 5, end: 8, text: 'בלי מילים' }],
    });
    await openSongView(page, p.id);
    const sub = () => page.evaluate(() => {
      const box = document.querySelector('#sMediaWrap .sub');
      return { hidden: box.hidden, text: box.textContent,
        words: [...box.querySelectorAll('.w')].map(w => (w.classList.contains('lit') ? 'lit' : w.classList.contains('now') ? 'now' : '')) };
    });
    await seek(page, 2.5);
    assert.deepStrictEqual(await sub(), { hidden: false, text: 'אני אוהב אותך', words: ['lit', 'now', ''] });
    await seek(page, 6);
    assert.deepStrictEqual(await sub(), { hidden: false, text: 'בלי מילים', words: [] });
    await seek(page, 3.5);
    assert.deepStrictEqual(await sub(), { hidden: false, text: 'אני אוהב אותך', words: ['lit', 'lit', 'now'] });
  } finally {
    await s.close();
  }
});

test('word taps time each word of a line, the first with the line, and go back one word', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, {
      bytes: TONE,
      lines: [{ start: 0, end: 0, text: 'one two three' }, { start: 0, end: 0, text: 'four five' }],
    });
    await openSongView(page, p.id);
    await page.click('#tapBtn');
    await page.keyboard.press('w');
    assert.deepStrictEqual(await page.evaluate(() => [S.tapWords, document.getElementById('tapWordsBtn').getAttribute('aria-pressed'),
      document.getElementById('tapBack').textContent]), [true, 'true', '↶ חזרה מילה']);
    assert.match(await page.$eval('#tapTxt', e => e.textContent), /מילה 1\/3 · one$/);

    await notePresses(page);
    await page.keyboard.press(' ');   // plays
    await page.waitForFunction(() => !document.querySelector('#sMediaWrap audio').paused);
    for (let k = 0; k < 3; k++) {
      await playFor(page, 0.4);
      await page.keyboard.press(' ');
    }
    assert.deepStrictEqual(await page.evaluate(() => [S.tapIdx, S.tapWord]), [1, 0]);
    // Back one word: the last word of line 1 again, heard from the word before it.
    await page.click('#tapBack');
    assert.deepStrictEqual(await page.evaluate(() => [S.tapIdx, S.tapWord]), [0, 2]);
    assert.match(await page.$eval('#tapTxt', e => e.textContent), /מילה 3\/3 · three$/);
    const pos = await page.evaluate(() => document.querySelector('#sMediaWrap audio').currentTime);
    const first = await page.evaluate(() => S.lines[0].words);
    assert.ok(pos >= first[1] && pos < first[1] + 0.5, `player at ${pos}, word 2 at ${first[1]}`);
    for (let k = 0; k < 3; k++) {
      await playFor(page, 0.4);
      await page.keyboard.press(' ');
    }
    await waitToast(page, 'הסנכרון הסתיים ✓ אפשר לנגן ולבדוק.');

    const at = await tapsTaken(page);   // after the press that played
    const r2 = v => Math.round(v * 100) / 100;
    const lines = await page.evaluate(() => S.lines.map(l => ({ start: l.start, end: l.end, words: l.words })));
    // Taps: one, two, three (then back), three again, four, five.
    const want0 = [round1(at[0]), r2(at[1]), r2(at[3])];
    const want1 = [round1(at[4]), r2(at[5])];
    assert.deepStrictEqual(lines.map(l => l.words), [want0, want1]);
    assert.deepStrictEqual(lines.map(l => [l.start, l.end]), [[want0[0], want1[0]], [want1[0], round1(want1[1] + 2)]]);
    assert.ok(want0[0] < want0[1] && want0[1] < want0[2] && want0[2] < want1[0] && want1[0] < want1[1], `taps ${at}`);

    await settled(page);
    assert.deepStrictEqual((await storedLines(app, p.id)).map(l => l.words), [want0, want1]);
  } finally {
    await s.close();
  }
});

test('the form asks for word times when chosen, remembers the choice, and the song comes with them', async () => {
  const s = await launch({ key: 'AIza-test', env: { TRANSCRIBE_MOCK: '1' } });
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, title: 'מילה במילה' });
    const openForm = async () => {
      await page.evaluate(() => refreshSongs());
      await page.click('#songs .songRow');
      await page.waitForFunction(() => S.view === 'new');
    };
    await openForm();
    assert.deepStrictEqual([await shown(page, '#wordsWrap'), await page.isChecked('#nWords')], [true, false]);
    await page.check('#nWords');
    await waitUntil(page, async () => (await call('/api/state')).options?.words === true);
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object' && S.songs.length === 1);
    await openForm();
    assert.strictEqual(await page.isChecked('#nWords'), true);

    const sent = page.waitForRequest('**/api/transcribe');
    await page.click('#nGo');
    assert.deepStrictEqual((await sent).postDataJSON(), { id: p.id, lang: 'he', translate: false, lyrics: '', words: true });
    await waitToast(page, /^התמלול מוכן/);
    const lines = await page.evaluate(() => S.lines.map(l => [l.words.length, l.text.split(' ').length, l.words[0] === l.start]));
    assert.ok(lines.length > 0 && lines.every(([n, w, first]) => n === w && first), JSON.stringify(lines));
    assert.strictEqual(await shown(page, '#eElrc'), true);
  } finally {
    await s.close();
  }
});
