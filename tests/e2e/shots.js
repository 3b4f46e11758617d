// Takes screenshots of the main views for a person to look at (not a test):
//   flock /tmp/lyrafon-port.lock node shots.js
// writes shots/<width>-<name>.png for the window sizes below.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { openApp } = require('./lib/app');
const { wav } = require('./lib/media');

const OUT = path.join(__dirname, 'shots');
const SIZES = [[1280, 860], [900, 860]];

async function shoot(page, width, name) {
  await page.waitForTimeout(400);   // let the pop-in animations finish
  await page.screenshot({ path: path.join(OUT, `${width}-${name}.png`) });
}

async function main() {
  fs.mkdirSync(OUT, { recursive: true });
  const s = await openApp({ env: { TRANSCRIBE_MOCK: '1' } });
  try {
    await s.app.api('/api/accept');
    const { page } = s;
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await page.goto(s.app.base + '/');
      await page.waitForFunction(() => S.view === 'home');
      await shoot(page, width, 'home');

      await page.click('#keyBtn');
      await page.fill('#keyIn', 'bad-key');
      await page.evaluate(() => {
        keyStatus('מפתח ה-API לא תקין. בדקו שהעתקתם אותו במלואו, בהגדרות.', 'bad');
        fillModels([{ id: 'gemini-3.8-flash', name: 'Gemini 3.8 Flash' },
          { id: 'gemini-2.5-flash', name: 'Gemini 2.5 Flash' }]);
      });
      await shoot(page, width, 'key');
      await page.keyboard.press('Escape');

      const chooser = page.waitForEvent('filechooser');
      await page.click('#drop');
      await (await chooser).setFiles({ name: 'שיר לדוגמה.wav', mimeType: 'audio/wav', buffer: wav(3) });
      await page.waitForFunction(() => S.view === 'new');
      await page.click('#nLang [data-lang=en]');
      await page.click('#lyr summary');
      await page.fill('#nLyrics', 'First line of the song\nSecond line\nשורה שלישית');
      await page.waitForFunction(() => document.getElementById('nHint').textContent.startsWith('אורך'));
      await shoot(page, width, 'form');

      // The progress view as it looks mid-way, without a job that ends.
      await page.evaluate(() => {
        S.job = { id: S.cur.id, stage: 'transcribing', start: Math.floor(Date.now() / 1000) - 65 };
        view('work');
        drawWork();
      });
      await shoot(page, width, 'work');

      await page.evaluate(() => { view('home'); ask('ביטול השיר', 'השיר יוסר מהרשימה של התוכנה (הקובץ המקורי במחשב לא נמחק).', 'הסרה'); });
      await shoot(page, width, 'ask');
      await page.keyboard.press('Escape');
      await page.evaluate(() => openAbout(true));
      await shoot(page, width, 'about');
      await page.evaluate(() => { closeAbout(); toast('התמלול לא הצליח: מפתח ה-API לא תקין. בדקו שהעתקתם אותו במלואו, בהגדרות.', true, [{ label: 'להגדרות המפתח', gold: true, run() {} }]); });
      await shoot(page, width, 'toast');
    }
  } finally {
    await s.close();
  }
}

main().catch(e => { console.error(e); process.exit(1); });
