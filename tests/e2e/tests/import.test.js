// Lyric files brought into a song: a timed file in the new-song form opens the
// song view with its lines, a text file fills the lyrics box with its
// stanzas, and a file imported into a song with lines replaces them only
// after the user agrees. The files are the fixtures the C++ tests read.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { ROOT, sleep } = require('../lib/app');
const { launch, waitToast, shown } = require('../lib/ui');
const { waitUntil } = require('../lib/wait');
const { tone, addSong, openSongView, watchSaves, settled, storedSong: stored } = require('../lib/songs');

const TONE = tone(20);
const fixture = name => fs.readFileSync(path.join(ROOT, 'tests/fixtures/lyrics', name));

// Chooses a file through the picker that `button` opens.
async function choose(page, button, name, buffer) {
  const chooser = page.waitForEvent('filechooser');
  await page.click(button);
  await (await chooser).setFiles({ name, mimeType: 'application/octet-stream', buffer });
}

// Drops a file on `selector` as the browser reports a dropped file.
async function dropOn(page, selector, name, buffer) {
  await page.evaluate(([selector, name, b64]) => {
    const bytes = Uint8Array.from(atob(b64), c => c.charCodeAt(0));
    const dt = new DataTransfer();
    dt.items.add(new File([bytes], name));
    document.querySelector(selector).dispatchEvent(
      new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt }));
  }, [selector, name, Buffer.from(buffer).toString('base64')]);
}

// A song without lines, opened in the new-song form.
async function newSong(page, app, title) {
  const p = await addSong(app, { bytes: TONE, title });
  await page.evaluate(() => refreshSongs());
  await page.evaluate(id => openSong(id), p.id);
  await page.waitForFunction(id => S.view === 'new' && S.cur.id === id, p.id);
  return p;
}

const editorRows = page => page.evaluate(() => [...document.querySelectorAll('#rows .row')].map(r => {
  const f = name => { const e = r.querySelector(`[data-f=${name}]`); return e ? e.value : null; };
  return [f('start'), f('text'), f('trans')];
}));

test('a timed file in the new-song form opens the song view with its lines, without a key', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    assert.strictEqual(await page.evaluate(() => S.hasKey), false);
    const cases = [
      { how: 'picker', file: 'srt_two_languages.srt', title: 'שיר', n: 'יובאו מהקובץ 2 שורות ✓',
        // The file's own ends, kept as given.
        lines: [{ start: 1, end: 3, text: 'Hello world', trans: 'שלום עולם', endSet: true },
          { start: 3, end: 5, text: 'שלום Hello', endSet: true }],
        rows: [['0:01.0', 'Hello world', 'שלום עולם'], ['0:03.0', 'שלום Hello', '']] },
      // The file's own title replaces the one taken from the media's name.
      { how: 'drop', file: 'lrc_basic.lrc', title: 'Morning Song', n: 'יובאו מהקובץ 3 שורות ✓',
        lines: [{ start: 1, end: 4.5, text: 'Good morning' }, { start: 4.5, end: 9, text: 'Sun is up' },
          { start: 9, end: 13, text: 'Time to go' }],
        rows: [['0:01.0', 'Good morning', null], ['0:04.5', 'Sun is up', null], ['0:09.0', 'Time to go', null]] },
    ];
    for (const c of cases) {
      const p = await newSong(page, app, 'שיר');
      if (c.how === 'picker') await choose(page, '#nImport', c.file, fixture(c.file));
      else await dropOn(page, '#vNew', c.file, fixture(c.file));
      await page.waitForFunction(id => S.view === 'song' && S.cur.id === id, p.id);
      assert.strictEqual((await waitToast(page, c.n)).bad, false, c.file);
      assert.deepStrictEqual(await editorRows(page), c.rows, c.file);
      const got = await stored(app, p.id);
      assert.deepStrictEqual([got.title, got.lines], [c.title, c.lines], c.file);
      assert.strictEqual(await page.inputValue('#sTitle'), c.title);
    }
    assert.strictEqual(await page.evaluate(() => S.hasKey), false, 'no key was asked for');
  } finally {
    await s.close();
  }
});

