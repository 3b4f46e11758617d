// A duet in the song view: the row's voice button and Alt+V (undone like any
// edit, kept by the save), the karaoke panel and the video subtitle in the
// voices' colours at known times, "♪" in an instrumental break, the print
// page's marks, and the export panel's choice of breaks.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { launch, waitToast } = require('../lib/ui');
const { tone, video, addSong, openSongView, seek, settled, storedSong } = require('../lib/songs');

const GOLD = 'rgb(240, 192, 79)';   // --gold, the lit colour
const SKY = 'rgb(111, 211, 255)';   // --sky, the second voice
const WHITE = 'rgb(255, 255, 255)';
// Made before any request: making it blocks this process, long enough under
// load for the program to close a kept-alive connection the next request
// would then be sent on.
const CLIP = video(12);
const TONE = tone(45);

const LINES = [
  { start: 2, end: 5, text: 'שורה של כולם' },
  { start: 6, end: 9, text: 'הקול השני', voice: 2 },
  { start: 10, end: 13, text: 'שניהם יחד', voice: 3 },
  { start: 35, end: 38, text: 'אחרי ההפסקה' },
];

const colourOf = (page, id) => page.evaluate(id => getComputedStyle(document.getElementById(id)).color, id);

test('the karaoke panel: voices in their colours, and "♪" in a break', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { bytes: TONE, lines: LINES });
    await openSongView(page, p.id);
    // The one function the colours come from, for every place that draws lines.
    assert.deepStrictEqual(await page.evaluate(() => [voiceColour({ voice: 2 }), voiceColour({ voice: 3 }),
      voiceColour({ voice: 1 }), voiceColour({}), voiceColour(null)]), ['#6fd3ff', '#f0c04f', '', '', '']);

    const at = [
      // t, what the panel shows, its current line's colour
      [3, { prev: '', cur: 'שורה של כולם', lit: true, next: 'הקול השני' }, GOLD],
      [5.5, { cur: 'שורה של כולם', lit: false }, WHITE],
      [7, { prev: 'שורה של כולם', cur: 'הקול השני', lit: true, next: 'שניהם יחד' }, SKY],
      [9.5, { cur: 'הקול השני', lit: false }, SKY],
      [11, { cur: 'שניהם יחד', lit: true }, GOLD],
      [13.9, { cur: 'שניהם יחד', lit: false }, GOLD],   // the break begins a second after the end
      [14.1, { prev: 'שניהם יחד', cur: '♪', lit: false, next: 'אחרי ההפסקה' }, WHITE],
      [25, { prev: 'שניהם יחד', cur: '♪', next: 'אחרי ההפסקה' }, WHITE],
      [34.1, { cur: 'שניהם יחד' }, GOLD],                // and ends a second before the next line
      [36, { cur: 'אחרי ההפסקה', lit: true }, GOLD],
    ];
    for (const [t, want, colour] of at) {
      const shown = await seek(page, t);
      for (const [k, v] of Object.entries(want)) assert.strictEqual(shown[k], v, `${k} at ${t}`);
      // The colour eases in over a fifth of a second: wait for the one wanted.
      await page.waitForFunction(c => getComputedStyle(document.getElementById('kCur')).color === c, colour)
        .catch(async () => assert.fail(`colour at ${t}: ${await colourOf(page, 'kCur')}, not ${colour}`));
    }
    // The next line's voice shows beside the current one, in its colour's paler tone.
    await seek(page, 3);
    const side = await colourOf(page, 'kNext');
    await seek(page, 7);
    assert.notStrictEqual(await colourOf(page, 'kNext'), side, 'the line after the second voice is not in sky');
  } finally {
    await s.close();
  }
});

test('the row cycles the voice, by click and Alt+V, undone like any edit and kept by the save', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { lines: LINES.slice(0, 2) });
    await openSongView(page, p.id);
    const button = i => page.locator(`#rows .row[data-i="${i}"] [data-a=voice]`);
    const sign = async i => [await button(i).textContent(), await button(i).getAttribute('aria-pressed')];
    assert.deepStrictEqual(await sign(0), ['👥', 'false']);
    assert.deepStrictEqual(await sign(1), ['2', 'true'], 'a stored voice shows');

    await button(0).click();
    assert.deepStrictEqual(await sign(0), ['1', 'true']);
    await page.focus('#rows .row[data-i="0"] [data-f=text]');
    await page.keyboard.press('Alt+KeyV');
    assert.deepStrictEqual(await sign(0), ['2', 'true']);
    await page.keyboard.press('Alt+KeyV');
    assert.deepStrictEqual(await sign(0), ['1+2', 'true']);
    assert.strictEqual(await page.locator('#rows .row[data-i="0"] [data-f=text]').evaluate(e => getComputedStyle(e).color),
      GOLD, 'the row shows both voices in gold');
    await settled(page);
    assert.strictEqual((await storedSong(s.app, p.id)).lines[0].voice, 3);

    // Undo says what it did, and the row and the save go back with it.
    await page.keyboard.press('Control+z');
    await waitToast(page, /^בוטל: שורה 1: קול 2 במקום שני הקולות/);
    assert.deepStrictEqual(await sign(0), ['2', 'true']);
    await page.keyboard.press('Alt+KeyV');
    await page.keyboard.press('Alt+KeyV');
    assert.deepStrictEqual(await sign(0), ['👥', 'false'], 'round to everyone');
    await settled(page);
    const stored = await storedSong(s.app, p.id);
    assert.ok(!('voice' in stored.lines[0]), 'everyone: no member');
    assert.strictEqual(stored.lines[1].voice, 2);

    // The keys panel lists the key.
    await page.click('#keysBtn');
    const keys = await page.textContent('#keysList');
    assert.match(keys, /Alt\+V/);
  } finally {
    await s.close();
  }
});

