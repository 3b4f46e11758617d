// Work that must not disappear when the window or the program goes: a page
// left open while the program stops and starts again, the question before
// closing during a transcription, and a start typed without Enter.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { startApp, launchBrowser, BASE } = require('../lib/app');
const { launch, waitToast } = require('../lib/ui');
const { tone, addSong, openSongView, settled, storedSong: stored } = require('../lib/songs');

const TONE = tone(20);
const LINES = [
  { start: 1, end: 3, text: 'אחת', trans: '' },
  { start: 4, end: 6, text: 'שתיים', trans: '' },
];
const field = (i, f) => `#rows .row[data-i="${i}"] [data-f=${f}]`;

// Every text on the page that a user reads, and the messages shown.
function englishOnScreen(page) {
  return page.evaluate(() => {
    const seen = [document.body.innerText, document.getElementById('toastTxt').textContent,
      document.getElementById('saved').textContent];
    return seen.filter(t => /Failed to fetch|forbidden|NetworkError|Load failed/i.test(t));
  });
}

// The header's buttons the program-closed bar lies over, and the export
// buttons the message lies over, by what the pointer would hit at their centres.
function covered(page) {
  return page.evaluate(() => {
    const hidden = [];
    for (const b of document.querySelectorAll('.top button, #vSong .ebtn')) {
      const r = b.getBoundingClientRect();
      if (!r.width || r.bottom < 0 || r.top > innerHeight) continue;
      const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      if (!b.contains(at)) hidden.push(b.id || b.textContent);
    }
    const bar = document.getElementById('linkBar').getBoundingClientRect();
    if (bar.bottom > document.querySelector('.top').getBoundingClientRect().top + 0.5) hidden.push('header under the bar');
    return hidden;
  });
}

test('a window whose program stopped says so, keeps its edits, and gives them back in the next program', async () => {
  let app = await startApp();
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext({ viewport: { width: 1280, height: 860 } })).newPage();
    await page.goto(BASE + '/');
    await app.api('/api/accept');
    const song = await addSong(app, { bytes: TONE, lines: LINES, title: 'שיר' });
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object' && S.songs.length === 1);
    await openSongView(page, song.id);
    assert.strictEqual(await page.locator('#linkBar').isVisible(), false);

    await app.stop();
    // The next heartbeat finds the program gone and says so.
    await page.evaluate(() => heartbeat());
    await page.waitForFunction(() => !document.getElementById('linkBar').hidden);
    // An edit now cannot be saved: the bar stays, the save state does not
    // claim it was saved, and the edit waits as a draft.
    await page.fill(field(0, 'text'), 'אחת מתוקנת');
    await page.waitForFunction(() => Object.keys(localStorage).some(k => k.startsWith('lyrafon.draft.')));
    assert.match(await page.textContent('#linkBar'), /^התוכנה נסגרה/);
    assert.notStrictEqual(await page.textContent('#saved'), 'נשמר ✓');
    // An export asked of the stopped program says the program is closed, at
    // both widths; the bar and the message cover neither the header's buttons
    // nor the export buttons, and the waveform does not blame the file.
    for (const width of [1280, 900]) {
      await page.setViewportSize({ width, height: 860 });
      await page.evaluate(() => hideToast());
      await page.click('#eSrt');
      await page.waitForFunction(() => !document.getElementById('toast').hidden);
      assert.strictEqual(await page.textContent('#toastTxt'), 'התוכנה סגורה, ולכן לא נשמר כלום. פתחו אותה שוב.');
      assert.deepStrictEqual(await covered(page), [], `at ${width}`);
    }
    await page.evaluate(() => computePeaks(song.project, () => true));
    assert.strictEqual(await page.textContent('#waveNote'), 'התוכנה סגורה, ולכן אין גל קול');
    assert.deepStrictEqual(await englishOnScreen(page), []);

    // The program starts again with another token: the page reloads into it,
    // opens the song, and offers the edit back.
    app = await startApp({ home: app.home });
    await page.waitForFunction(tok => TOKEN === tok, app.token, { timeout: 15000 });
    const bar = await waitToast(page, 'נמצאו שינויים שלא נשמרו כשהחלון נסגר. לשחזר אותם?');
    assert.deepStrictEqual(bar.buttons, ['שחזור', 'מחיקה']);
    assert.deepStrictEqual(await page.evaluate(() => [S.view, S.cur.id]), ['song', song.id]);
    assert.strictEqual(await page.locator('#linkBar').isVisible(), false);
    await page.click('#toastBtns .btn--gold');
    await settled(page);
    assert.deepStrictEqual((await stored(app, song.id)).lines.map(l => l.text), ['אחת מתוקנת', 'שתיים']);
    assert.deepStrictEqual(await englishOnScreen(page), []);
  } finally {
    await browser.close();
    await app.stop();
  }
});