test('a text file fills the lyrics box with its stanzas, and timing it by hand keeps them', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await newSong(page, app, 'מילים');
    await page.fill('#nTitle', 'השם שלי');
    // UTF-16 with CRLF, a blank line before the chorus, spaces around it.
    await dropOn(page, '#vNew', 'words.txt', fixture('txt_stanzas_utf16le.txt'));
    await page.waitForFunction(() => document.getElementById('nLyrics').value !== '');
    assert.strictEqual(await page.inputValue('#nLyrics'), 'שורה ראשונה\nשורה שנייה\n\nפזמון');
    assert.deepStrictEqual([await page.evaluate(() => [S.view, document.getElementById('lyr').open,
      document.activeElement.id]), await page.inputValue('#nTitle')], [['new', true, 'nLyrics'], 'השם שלי']);
    assert.deepStrictEqual((await stored(app, p.id)).lines, [], 'nothing is stored yet');

    // A second file over typed lyrics asks first.
    await page.fill('#nLyrics', 'משהו שהקלדתי');
    await choose(page, '#nImport', 'again.txt', Buffer.from('a\n\n\nb\n'));
    await page.locator('#ask').waitFor();
    await page.click('#askNo');
    assert.strictEqual(await page.inputValue('#nLyrics'), 'משהו שהקלדתי');
    await choose(page, '#nImport', 'again.txt', Buffer.from('a\n\n\nb\nc\n'));
    await page.locator('#ask').waitFor();
    await page.click('#askYes');
    await page.waitForFunction(() => document.getElementById('nLyrics').value === 'a\n\nb\nc');

    await page.fill('#nLyrics', '\n  first \r\n\n \nsecond\nthird\n\n\nfourth\n');
    await page.click('#nManual');
    await page.waitForFunction(() => S.view === 'song' && S.tapping);
    assert.deepStrictEqual((await stored(app, p.id)).lines.map(l => [l.text, !!l.stanza]),
      [['first', false], ['second', true], ['third', false], ['fourth', true]]);
  } finally {
    await s.close();
  }
});

test('a file that is not lyrics, or too large, is refused with a reason and changes nothing', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await newSong(page, app, 'ריק');
    const cases = [
      ['binary.srt', fixture('binary.bin'), 'הקובץ לא נראה כמו קובץ מילים (LRC, SRT, VTT או טקסט)'],
      ['empty.lrc', Buffer.alloc(0), 'הקובץ לא נראה כמו קובץ מילים (LRC, SRT, VTT או טקסט)'],
      ['huge.txt', Buffer.alloc(2 * 1048576 + 1, 0x61), 'קובץ המילים גדול מדי (עד 2MB)'],
    ];
    for (const [name, bytes, message] of cases) {
      // Two cases give the same message: the earlier one's must not stand
      // for the answer to this one.
      await page.evaluate(() => hideToast());
      await choose(page, '#nImport', name, bytes);
      assert.deepStrictEqual(await waitToast(page, message), { shown: true, text: message, bad: true, buttons: [] }, name);
      assert.deepStrictEqual([await page.evaluate(() => S.view), await shown(page, '#busy'),
        await page.inputValue('#nLyrics')], ['new', false, ''], name);
    }
    assert.deepStrictEqual((await stored(app, p.id)).lines, []);
  } finally {
    await s.close();
  }
});

test('importing into a song with lines asks first, and replaces them only on yes', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const before = [
      { start: 1, end: 3, text: 'שלנו', trans: '' },
      { start: 3, end: 6, text: 'מתוקנת', trans: '', stanza: true },
    ];
    const p = await addSong(app, { bytes: TONE, title: 'קיים', lines: before });
    await openSongView(page, p.id);
    const saves = watchSaves(page);
    await page.fill('#rows .row[data-i="0"] [data-f=text]', 'שלנו, מתוקנת');

    await choose(page, '#impBtn', 'morning.lrc', fixture('lrc_basic.lrc'));
    await page.locator('#ask').waitFor();
    assert.deepStrictEqual(await page.evaluate(() => ['askT', 'askP', 'askYes'].map(id => document.getElementById(id).textContent)),
      ['החלפת המילים', 'בקובץ (LRC, UTF-8): 3 שורות. המילים הנוכחיות, כולל התיקונים שעשיתם, יוחלפו במילים ובזמנים מהקובץ.',
        'להחליף']);
    await page.click('#askNo');
    assert.deepStrictEqual(await page.evaluate(() => S.lines.map(l => l.text)), ['שלנו, מתוקנת', 'מתוקנת']);
    await settled(page);
    assert.deepStrictEqual((await stored(app, p.id)).lines.map(l => [l.text, !!l.stanza]),
      [['שלנו, מתוקנת', false], ['מתוקנת', true]], 'the edit is saved and the lines stay');

    await choose(page, '#impBtn', 'morning.lrc', fixture('lrc_basic.lrc'));
    await page.locator('#ask').waitFor();
    await page.click('#askYes');
    const bar = await waitToast(page, 'יובאו מהקובץ 3 שורות ✓');
    assert.deepStrictEqual(bar.buttons, ['שם השיר מהקובץ: Morning Song']);
    await settled(page);
    const want = [{ start: 1, end: 4.5, text: 'Good morning' }, { start: 4.5, end: 9, text: 'Sun is up' },
      { start: 9, end: 13, text: 'Time to go' }];
    assert.deepStrictEqual((await stored(app, p.id)).lines, want);
    assert.deepStrictEqual(saves.at(-1).body.lines.map(l => l.text), want.map(l => l.text));
    // The file's title is offered, and taken only when asked.
    assert.strictEqual((await stored(app, p.id)).title, 'קיים');
    await page.click('#toastBtns .btn--gold');
    await waitUntil(page, async id => (await call('/api/project', { id })).title === 'Morning Song', p.id);

    // Lines without times go to tapping, as pasted lyrics do.
    await choose(page, '#impBtn', 'plain.txt', Buffer.from('one\ntwo\n\nthree\n'));
    await page.locator('#ask').waitFor();
    await page.click('#askYes');
    await page.waitForFunction(() => S.tapping && S.tapIdx === 0);
    await settled(page);
    assert.deepStrictEqual((await stored(app, p.id)).lines.map(l => [l.start, l.text, !!l.stanza]),
      [[0, 'one', false], [0, 'two', false], [0, 'three', true]]);
  } finally {
    await s.close();
  }
});

