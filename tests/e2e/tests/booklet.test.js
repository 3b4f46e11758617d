// The songbook as a choir leader makes one: songs ticked in the list, put in
// order by dragging and by the keyboard, named, made as PDF and Word and
// printed, with and without vowel marks.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { launch, waitToast } = require('../lib/ui');
const { tone, addSong } = require('../lib/songs');
const { realHeadless } = require('../lib/app');

const TONE = tone(5);
const POINTED = /[\u0591-\u05C7\uFB1D-\uFB4E]/;

// A song of `n` lines in stanzas of four, its words pointed.
function lines(n, k) {
  return Array.from({ length: n }, (_, i) => {
    const t = i * 3 + Math.floor(i / 4) * 5;
    return { start: t, end: t + 3, text: `שָׁלוֹם ${i + 1} בְּשִׁיר ${k}` };
  });
}

async function addSongs(app, n) {
  const out = [];
  for (let k = 1; k <= n; k++) out.push(await addSong(app, { bytes: TONE, title: `שִׁיר ${k}`, lines: lines(k % 5 === 0 ? 40 : 8, k) }));
  return out;
}


async function tick(page, id) {
  const i = await page.evaluate(id => S.songs.findIndex(s => s.id === id), id);
  await page.click(`#songs .songRow:nth-child(${i + 1})`);
}

const chosen = page => page.evaluate(() => S.book.ids.slice());

test('twenty songs ticked, ordered by drag and by keys, made as a PDF without vowel marks', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    realHeadless(app.home);
    const songs = await addSongs(app, 20);
    await page.evaluate(() => refreshSongs());
    await page.click('#bookBtn');
    assert.strictEqual(await page.getAttribute('#bookBtn', 'aria-pressed'), 'true');
    assert.strictEqual(await page.getAttribute('#songs .songRow', 'role'), 'checkbox');
    for (const p of songs) await tick(page, p.id);
    assert.deepStrictEqual(await chosen(page), songs.map(p => p.id));
    // Ticked again, a song leaves the booklet; ticked once more from the
    // keyboard, it comes last and the row keeps the focus.
    await tick(page, songs[0].id);
    await page.keyboard.press('Space');
    assert.strictEqual(await page.evaluate(() => document.activeElement.getAttribute('aria-checked')), 'true');
    const want = [...songs.slice(1), songs[0]].map(p => p.id);
    assert.deepStrictEqual(await chosen(page), want);

    // Alt+↑ on the last song's item moves it up one; its arrow keeps the focus.
    await page.focus('#bookList li:last-child [data-key=up]');
    await page.keyboard.press('Alt+ArrowUp');
    want.splice(18, 2, want[19], want[18]);
    assert.deepStrictEqual(await chosen(page), want);
    assert.strictEqual(await page.evaluate(() => document.activeElement.closest('li').dataset.id), want[18]);
    await page.click('#bookList li:nth-child(1) [data-key=down]');
    want.splice(0, 2, want[1], want[0]);
    assert.deepStrictEqual(await chosen(page), want);
    // Dragged, the third song goes first.
    await page.dragAndDrop('#bookList li:nth-child(3)', '#bookList li:nth-child(1)');
    want.unshift(want.splice(2, 1)[0]);
    assert.deepStrictEqual(await chosen(page), want);

    await page.fill('#bookName', 'עֶרֶב שִׁירָה');
    await page.check('#bookDate');
    await page.check('#bookPlain');
    const sent = [];
    page.on('request', r => { if (r.url().endsWith('/api/booklet')) sent.push(r.postDataJSON()); });
    // LYRAFON_KEEP_BOOKLET=file.pdf keeps the booklet and a picture of the panel, to look at.
    const keep = process.env.LYRAFON_KEEP_BOOKLET;
    if (keep) await page.screenshot({ path: keep.replace(/\.pdf$/, '') + '-panel.png' });
    await page.click('#bookPdf');
    const bar = await waitToast(page, /^נשמר: /, 90000);
    assert.strictEqual(bar.text, 'נשמר: ערב שירה.pdf');
    assert.deepStrictEqual(sent[0].ids, want);
    assert.strictEqual(sent[0].plain, true);
    assert.match(sent[0].date, /2\d{3}$/);
    const pdf = path.join((await s.state()).folder, 'ערב שירה.pdf');
    // Without the direction marks pdftotext puts around runs.
    const text = execFileSync('pdftotext', ['-layout', pdf, '-']).toString().replace(/[\u200e\u200f\u202a-\u202e]/g, '');
    assert.doesNotMatch(text, POINTED);
    assert.match(text, /ערב שירה/);
    for (const word of sent[0].date.split(' ')) assert.ok(text.split('\f')[0].includes(word), word);
    // The choice is remembered, for the song's own exports too.
    for (let i = 0; i < 100 && (await s.state()).options.ePlain !== true; i++) await new Promise(r => setTimeout(r, 50));
    assert.strictEqual((await s.state()).options.ePlain, true);
    if (keep) fs.copyFileSync(pdf, keep);

    // With the marks, as a Word file.
    await page.uncheck('#bookPlain');
    await page.click('#bookWord');
    await waitToast(page, 'נשמר: עֶרֶב שִׁירָה.docx', 30000);
    assert.strictEqual(sent[1].plain, false);
    if (keep) fs.copyFileSync(path.join((await s.state()).folder, 'עֶרֶב שִׁירָה.docx'), keep.replace(/\.pdf$/, '.docx'));
  } finally {
    await s.close();
  }
});

