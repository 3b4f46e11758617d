// The song list in the side column: what each row says, how it follows saves,
// deletes and a running transcription, and where a row leads.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { launch } = require('../lib/ui');
const { waitUntil } = require('../lib/wait');
const { tone, video, addSong, openSongView } = require('../lib/songs');

const TONE = tone(10);
const CLIP = video(4);

// The list as shown: icon, title, second line and whether it is the current row.
function list(page) {
  return page.evaluate(() => [...document.querySelectorAll('#songs .songRow')].map(b => [
    b.querySelector('.ico').textContent, b.querySelector('.sT').textContent,
    b.querySelector('.sS').textContent, b.getAttribute('aria-current') === 'true',
  ]));
}

// Sets a song's creation time in its stored record, as if made then.
function setCreated(home, id, when) {
  const file = path.join(home, '.local/share/Lyrafon/projects', id, 'project.json');
  const p = JSON.parse(fs.readFileSync(file, 'utf8'));
  p.created = Math.floor(when / 1000);
  fs.writeFileSync(file, JSON.stringify(p));
}

test('rows show icon, title, line count with the Hebrew date, or the untranscribed text', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    assert.strictEqual(await page.textContent('#songs'), 'עדיין אין שירים. גררו שיר כדי להתחיל.');
    assert.strictEqual(await page.locator('#songs .songRow').count(), 0);

    const lines = Array.from({ length: 12 }, (_, i) => ({ start: i, end: i + 0.8, text: 'שורה ' + (i + 1) }));
    const a = await addSong(app, { bytes: TONE, title: 'שיר עם מילים', lines });
    setCreated(app.home, a.id, Date.UTC(2025, 2, 5, 12));
    await addSong(app, { name: 'clip.webm', bytes: CLIP, title: 'Video <i>clip</i>' });
    await page.evaluate(() => loadSongs());
    assert.deepStrictEqual(await list(page), [
      ['🎬', 'Video <i>clip</i>', 'עדיין לא תומלל', false],
      ['🎵', 'שיר עם מילים', '12 שורות · 5.3.2025', false],
    ]);
    assert.strictEqual(await page.locator('#songs i').count(), 0, 'titles are text, never markup');
    assert.deepStrictEqual(await page.$$eval('#songs .sT', els => els.map(e => getComputedStyle(e).direction)),
      ['ltr', 'rtl']);

    // A row opens its song; the open song's row is current except at home.
    await openSongView(page, a.id);
    assert.deepStrictEqual((await list(page)).map(r => r[3]), [false, true]);
    await page.click('#songs .songRow:nth-child(1)');
    await page.waitForFunction(() => S.view === 'new');
    assert.deepStrictEqual((await list(page)).map(r => r[3]), [true, false]);
    await page.click('#newBtn');
    assert.strictEqual(await page.evaluate(() => S.view + ' ' + S.cur), 'home null');
    assert.deepStrictEqual((await list(page)).map(r => r[3]), [false, false]);
  } finally {
    await s.close();
  }
});

test('a save updates its row in place; a song emptied of lines reads as untranscribed', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, title: 'ישן', lines: [{ start: 1, end: 2, text: 'a' }, { start: 3, end: 4, text: 'b' }] });
    await openSongView(page, p.id);
    const loads = [];
    page.on('request', r => { if (r.url().endsWith('/api/projects')) loads.push(r); });

    await page.fill('#sTitle', 'חדש');
    await page.click('#addLine');
    await page.waitForFunction(() => document.querySelector('#songs .sS').textContent.startsWith('3 שורות'));
    assert.strictEqual(await page.textContent('#songs .sT'), 'חדש');
    assert.deepStrictEqual(loads, [], 'no reload of the list');

    for (let i = 0; i < 3; i++) await page.click('#rows .row[data-i="0"] [data-a=del]');
    await page.waitForFunction(() => document.querySelector('#songs .sS').textContent === 'עדיין לא תומלל');
    assert.strictEqual(await page.evaluate(() => S.view), 'song', 'the view stays open');
    assert.strictEqual(await page.textContent('#rows .noRows'), 'אין שורות. אפשר להוסיף שורה, או לתמלל מחדש.');
    assert.deepStrictEqual(await page.evaluate(() => [kCur.textContent, kNext.textContent]), ['', '']);
    await page.click('#songs .songRow');
    await page.waitForFunction(() => S.view === 'new');
  } finally {
    await s.close();
  }
});

