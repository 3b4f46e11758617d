// Screenshots of the song view for a person to look at (not a test):
//   flock /tmp/lyrafon-port-47826.lock node shots-song.js
// writes shots/<width>-song-*.png for each window size below: the song view
// with audio (whole page and window), with video and its subtitle, the tap
// bar, the review of lines marked for checking, the keys panel, and the
// export toast.
//   flock /tmp/lyrafon-port-47826.lock node shots-song.js --demo FILE
// writes only the picture that introduces the program (the README and the
// Linux package's store entry show it): the demo song in the app window's
// size, a line playing. It is kept in packaging/linux/song-view.png.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { openApp } = require('./lib/app');
const { tone, video, addSong } = require('./lib/songs');

const OUT = path.join(__dirname, 'shots');
const SIZES = [[1280, 860], [900, 860]];

const LINES = [
  ['Light the candles, light them all', 'הדליקו את הנרות, את כולם'],
  ['Sing with me until the morning', 'שירו איתי עד הבוקר'],
  ['The night is long and cold', 'הלילה ארוך וקר'],
  ['but morning will come soon', 'אבל הבוקר יגיע בקרוב'],
  ['Light the candles', 'הדליקו את הנרות'],
  ['Sing with me', 'שירו איתי'],
  ['and hold the light for me', 'ושמרו לי את האור'],
].map(([text, trans], i) => ({ start: 1 + i * 3.5, end: 4 + i * 3.5, text, trans }));

const HEBREW = ['פותחים את החלון', 'נכנס אור חדש', 'הרוח מביאה ריח של גשם', 'והלב שלי שר שיר ישן']
  .map((text, i) => ({ start: 1 + i * 2.5, end: 3 + i * 2.5, text }));

async function shoot(page, width, name, full) {
  await page.waitForTimeout(350);
  await page.screenshot({ path: path.join(OUT, `${width}-song-${name}.png`), fullPage: !!full });
}

async function open(page, id) {
  await page.evaluate(id => openSong(id), id);
  await page.waitForFunction(() => document.querySelector('#sMediaWrap > *').readyState >= 1);
}

async function at(page, t) {
  await page.evaluate(t => new Promise(r => {
    const m = document.querySelector('#sMediaWrap > *');
    m.addEventListener('seeked', r, { once: true });
    m.currentTime = t;
  }), t);
}

// The demo song at the app window's size, paused inside its third line.
async function demo(file) {
  const s = await openApp();
  const { page, app } = s;
  try {
    await app.api('/api/accept');
    await app.api('/api/settings', { key: 'AIzaDemoKey', model: '' });  // a key is set, as in use
    const song = await addSong(app, { bytes: tone(30), title: 'Light the candles', lines: LINES });
    await page.goto(app.base + '/');
    await page.waitForFunction(() => S.songs.length === 1);
    await open(page, song.id);
    await at(page, 9);
    await page.waitForTimeout(350);
    await page.screenshot({ path: file });
  } finally {
    await s.close();
  }
}

async function main() {
  const flag = process.argv.indexOf('--demo');
  if (flag >= 0) {
    if (!process.argv[flag + 1]) throw new Error('--demo needs the file to write');
    return demo(path.resolve(process.argv[flag + 1]));
  }
  fs.mkdirSync(OUT, { recursive: true });
  const audio = tone(30);
  const clip = video(12);
  const s = await openApp();
  const { page, app } = s;
  try {
    await app.api('/api/accept');
    const song = await addSong(app, { bytes: audio, title: 'Light the candles', lines: LINES });
    const film = await addSong(app, { name: 'clip.webm', bytes: clip, title: 'סרטון לדוגמה', lines: HEBREW });
    const marked = await addSong(app, {
      bytes: audio, title: 'שורות לבדיקה', lines: LINES.map((l, i) => ({ ...l, check: i === 2 || i === 4 })),
    });
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await page.goto(app.base + '/');
      await page.waitForFunction(() => S.songs.length === 3);

      await open(page, song.id);
      await at(page, 9);
      await shoot(page, width, 'audio', true);
      await page.evaluate(() => window.scrollTo(0, 0));
      await shoot(page, width, 'audio-top');

      await open(page, film.id);
      await at(page, 4.5);
      await shoot(page, width, 'video');

      await open(page, song.id);
      await page.evaluate(() => { startTap(2); });
      await page.evaluate(() => document.getElementById('tapBtn').scrollIntoView({ block: 'start' }));
      await page.evaluate(() => window.scrollBy(0, -100));
      await shoot(page, width, 'tap');
      await page.evaluate(() => endTap());

      await open(page, marked.id);
      await page.evaluate(() => { startReview(); song.media.pause(); });
      await at(page, 8.5);
      await page.evaluate(() => document.getElementById('kara').scrollIntoView({ block: 'start' }));
      await page.evaluate(() => window.scrollBy(0, -100));
      await shoot(page, width, 'review');
      await page.evaluate(() => { endReview(); openKeys(); });
      await shoot(page, width, 'keys');
      await page.evaluate(() => closeKeys());

      await page.evaluate(() => {
        toast('נשמר: Light the candles.docx', false, [{ label: 'פתיחה', gold: true, run() {} }, { label: 'פתיחת התיקייה', run() {} }]);
        window.scrollTo(0, document.documentElement.scrollHeight);
      });
      await shoot(page, width, 'export-toast');
      await page.evaluate(() => hideToast());
    }
  } finally {
    await s.close();
  }
}

main().catch(e => { console.error(e); process.exit(1); });