// Counts the questions the page asks, by title.
async function countAsks(page) {
  await page.evaluate(() => {
    window.asked = [];
    if (window.realAsk) return;
    window.realAsk = window.ask;
    window.ask = (title, ...rest) => {
      window.asked.push(title);
      return window.realAsk(title, ...rest);
    };
  });
}

const askText = page => page.evaluate(() => ['askT', 'askP'].map(id => document.getElementById(id).textContent));

test('the question says what the file holds, and the cues that could not be read are named', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, title: 'כתוביות', lines: [{ start: 1, end: 2, text: 'ישנה', trans: '' }] });
    await openSongView(page, p.id);
    const srt = 'stray\n\n1\n00:00:01,000 --> 00:00:02,000\nHello\nשלום\n\n2\n00:00:0x,000 --> 00:00:04,000\nlost\n\n' +
      '3\n00:00:05,000 --> 00:00:06,000\nthree\n\n4\n00:00:07 => 00:00:08\nlost\n\n5\n00:00:09,000 --> 00:00:10,000\nfive\n\n' +
      '6\n00:00:11,000 -> 00:00:12,000\nsix\n';
    await choose(page, '#impBtn', 'clip.srt', Buffer.from(srt));
    await page.locator('#ask').waitFor();
    assert.deepStrictEqual(await askText(page), ['החלפת המילים',
      'בקובץ (SRT, UTF-8): 4 שורות, 1 עם תרגום. 2 שורות לא נקראו: 9, 17. שורת טקסט אחת מחוץ לכתוביות לא יובאה. ' +
      'המילים הנוכחיות, כולל התיקונים שעשיתם, יוחלפו במילים ובזמנים מהקובץ.']);
    await page.click('#askYes');
    await waitToast(page, 'יובאו מהקובץ 4 שורות ✓ 2 שורות לא נקראו: 9, 17. שורת טקסט אחת מחוץ לכתוביות לא יובאה.');
    await settled(page);
    assert.deepStrictEqual((await stored(app, p.id)).lines.map(l => [l.start, l.end, l.text]),
      [[1, 2, 'Hello'], [5, 6, 'three'], [9, 10, 'five'], [11, 12, 'six']]);

    // Into a song without lines no question comes; the message still names them.
    const empty = await newSong(page, app, 'ריק');
    await choose(page, '#nImport', 'clip.srt', Buffer.from(srt));
    await page.waitForFunction(id => S.view === 'song' && S.cur.id === id, empty.id);
    await waitToast(page, 'יובאו מהקובץ 4 שורות ✓ 2 שורות לא נקראו: 9, 17. שורת טקסט אחת מחוץ לכתוביות לא יובאה.');
  } finally {
    await s.close();
  }
});