test('closing the window asks first while a transcription runs, and not otherwise', async () => {
  const s = await launch({ key: 'AIzaTestKey' });
  const { page, app } = s;
  let release;
  s.gemini.gate = new Promise(r => { release = r; });
  try {
    const song = await addSong(app, { bytes: TONE, title: 'שיר' });
    const asked = [];
    page.on('dialog', d => { asked.push(d.type()); d.dismiss(); });
    // Nothing runs: the window closes without a question (a reload stands in).
    await page.click('#vHome');   // the browser asks only on a page the user has touched
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object' && S.songs.length === 1);
    assert.deepStrictEqual(asked, []);

    assert.strictEqual((await app.api('/api/transcribe', { id: song.id, lang: 'he' })).status, 200);
    await page.reload();
    await page.waitForFunction(() => S.view === 'work');
    await page.click('#vWork');
    await page.close({ runBeforeUnload: true });
    for (const until = Date.now() + 5000; !asked.length && Date.now() < until;) await new Promise(r => setTimeout(r, 20));
    assert.deepStrictEqual(asked, ['beforeunload']);
    assert.strictEqual(page.isClosed(), false, 'the window stays when the user stays');
  } finally {
    release();
    await s.close();
  }
});

test('a start typed and left without Enter is saved on the pause, and on closing', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const song = await addSong(app, { bytes: TONE, lines: LINES });
    await openSongView(page, song.id);
    await page.click(field(1, 'start'));
    await page.fill(field(1, 'start'), '0:05.5');
    await page.waitForFunction(() => !S.dirty);
    const end = Date.now() + 5000;
    let lines;
    while (Date.now() < end) {
      lines = (await stored(app, song.id)).lines;
      if (lines[1].start === 5.5) break;
      await new Promise(r => setTimeout(r, 100));
    }
    assert.strictEqual(lines[1].start, 5.5, 'saved on the pause of typing');
    assert.strictEqual(await page.inputValue(field(1, 'start')), '0:05.5', 'the field keeps what is typed');

    // Typed, and the window closed at once: the closing save takes it.
    await page.fill(field(0, 'start'), '2');
    await page.close({ runBeforeUnload: true });
    const until = Date.now() + 5000;
    while (Date.now() < until && (await stored(app, song.id)).lines[0].start !== 2) {
      await new Promise(r => setTimeout(r, 100));
    }
    assert.deepStrictEqual((await stored(app, song.id)).lines.map(l => l.start), [2, 5.5]);
  } finally {
    await s.close();
  }
});

// Polls the stored lines until `done` holds of them, for at most 5 s.
async function storedWhen(app, id, done) {
  let lines;
  for (const until = Date.now() + 5000; Date.now() < until; await new Promise(r => setTimeout(r, 100))) {
    lines = (await stored(app, id)).lines;
    if (done(lines)) break;
  }
  return lines;
}

test('an end typed and left without Enter is saved on the pause, and on closing', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const song = await addSong(app, { bytes: TONE, lines: LINES });
    await openSongView(page, song.id);
    await page.click('#endsBtn');
    await page.click(field(1, 'end'));
    await page.fill(field(1, 'end'), '0:05.5');
    let lines = await storedWhen(app, song.id, l => l[1].end === 5.5);
    assert.strictEqual(lines[1].end, 5.5, 'saved on the pause of typing');
    assert.strictEqual(await page.inputValue(field(1, 'end')), '0:05.5', 'the field keeps what is typed');

    await page.fill(field(0, 'end'), '2');
    await page.close({ runBeforeUnload: true });
    lines = await storedWhen(app, song.id, l => l[0].end === 2);
    assert.deepStrictEqual(lines.map(l => l.end), [2, 5.5]);
  } finally {
    await s.close();
  }
});