test('a booklet prints from its own page, and a song removed meanwhile is named', async () => {
  const s = await launch();
  const { page, app, context } = s;
  try {
    await context.addInitScript(() => {
      window.print = () => { window.dispatchEvent(new Event('afterprint')); };
    });
    const songs = await addSongs(app, 3);
    await page.evaluate(() => refreshSongs());
    await page.click('#bookBtn');
    for (const p of songs) await tick(page, p.id);
    await page.fill('#bookName', 'Choir');
    const popup = page.waitForEvent('popup');
    await page.click('#bookPrint');
    const win = await popup;
    assert.match(win.url(), new RegExp(`^${app.base}/book\\?k=${app.token}&ids=${songs.map(p => p.id).join(',')}&name=Choir&trans=1&auto=1$`));
    await win.waitForEvent('close', { timeout: 10000 });

    // The page opened without printing: a cover, the contents, a page a song.
    const view = await context.newPage();
    await view.goto(win.url().replace('&auto=1', ''));
    assert.deepStrictEqual(await view.$$eval('.pg', pgs => pgs.map(p => (p.querySelector('.pno') || {}).textContent || '')),
      ['', '2', '3', '4', '5']);
    assert.deepStrictEqual(await view.$$eval('.toc', es => es.map(e => [e.querySelector('.t').textContent, e.querySelector('.n').textContent])),
      [['שִׁיר 1', '3'], ['שִׁיר 2', '4'], ['שִׁיר 3', '5']]);
    await view.close();

    // Removed behind the page's back: named, nothing written, and it leaves the booklet.
    await fetch(app.base + '/api/project/delete', { method: 'POST', headers: { 'X-Token': app.token }, body: JSON.stringify({ id: songs[1].id }) });
    await page.click('#bookWord');
    const bar = await waitToast(page, /כבר לא נמצא/);
    assert.strictEqual(bar.text, 'השיר "שִׁיר 2" כבר לא נמצא: אולי נמחק. הוציאו אותו מהשירון ונסו שוב.');
    assert.strictEqual(bar.bad, true);
    await page.waitForFunction(() => S.book.ids.length === 2);
    const folder = (await s.state()).folder;
    assert.deepStrictEqual(fs.existsSync(folder) ? fs.readdirSync(folder).filter(f => f.endsWith('.docx')) : [], []);
  } finally {
    await s.close();
  }
});
