'use strict';
// The print page opened as the print button opens it: with "auto=1" it prints
// by itself and closes after printing; without it, it only shows the sheet.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startApp, launchBrowser, BASE } = require('../lib/app');

const ID = '0123456789abcdef';

function homeWithSong() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'lyrafon-e2e-'));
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
  } finally {
    await browser.close();
    await app.stop();
    fs.rmSync(app.home, { recursive: true, force: true });
  }
});
