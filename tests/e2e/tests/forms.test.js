// The new-song form's hint when the name or lyrics are written in another
// script than the remembered language, and songs of the same name told apart
// in the list and in the delete question.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { launch } = require('../lib/ui');
const { waitUntil } = require('../lib/wait');
const { tone, gappedTone, addSong, openSongView } = require('../lib/songs');

const SHORT = tone(4);
const LONGER = gappedTone([1, 6]);

const hint = page => page.evaluate(() => {
  const b = document.getElementById('nLangHint');
  return b.hidden ? null : b.textContent;
});

test('the language hint: the name or the lyrics against the remembered language, one press to switch', async () => {
  const s = await launch({ options: { lang: 'en' } });
  const { page } = s;
  try {
    const p = await addSong(s.app, { bytes: SHORT, title: 'My song' });
    await page.evaluate(() => loadSongs());
    await page.click('#songs .songRow');
    await page.waitForFunction(() => S.view === 'new');
    assert.strictEqual(await hint(page), null, 'a Latin name under English');

    const cases = [
      // [name, lyrics, hint]
      ['שיר ערש', '', 'השם בעברית: לבחור עברית?'],
      ['Song 2 שיר', '', null],                       // mixed: not plainly one script
      ['שיר', 'Hello darkness my old friend', null],   // the lyrics win, and agree
      ['Song', 'שלום שלום\nשלום לך', 'המילים בעברית: לבחור עברית?'],
      ['א', '', null],                                 // too short to tell
    ];
    await page.click('#lyr summary');
    for (const [name, lyrics, want] of cases) {
      await page.fill('#nTitle', name);
      await page.fill('#nLyrics', lyrics);
      assert.strictEqual(await hint(page), want, `${name} / ${lyrics}`);
    }

    await page.fill('#nLyrics', '');
    await page.fill('#nTitle', 'שיר ערש');
    await page.click('#nLangHint');
    assert.strictEqual(await hint(page), null);
    assert.strictEqual(await page.evaluate(() => S.form.lang), 'he');
    assert.strictEqual(await page.evaluate(() => document.activeElement.dataset.lang), 'he');
    await waitUntil(page, async () => (await call('/api/state')).options.lang === 'he');

    // Under Hebrew, a Latin name offers English; "not sure" offers nothing.
    await page.fill('#nTitle', 'Yesterday');
    assert.strictEqual(await hint(page), 'השם באנגלית: לבחור אנגלית?');
    await page.click('#nLang [data-lang="auto"]');
    assert.strictEqual(await hint(page), null);
  } finally {
    await s.close();
  }
});

test('songs of the same name show their time and size, in the list and in the delete question', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const line = [{ start: 1, end: 2, text: 'שורה' }];
    const a = await addSong(s.app, { bytes: SHORT, title: 'הללויה', lines: line });
    const b = await addSong(s.app, { bytes: LONGER, title: 'הללויה', lines: line });
    await addSong(s.app, { bytes: SHORT, title: 'אחר', lines: line });
    await page.evaluate(() => loadSongs());
    const rows = await page.evaluate(() => Object.fromEntries(S.songs.map((s, i) =>
      [s.id, document.querySelectorAll('#songs .songRow')[i].querySelector('.sS').textContent])));
    const tell = p => page.evaluate(p => songHour.format(new Date(p.created * 1000)) + ' · ' + size(p.size), p);
    assert.notStrictEqual(await tell(a), await tell(b));
    for (const p of [a, b]) assert.ok(rows[p.id].endsWith(await tell(p)), rows[p.id]);
    const other = Object.entries(rows).find(([id]) => id !== a.id && id !== b.id)[1];
    assert.ok(!other.includes('KB'), `a name of its own shows no more: ${other}`);

    await openSongView(page, b.id);
    await page.click('#sDel');
    await page.waitForFunction(() => !document.getElementById('ask').hidden);
    const question = await page.textContent('#askP');
    assert.ok(question.includes(await tell(b)), question);
    assert.ok(question.startsWith('"הללויה" (מ־'), question);
    await page.click('#askNo');
  } finally {
    await s.close();
  }
});