test('the video subtitle shows the second voice in its colour', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { name: 'clip.webm', bytes: CLIP, lines: [
      { start: 1, end: 4, text: 'הקול השני', voice: 2 }, { start: 5, end: 8, text: 'כולם' }] });
    await openSongView(page, p.id);
    const sub = () => page.$eval('#sMediaWrap .sub span', e => getComputedStyle(e).color);
    assert.strictEqual((await seek(page, 2)).sub, 'הקול השני');
    assert.strictEqual(await sub(), SKY);
    assert.strictEqual((await seek(page, 6)).sub, 'כולם');
    assert.strictEqual(await sub(), WHITE);
  } finally {
    await s.close();
  }
});

test('the print page sets the second voice in italics, with a label where the voice changes', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { lines: LINES });
    const r = await s.app.api('/api/print', { id: p.id });
    const sheet = await page.context().newPage();
    await sheet.addInitScript(() => { window.print = () => {}; });
    await sheet.goto(s.app.base + r.json.url.replace('&auto=1', ''));
    const parts = await sheet.locator('#doc .ln, #doc .vl').evaluateAll(els => els.map(e =>
      [e.className, e.textContent, getComputedStyle(e).fontStyle]));
    assert.deepStrictEqual(parts, [
      ['ln', 'שורה של כולם', 'normal'],
      ['vl', 'קול 2', 'normal'],
      ['ln v2', 'הקול השני', 'italic'],
      ['vl', 'יחד', 'normal'],
      ['ln', 'שניהם יחד', 'normal'],
      ['vl', 'כולם', 'normal'],
      ['ln', 'אחרי ההפסקה', 'normal'],
    ]);
  } finally {
    await s.close();
  }
});

test('"סימון מעברים" is remembered and puts "♪" in the timed files only', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { lines: LINES });
    await openSongView(page, p.id);
    const sent = [];
    page.on('request', r => { if (r.url().endsWith('/api/export')) sent.push(r.postDataJSON().breaks); });
    assert.strictEqual(await page.isChecked('#eBreaks'), false, 'off for a new user');
    await page.check('#eBreaks');
    await page.click('#eSrt');
    const toast = await waitToast(page, /^נשמר: .*\.srt/);
    await page.click('#eTxt');
    await waitToast(page, /^נשמר: .*\.txt/);
    assert.deepStrictEqual(sent, [true, true]);
    const dir = s.app.home + '/Documents/תמלולים';
    const files = fs.readdirSync(dir);
    const srt = fs.readFileSync(dir + '/' + files.find(f => f.endsWith('.srt')), 'utf8');
    assert.match(srt, /00:00:14,000 --> 00:00:34,000\n♪\n/, toast);
    const txt = fs.readFileSync(dir + '/' + files.find(f => f.endsWith('.txt')), 'utf8');
    assert.ok(!txt.includes('♪'), 'the sheet has no break');

    await page.reload();
    await page.waitForFunction(() => typeof S === 'object' && S.opts && 'eBreaks' in S.opts);
    await openSongView(page, p.id);
    assert.strictEqual(await page.isChecked('#eBreaks'), true, 'it stays on across runs of the page');
  } finally {
    await s.close();
  }
});

test('an LRC duet imported into a song: its prefixes become the rows\' voices, said before replacing', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { bytes: TONE, lines: [{ start: 1, end: 3, text: 'ישנה' }] });
    await openSongView(page, p.id);
    const file = '[00:01.00]v1: Hello there\n[00:03.00]M: Hi\n[00:05.00]D: Together\n[00:07.00]Everyone\n';
    const chooser = page.waitForEvent('filechooser');
    await page.click('#impBtn');
    await (await chooser).setFiles({ name: 'duet.lrc', mimeType: 'application/octet-stream', buffer: Buffer.from(file) });
    await page.locator('#ask').waitFor();
    assert.match(await page.textContent('#askP'), /^בקובץ \(LRC, UTF-8\): 4 שורות, 3 עם סימון קול\./);
    await page.click('#askYes');
    await settled(page);
    assert.deepStrictEqual((await storedSong(s.app, p.id)).lines.map(l => [l.text, l.voice]),
      [['Hello there', 1], ['Hi', 2], ['Together', 3], ['Everyone', undefined]]);
    const signs = await page.locator('#rows .row [data-a=voice]').allTextContents();
    assert.deepStrictEqual(signs, ['1', '2', '1+2', '👥']);
  } finally {
    await s.close();
  }
});
