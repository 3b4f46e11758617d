const { test } = require('node:test');
const { launch } = require('./lib/ui');
const { tone, addSong, openSongView } = require('./lib/songs');
test('scratch', async () => {
  const s = await launch();
  const p = await addSong(s.app, { lines: [{ start: 1, end: 2, text: 'שלום עולם', trans: 'שלום' }, { start: 3, end: 4, text: 'עוד שורה', trans: '' }] });
  await openSongView(s.page, p.id);
  const page = s.page;
  console.log(await page.evaluate(() => [...document.querySelectorAll('#rows .row[data-i="0"] input, #rows .row[data-i="0"] button')].map(e => (e.dataset.f||e.dataset.a)+':'+Math.round(e.getBoundingClientRect().left))));
  const where = () => page.evaluate(() => { const e = document.activeElement; return [e.dataset.f || e.dataset.a, e.selectionStart, e.closest('.row') && e.closest('.row').dataset.i]; });
  for (const f of ['text','trans']) {
    await page.click(`#rows .row[data-i="0"] [data-f=${f}]`);
    await page.keyboard.press('End');
    await page.keyboard.press('ArrowLeft'); await page.waitForTimeout(50); console.log(f, 'Left at end', await where());
    await page.click(`#rows .row[data-i="0"] [data-f=${f}]`);
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight'); await page.waitForTimeout(50); console.log(f, 'Right at home', await where());
  }
  await s.close();
});