test('a song being transcribed is marked, and opens in the progress view after saving the song left', async () => {
  const s = await launch({ key: 'AIzaTestKey' });
  const { page, app, gemini } = s;
  let release;
  gemini.gate = new Promise(r => { release = r; });
  try {
    const other = await addSong(app, { bytes: TONE, title: 'אחר', lines: [{ start: 1, end: 2, text: 'x' }] });
    const busySong = await addSong(app, { bytes: TONE, title: 'בתמלול' });
    await openSongView(page, other.id);

    const job = await app.api('/api/transcribe', { id: busySong.id, lang: 'he', translate: false, lyrics: '' });
    assert.strictEqual(job.status, 200, job.text);
    // The page learns of the job from a poll, as after a reload.
    await page.evaluate(async () => { S.job = (await call('/api/state')).job; drawSongs(); });
    assert.deepStrictEqual((await list(page)).find(r => r[1] === 'בתמלול'), ['⏳', 'בתמלול', 'מתמללים עכשיו…', false]);

    await page.fill('#rows .row[data-i="0"] [data-f=text]', 'edited');
    await page.click('#songs .songRow:has-text("בתמלול")');
    await page.waitForFunction(() => S.view === 'work');
    assert.strictEqual(await page.evaluate(() => S.cur.id), busySong.id);
    await waitUntil(page, async id => (await call('/api/project', { id })).lines[0].text === 'edited', other.id);
  } finally {
    release();
    await s.close();
  }
});

test('a long list is drawn whole, in order, and drawn again only where it changed', async () => {
  const s = await launch();
  const { page } = s;
  try {
    // Entries as the program lists them, straight into the page's state.
    const entries = Array.from({ length: 450 }, (_, i) => ({
      id: 'song' + String(i).padStart(4, '0'), title: 'שיר ' + (i + 1), mime: 'audio/mpeg', count: i, created: 1741176000 - i * 60,
    }));
    const shown = () => page.evaluate(() => [...document.querySelectorAll('#songs .songRow .sT')].map(t => t.textContent));
    await page.evaluate(e => { S.songs = e; drawSongs(); }, entries);
    await page.waitForFunction(n => document.querySelectorAll('#songs .songRow').length === n, entries.length);
    assert.deepStrictEqual(await shown(), entries.map(e => e.title));

    // One song renamed and moved to the top, one gone: the other rows stay the
    // same elements, and the list reads in the new order.
    await page.evaluate(() => document.querySelectorAll('#songs .songRow').forEach(b => { b.probe = 1; }));
    const next = [{ ...entries[300], title: 'שם חדש' }, ...entries.slice(0, 300), ...entries.slice(301, 449)];
    await page.evaluate(e => { S.songs = e; drawSongs(); }, next);
    await page.waitForFunction(n => document.querySelectorAll('#songs .songRow').length === n, next.length);
    assert.deepStrictEqual(await shown(), next.map(e => e.title));
    assert.deepStrictEqual(await page.evaluate(() => [...document.querySelectorAll('#songs .songRow')]
      .map((b, i) => (b.probe ? '' : i)).filter(String)), [0]);
  } finally {
    await s.close();
  }
});

test('a one-line song reads "שורה אחת", and a message about the song left goes when another opens', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const one = await addSong(app, { bytes: TONE, title: 'אחד', lines: [{ start: 1, end: 2, text: 'לבד' }] });
    const two = await addSong(app, { bytes: TONE, title: 'שניים', lines: [{ start: 1, end: 2, text: 'א' }, { start: 3, end: 4, text: 'ב' }] });
    await page.evaluate(() => loadSongs());
    // Both are made in the same second, so the list may hold them either way.
    const counts = Object.fromEntries((await list(page)).map(r => [r[1], r[2].replace(/ · .*/, '')]));
    assert.deepStrictEqual(counts, { 'אחד': 'שורה אחת', 'שניים': '2 שורות' });
    const rowOf = title => `#songs .songRow:has(.sT:text-is("${title}"))`;

    const toastShown = () => page.evaluate(() => !document.getElementById('toast').hidden);
    for (const [leave, to] of [[rowOf('אחד'), one.id], ['#newBtn', null]]) {
      await openSongView(page, two.id);
      await page.focus('#tapBtn');
      await page.keyboard.press('Shift+Comma');   // slower: says so in the message bar
      await page.waitForFunction(() => !document.getElementById('toast').hidden);
      await page.click(leave);
      await page.waitForFunction(to => (to ? S.view === 'song' && S.cur.id === to : S.view === 'home'), to);
      assert.strictEqual(await toastShown(), false, `left through ${leave}`);
    }
    // A message given at home is not the song's: opening one keeps it.
    await page.evaluate(() => toast('בדיקה'));
    await page.click(rowOf('אחד'));
    await page.waitForFunction(id => S.view === 'song' && S.cur.id === id, one.id);
    assert.strictEqual(await toastShown(), true);
  } finally {
    await s.close();
  }
});