test('a bilingual LRC sings the Hebrew line in a Hebrew song, and asks once when the language does not say', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const lrc = '[ti:Shir]\n[ar:Artist]\n[al:Album]\n[00:01.00]Peace\n[00:01.00]שלום\n[00:03.00]World\n[00:03.00]עולם\n';
    const p = await newSong(page, app, 'דואט');
    await page.click('#nLang [data-lang=he]');
    await countAsks(page);
    await choose(page, '#nImport', 'duet.lrc', Buffer.from(lrc));
    await page.waitForFunction(id => S.view === 'song' && S.cur.id === id, p.id);
    let got = await stored(app, p.id);
    assert.deepStrictEqual(got.lines.map(l => [l.text, l.trans]), [['שלום', 'Peace'], ['עולם', 'World']]);
    assert.deepStrictEqual(got.tags, { al: 'Album', ar: 'Artist' });
    assert.deepStrictEqual(await page.evaluate(() => window.asked), [], 'a Hebrew song settles it');

    // A song whose language is not known asks which line is sung, once,
    // before the question about replacing its lines.
    const q = await addSong(app, { bytes: TONE, title: 'לא ידוע', lines: [{ start: 1, end: 2, text: 'x', trans: '' }] });
    await openSongView(page, q.id);
    await countAsks(page);
    await choose(page, '#impBtn', 'duet.lrc', Buffer.from(lrc));
    await page.locator('#ask').waitFor();
    assert.strictEqual((await askText(page))[0], 'באיזו שפה שרים?');
    await page.click('#askYes');
    await page.waitForFunction(() => document.getElementById('askT').textContent === 'החלפת המילים');
    assert.match((await askText(page))[1], /^בקובץ \(LRC, UTF-8\): 2 שורות, 2 עם תרגום\. /);
    await page.click('#askYes');
    await waitToast(page, 'יובאו מהקובץ 2 שורות ✓');
    await settled(page);
    got = await stored(app, q.id);
    assert.deepStrictEqual(got.lines.map(l => [l.text, l.trans]), [['שלום', 'Peace'], ['עולם', 'World']]);
    assert.deepStrictEqual(got.tags, { al: 'Album', ar: 'Artist' });
    assert.deepStrictEqual(await page.evaluate(() => window.asked), ['באיזו שפה שרים?', 'החלפת המילים']);

    // The other answer sings the other language; closing the question stops
    // the import with the lines as they were.
    const before = got.lines;
    await countAsks(page);
    await choose(page, '#impBtn', 'duet.lrc', Buffer.from(lrc));
    await page.locator('#ask').waitFor();
    assert.deepStrictEqual(await page.evaluate(() => ['askYes', 'askNo'].map(id => document.getElementById(id).textContent)),
      ['שרים בעברית', 'שרים בשפה השנייה']);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !S.dlg.ask);
    await sleep(300);
    assert.deepStrictEqual(await page.evaluate(() => [S.dlg.ask, window.asked]), [false, ['באיזו שפה שרים?']]);
    assert.deepStrictEqual((await stored(app, q.id)).lines, before);

    await choose(page, '#impBtn', 'duet.lrc', Buffer.from(lrc));
    await page.waitForFunction(() => document.getElementById('askT').textContent === 'באיזו שפה שרים?' && S.dlg.ask);
    await page.click('#askNo');
    await page.waitForFunction(() => document.getElementById('askT').textContent === 'החלפת המילים');
    assert.strictEqual(await page.textContent('#askNo'), 'ביטול');
    await page.click('#askYes');
    await waitToast(page, 'יובאו מהקובץ 2 שורות ✓');
    await settled(page);
    got = await stored(app, q.id);
    assert.deepStrictEqual(got.lines.map(l => [l.text, l.trans]), [['Peace', 'שלום'], ['World', 'עולם']]);

    // A file without tags imported over it takes the earlier file's tags
    // away with its lines: an LRC export would write them back otherwise.
    await choose(page, '#impBtn', 'plain.lrc', Buffer.from('[00:01.00]one\n[00:03.00]two\n'));
    await page.waitForFunction(() => document.getElementById('askT').textContent === 'החלפת המילים' && S.dlg.ask);
    await page.click('#askYes');
    await waitUntil(page, async id => (await call('/api/project', { id })).lines.map(l => l.text).join() === 'one,two', q.id);
    await settled(page);
    got = await stored(app, q.id);
    assert.deepStrictEqual([got.lines.map(l => l.text), got.tags], [['one', 'two'], undefined]);
  } finally {
    await s.close();
  }
});

test("the file's title offered in the song view is taken when pressed, also before the lines are saved", async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, title: 'בלי שם', lines: [{ start: 1, end: 2, text: 'x', trans: '' }] });
    await openSongView(page, p.id);
    await choose(page, '#impBtn', 'named.lrc', Buffer.from('[ti:From the file]\n[00:01.00]one\n[00:03.00]two\n'));
    await page.locator('#ask').waitFor();
    await page.click('#askYes');
    const bar = await waitToast(page, 'יובאו מהקובץ 2 שורות ✓');
    assert.deepStrictEqual(bar.buttons, ['שם השיר מהקובץ: From the file']);
    await page.click('#toastBtns .btn--gold');
    assert.strictEqual(await page.inputValue('#sTitle'), 'From the file');
    await settled(page);
    const got = await stored(app, p.id);
    assert.deepStrictEqual([got.title, got.lines.map(l => l.text)], ['From the file', ['one', 'two']]);
    assert.strictEqual(await page.evaluate(() => S.songs.find(x => x.id === S.cur.id).title), 'From the file');
  } finally {
    await s.close();
  }
});
