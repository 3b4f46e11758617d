'use strict';
// The print page opened as the print button opens it: with "auto=1" it prints
// by itself and closes after printing; without it, it only shows the sheet.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { tempFolder, startApp, realHeadless, launchBrowser, BASE } = require('../lib/app');
const { tone, addSong } = require('../lib/songs');

const ID = '0123456789abcdef';

function homeWithSong() {
  const home = tempFolder('lyrafon-e2e-');
  const dir = path.join(home, '.local/share/Lyrafon/projects', ID);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'project.json'), JSON.stringify({
    id: ID, title: 'שיר <b>בדיקה</b>', file: 'song.mp3', mime: 'audio/mpeg', size: 1,
    created: 1700000000, lang: 'he', translate: false,
    lines: [{ start: 0, end: 2, text: 'שורה ראשונה' }, { start: 2, end: 4, text: 'Second line' }],
  }));
  return home;
}

test('the print page prints itself and closes only with auto=1', async () => {
  const app = await startApp({ home: homeWithSong() });
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext();
    // Stand in for the print dialog: record the call, then end printing.
    await context.addInitScript(() => {
      window.__calls = [];
      window.print = () => { window.__calls.push('print'); window.dispatchEvent(new Event('afterprint')); };
      window.close = () => { window.__calls.push('close'); };
    });
    const r = await app.api('/api/print', { id: ID });
    assert.strictEqual(r.status, 200, r.text);
    assert.match(r.json.url, /&auto=1$/);

    const page = await context.newPage();
    await page.goto(BASE + r.json.url);
    await page.waitForFunction(() => window.__calls.length >= 2, null, { timeout: 5000 });
    assert.deepStrictEqual(await page.evaluate(() => window.__calls), ['print', 'close']);
    assert.strictEqual(await page.title(), 'שיר <b>בדיקה</b>');
    assert.strictEqual(await page.locator('h1').textContent(), 'שיר <b>בדיקה</b>');
    assert.strictEqual(await page.locator('#doc b').count(), 0);

    const plain = await context.newPage();
    await plain.goto(BASE + r.json.url.replace('&auto=1', ''));
    await plain.waitForTimeout(800);
    assert.deepStrictEqual(await plain.evaluate(() => window.__calls), []);
    const dirs = await plain.locator('.ln').evaluateAll(els => els.map(e => e.dir));
    assert.deepStrictEqual(dirs, ['rtl', 'ltr']);
    const font = await plain.locator('.ln[dir=ltr]').evaluate(e => getComputedStyle(e).fontFamily);
    assert.match(font, /^Georgia/);

    // The credit reads right to left with its Latin pieces whole: the site at
    // the left end, then the dot, then the name between its quotation marks,
    // then the Hebrew sentence.
    const at = await plain.evaluate(() => {
      const span = document.getElementById('credit');
      const text = span.textContent;
      const nodes = [];
      const walk = document.createTreeWalker(span, NodeFilter.SHOW_TEXT);
      while (walk.nextNode()) nodes.push(walk.currentNode);
      const x = i => {
        for (const node of nodes) {
          if (i < node.length) {
            const r = document.createRange();
            r.setStart(node, i);
            r.setEnd(node, i + 1);
            return r.getBoundingClientRect().left;
          }
          i -= node.length;
        }
        return NaN;
      };
      const open = text.indexOf('"');
      const close = text.indexOf('"', open + 1);
      return { text, hebrew: x(0), open: x(open), name: x(open + 1), close: x(close),
        dot: x(text.indexOf('·')), site: x(text.lastIndexOf(' ') + 1) };
    });
    assert.strictEqual(at.text, 'התמלול נעשה בתוכנה החינמית של "Tavrinel" · tavrinel.com');
    assert.ok(at.site < at.dot && at.dot < at.open && at.open < at.name && at.name < at.close && at.close < at.hebrew,
      JSON.stringify(at));
  } finally {
    await browser.close();
    await app.stop();
    fs.rmSync(app.home, { recursive: true, force: true });
  }
});

// The text of each page of a PDF, as pdftotext reads it.
function pages(file) {
  const n = Number(execFileSync('pdfinfo', [file], { encoding: 'utf8' }).match(/^Pages:\s+(\d+)/m)[1]);
  return Array.from({ length: n }, (_, i) =>
    execFileSync('pdftotext', ['-f', String(i + 1), '-l', String(i + 1), file, '-'], { encoding: 'utf8' }));
}

const sung = (n, from = 0) => Array.from({ length: n }, (_, i) =>
  ({ start: (from + i) * 2, end: (from + i) * 2 + 2, text: `Line ${String(from + i + 1).padStart(2, '0')} is sung here` }));
const onPage = page => (page.match(/Line \d\d is sung here/g) || []).map(l => Number(l.slice(5, 7)));

test('a stanza longer than a page breaks with its lines on page 1; a shorter one still moves whole', async () => {
  const wav = tone(2);
  const app = await startApp();
  try {
    realHeadless(app.home);
    // No pause of more than 3.5 s: each song is one stanza. The last: a stanza
    // of 20 lines, a pause, and one of 10 that does not fit below it.
    const songs = [
      ['thirty', sung(30)],
      ['sixty', sung(60)],
      ['two', [...sung(20), ...sung(10, 20).map(l => ({ ...l, start: l.start + 10, end: l.end + 10 }))]],
    ];
    const laid = {};
    for (const [title, lines] of songs) {
      const p = await addSong(app, { bytes: wav, title, lines });
      const r = await app.api('/api/export', { id: p.id, kind: 'pdf', trans: false });
      assert.strictEqual(r.status, 200, r.text);
      laid[title] = pages(r.json.path).map(onPage);
    }
    for (const title of ['thirty', 'sixty']) {
      const all = laid[title];
      assert.ok(all[0].includes(1), `${title}: page 1 holds the first line (${JSON.stringify(all)})`);
      for (const page of all) assert.ok(page.length >= 2, `${title}: two lines at least on every page (${JSON.stringify(all)})`);
      assert.deepStrictEqual(all.flat(), Array.from({ length: title === 'thirty' ? 30 : 60 }, (_, i) => i + 1));
    }
    assert.strictEqual(laid.thirty.length, 2);
    assert.strictEqual(laid.sixty.length, 3);
    assert.deepStrictEqual(laid.two, [sung(20).map((_, i) => i + 1), sung(10).map((_, i) => i + 21)]);
  } finally {
    await app.stop();
    fs.rmSync(app.home, { recursive: true, force: true });
  }
});
