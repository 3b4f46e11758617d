// Takes screenshots of the main views for a person to look at (not a test):
//   flock /tmp/lyrafon-port-47826.lock node shots.js
// writes shots/<width>-<name>.png for each window size below. Runs the
// program in mock transcription mode, so no key or network is needed.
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

async function sizeRound(s, width, height) {
  const { page, app } = s;
  await app.api('/api/settings', { clearKey: true, model: '' });
  await page.setViewportSize({ width, height });
  await page.goto(app.base + '/');
  await page.locator('#keyNotice').waitFor();
  await shoot(page, width, 'home');

  await page.evaluate(() => openAbout(true));
  await shoot(page, width, 'about');
  await page.evaluate(() => closeAbout());

  await app.api('/api/settings', { key: 'AIzaDemoKey', model: '' });
  await page.reload();
  await page.locator('#keyBtn.ok').waitFor();
  await page.click('#keyBtn');
  await page.locator('#keyStatus.ok').waitFor();
  await shoot(page, width, 'key');
  await page.fill('#keyIn', 'bad-key');
  await page.evaluate(() => keyStatus('מפתח ה-API לא תקין. בדקו שהעתקתם אותו במלואו, בהגדרות.', 'bad'));
  await shoot(page, width, 'key-refused');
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

  await page.click('#nGo');
  await page.waitForFunction(() => S.view === 'work');
  await page.screenshot({ path: path.join(OUT, `${width}-work.png`) });
  await page.waitForFunction(() => S.view === 'song');
  // The progress view mid-way, as a longer job shows it after a minute.
  await page.evaluate(() => {
    S.job = { id: S.cur.id, stage: 'transcribing', start: Math.floor(Date.now() / 1000) - 65 };
    view('work');
    drawWork();
  });
  await shoot(page, width, 'work-later');

  await page.evaluate(() => {
    view('home');
    toast('התמלול לא הצליח: מפתח ה-API לא תקין. בדקו שהעתקתם אותו במלואו, בהגדרות.', true,
      [{ label: 'להגדרות המפתח', gold: true, run() {} }]);
    ask('ביטול השיר', 'השיר יוסר מהרשימה של התוכנה (הקובץ המקורי במחשב לא נמחק).', 'הסרה');
    busy('טוענים את השיר… 42%');
  });
  await shoot(page, width, 'overlays');
  await page.evaluate(() => { busy(''); answerAsk(false); hideToast(); });
}

async function main() {
  fs.mkdirSync(OUT, { recursive: true });
  const s = await openApp({ env: { TRANSCRIBE_MOCK: '1' } });
  try {
    await s.app.api('/api/accept');
    for (const [width, height] of SIZES) await sizeRound(s, width, height);
  } finally {
    await s.close();
  }
}

main().catch(e => { console.error(e); process.exit(1); });
