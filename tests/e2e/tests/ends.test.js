// Where lines end: the end column, E while tapping, and a stanza's last line
// ending by its letters instead of at the next stanza.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { launch, waitToast } = require('../lib/ui');
const { tone, addSong, openSongView, settled, storedLines } = require('../lib/songs');
const { round1, notePresses, tapsTaken, pressAfter } = require('../lib/taps');

const TONE = tone(30);
const endField = i => `#rows .row[data-i="${i}"] [data-f=end]`;

test('the end column: shown on demand, a typed end is kept, a wrong one refused, an empty one left to the rule', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, {
      bytes: TONE,
      lines: [
        { start: 2, end: 10, text: 'שלום לך ארץ נהדרת' },
        { start: 10, end: 13, text: 'בית שני', stanza: true },
      ],
    });
    await openSongView(page, p.id);
    assert.strictEqual(await page.locator('#rows [data-f=end]').count(), 0, 'the grid stays simple');
    await page.click('#endsBtn');
    assert.strictEqual(await page.getAttribute('#endsBtn', 'aria-pressed'), 'true');
    assert.strictEqual(await page.inputValue(endField(0)), '0:10.0');
    assert.strictEqual(await page.getAttribute(endField(1), 'aria-label'), 'זמן הסוף של שורה 2');

    await page.fill(endField(0), '0:07');
    await page.press(endField(0), 'Enter');
    await settled(page);
    assert.deepStrictEqual((await storedLines(s.app, p.id)).map(l => l.end), [7, 13]);

    for (const [typed, message] of [['x', 'כתבו זמן כמו 1:23.4'], ['0:01.5', 'הסוף צריך לבוא אחרי ההתחלה (0:02.0)']]) {
      await page.fill(endField(0), typed);
      await page.press(endField(0), 'Enter');
      await waitToast(page, message);
      assert.strictEqual(await page.inputValue(endField(0)), '0:07.0', typed);
    }

    // Emptied: the rule ends a stanza's last line by its 14 letters, 2 s.
    await page.fill(endField(0), '');
    await page.press(endField(0), 'Enter');
    await settled(page);
    assert.deepStrictEqual((await storedLines(s.app, p.id)).map(l => l.end), [4, 13]);
    await page.waitForFunction(sel => document.querySelector(sel).value === '0:04.0', endField(0));
    assert.strictEqual(await page.evaluate(() => S.lines[0].end), 0, 'the save tidies the copy it sends, not the line');

    await page.click('#endsBtn');
    assert.strictEqual(await page.locator('#rows [data-f=end]').count(), 0);
  } finally {
    await s.close();
  }
});

test('tapping: E ends the line now and caps its word estimate; a stanza\'s last line ends by its letters', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const texts = ['שלום לך ארץ נהדרת', 'לה לה לה', 'בית שני מתחיל כאן', 'סוף'];
    const lines = texts.map((text, i) => ({ start: 0, end: 0, text, ...(i === 2 ? { stanza: true } : {}) }));
    const p = await addSong(s.app, { bytes: TONE, lines });
    await openSongView(page, p.id);
    await page.click('#tapBtn');
    await page.waitForFunction(() => S.tapping);
    await notePresses(page);
    await page.keyboard.press(' ');   // plays
    await page.waitForFunction(() => !document.querySelector('#sMediaWrap audio').paused);
    // E under 0.6 s before the next tap, which the end rule alone would close.
    for (const [t, key] of [[0.5, ' '], [1.5, 'e'], [1.9, ' '], [5.6, ' '], [6.6, ' ']]) {
      await pressAfter(page, t, key);
    }
    await page.waitForFunction(() => !S.tapping);
    await settled(page);
    const at = (await tapsTaken(page)).map(round1);
    const [tap0, ended, tap1, tap2, tap3] = at;
    assert.deepStrictEqual((await storedLines(s.app, p.id)).map(l => [l.start, l.end]), [
      [tap0, ended],                  // E, not the next tap, though close to it
      [tap1, round1(tap1 + 1)],       // six letters: the least, a second; not the next stanza
      [tap2, tap3],
      [tap3, round1(tap3 + 5)],
    ]);

    await page.click('#rows .row[data-i="0"] [data-a=words]');
    await settled(page);
    const words = (await storedLines(s.app, p.id))[0].words;
    assert.strictEqual(words.length, 4);
    assert.ok(words[3] < ended && words[3] > tap0, `the last word begins before the line's end: ${words} / ${ended}`);
  } finally {
    await s.close();
  }
});

// "start --> end" of every cue of an SRT export, in seconds.
async function exportedCues(app, id) {
  const r = await app.api('/api/export', { id, kind: 'srt', trans: false });
  assert.strictEqual(r.status, 200, r.text);
  const secs = t => { const [h, m, s] = t.replace(',', '.').split(':').map(Number); return h * 3600 + m * 60 + s; };
  return [...require('node:fs').readFileSync(r.json.path, 'utf8').matchAll(/(\S+) --> (\S+)/g)]
    .map(([, a, b]) => [secs(a), secs(b)]);
}

test("the ends a file gives, or a typed end, stay through the song view's saves", async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, lines: [{ start: 1, end: 2, text: 'ישן' }] });
    await openSongView(page, p.id);
    // Half a second between the first two cues, and a 14 s cue before a long gap:
    // the end rule alone would join the first and cut the second to 8 s.
    const srt = '1\n00:00:01,000 --> 00:00:02,500\nאחת\n\n2\n00:00:03,000 --> 00:00:17,000\nשתיים\n\n' +
      '3\n00:00:28,000 --> 00:00:29,000\nשלוש\n';
    const chooser = page.waitForEvent('filechooser');
    await page.click('#impBtn');
    await (await chooser).setFiles({ name: 'clip.srt', mimeType: 'application/octet-stream', buffer: Buffer.from(srt) });
    await page.locator('#ask').waitFor();
    await page.click('#askYes');
    await waitToast(page, 'יובאו מהקובץ 3 שורות ✓');
    await settled(page);

    // An edit of a word saves every line again, through the page's end rule.
    await page.fill('#rows .row[data-i="2"] [data-f=text]', 'שלוש וארבע');
    await page.waitForFunction(() => S.lines[2].text === 'שלוש וארבע' && S.dirty);
    await settled(page);
    const want = [[1, 2.5], [3, 17], [28, 29]];
    assert.deepStrictEqual((await storedLines(s.app, p.id)).map(l => [l.start, l.end, l.text]),
      want.map(([a, b], i) => [a, b, ['אחת', 'שתיים', 'שלוש וארבע'][i]]));
    assert.deepStrictEqual(await exportedCues(app, p.id), want);

    // A typed end a tenth before the next start stays; emptied, the rule
    // closes the short gap.
    await page.click('#endsBtn');
    await page.fill(endField(0), '0:02.9');
    await page.press(endField(0), 'Enter');
    await settled(page);
    await page.fill('#rows .row[data-i="2"] [data-f=text]', 'שלוש');
    await page.waitForFunction(() => S.lines[2].text === 'שלוש' && S.dirty);
    await settled(page);
    assert.deepStrictEqual((await storedLines(s.app, p.id)).map(l => l.end), [2.9, 17, 29]);
    assert.deepStrictEqual((await exportedCues(app, p.id))[0], [1, 2.9]);

    await page.fill(endField(0), '');
    await page.press(endField(0), 'Enter');
    await settled(page);
    const lines = await storedLines(s.app, p.id);
    assert.deepStrictEqual(lines.map(l => [l.end, l.endSet === true]), [[3, false], [17, true], [29, true]]);
  } finally {
    await s.close();
  }
});
