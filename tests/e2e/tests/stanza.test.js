// The user's own stanzas: shown in the line editor as a gap above a row, set
// and cleared there, kept through every save, and carried into the lyric
// sheets of a song timed by taps, which has no pauses to split it.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { realHeadless } = require('../lib/app');
const { launch, waitToast } = require('../lib/ui');
const { tone, addSong, openSongView, settled, storedSong: stored } = require('../lib/songs');
const { notePresses, pressAfter } = require('../lib/taps');

const TONE = tone(20);

test('a stanza shows as a gap above its row, is set and cleared there, and outlives edits of other lines', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, title: 'בתים', lines: [
      { start: 1, end: 2, text: 'one' },
      { start: 2, end: 3, text: 'two', check: true },
      { start: 3, end: 4, text: 'three', stanza: true },
      { start: 4, end: 5, text: 'four' },
      { start: 5, end: 6, text: 'five' },
    ] });
    await openSongView(page, p.id);
    const look = () => page.evaluate(() => {
      const rows = [...document.querySelectorAll('#rows .row')];
      return rows.map((r, i) => {
        const gap = i ? Math.round(r.getBoundingClientRect().top - rows[i - 1].getBoundingClientRect().bottom) : 0;
        return [gap > 15, r.querySelector('[data-a=stanza]').getAttribute('aria-pressed')];
      });
    });
    const marks = async () => (await stored(app, p.id)).lines.map(l => [l.text, !!l.stanza, !!l.check]);
    assert.deepStrictEqual(await look(), [[false, 'false'], [false, 'false'], [true, 'true'], [false, 'false'], [false, 'false']]);
    assert.strictEqual(await page.getAttribute('#rows .row[data-i="3"] [data-a=stanza]', 'aria-label'), 'בית חדש בשורה 4');

    // Typing in another line saves that line and keeps both marks.
    await page.fill('#rows .row[data-i="0"] [data-f=text]', 'one more');
    await settled(page);
    assert.deepStrictEqual(await marks(),
      [['one more', false, false], ['two', false, true], ['three', true, false], ['four', false, false], ['five', false, false]]);

    // Set from the keyboard on line 4, cleared with the pointer on line 3.
    await page.focus('#rows .row[data-i="3"] [data-a=stanza]');
    await page.keyboard.press('Enter');
    await page.click('#rows .row[data-i="2"] [data-a=stanza]');
    assert.deepStrictEqual(await look(), [[false, 'false'], [false, 'false'], [false, 'false'], [true, 'true'], [false, 'false']]);
    // Removing the line that begins a stanza lets the next line begin it.
    await page.click('#rows .row[data-i="3"] [data-a=del]');
    await settled(page);
    assert.deepStrictEqual(await marks(),
      [['one more', false, false], ['two', false, true], ['three', false, false], ['five', true, false]]);
    assert.strictEqual(await page.locator('#rows .row[data-i="0"] [data-a=stanza]').isVisible(), false,
      'the first line never begins a stanza');
  } finally {
    await s.close();
  }
});

const WORDS = ['Alpha', 'Bravo', 'Charlie', 'Delta', 'Echo', 'Foxtrot'];

// The top of each of WORDS on the pages of a PDF, as pdftotext lays them out.
function wordTops(pdf) {
  const boxes = execFileSync('pdftotext', ['-bbox', pdf, '-'], { encoding: 'utf8' });
  const top = {};
  let page = -1;
  for (const line of boxes.split('\n')) {
    if (line.includes('<page ')) page++;
    const m = line.match(/yMin="([\d.]+)"[^>]*>([A-Za-z]+)<\/word>/);
    if (m && !(m[2] in top)) top[m[2]] = page * 10000 + Number(m[1]);
  }
  return WORDS.map(w => top[w]);
}

// The gaps above Delta and Foxtrot are clearly wider than the gaps inside a stanza.
function assertStanzaGaps(tops, what) {
  assert.ok(tops.every(Number.isFinite), `${what}: every line found, tops ${tops}`);
  const gap = i => tops[i] - tops[i - 1];
  const inside = Math.max(gap(1), gap(2), gap(4));
  for (const i of [3, 5]) assert.ok(gap(i) > inside * 1.3, `${what}: gap above ${WORDS[i]} ${gap(i)}, inside ${inside}`);
}

test('pasted lyrics with blank lines, timed by taps, give text, Word and PDF sheets with those stanzas', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    realHeadless(app.home);
    const folder = (await s.state()).folder;
    const p = await addSong(app, { bytes: TONE, title: 'Stanzas' });
    await page.evaluate(() => refreshSongs());
    await page.evaluate(id => openSong(id), p.id);
    await page.waitForFunction(() => S.view === 'new');
    await page.click('#lyr summary');
    await page.fill('#nLyrics', 'Alpha line\nBravo line\nCharlie line\n\nDelta line\nEcho line\n\n\nFoxtrot line\n');
    await page.click('#nManual');
    await page.waitForFunction(() => S.tapping && document.querySelector('#sMediaWrap audio').readyState >= 1);
    await notePresses(page);
    await page.keyboard.press(' ');   // plays
    await page.waitForFunction(() => !document.querySelector('#sMediaWrap audio').paused);
    for (let i = 0; i < WORDS.length; i++) await pressAfter(page, 0, ' ', 0.4);
    await waitToast(page, 'הסנכרון הסתיים ✓ אפשר לנגן ולבדוק.');
    await settled(page);
    const lines = (await stored(app, p.id)).lines;
    assert.deepStrictEqual(lines.map(l => !!l.stanza), [false, false, false, true, false, true]);
    assert.ok(lines.every((l, i) => i === 0 || l.start - lines[i - 1].end < 1), 'no pause splits the song');

    const exported = async (button, name) => {
      await page.evaluate(() => hideToast());
      await page.click(button);
      await waitToast(page, 'נשמר: ' + name, 70000);
      return path.join(folder, name);
    };
    const txt = fs.readFileSync(await exported('#eTxt', 'Stanzas.txt'), 'utf8');
    assert.ok(txt.startsWith('\ufeffStanzas\r\n\r\nAlpha line\r\nBravo line\r\nCharlie line\r\n\r\n' +
      'Delta line\r\nEcho line\r\n\r\nFoxtrot line\r\n\r\n'), JSON.stringify(txt));

    assertStanzaGaps(wordTops(await exported('#ePdf', 'Stanzas.pdf')), 'pdf');

    // Word: LibreOffice lays the document out as a PDF.
    const docx = await exported('#eDocx', 'Stanzas.docx');
    const out = path.join(app.home, 'lo');
    execFileSync('timeout', ['120', 'libreoffice', `-env:UserInstallation=file://${app.home}/lo-profile`,
      '--headless', '--convert-to', 'pdf', '--outdir', out, docx], { stdio: 'ignore' });
    assertStanzaGaps(wordTops(path.join(out, 'Stanzas.pdf')), 'docx');
  } finally {
    await s.close();
  }
});
