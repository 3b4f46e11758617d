// Accessibility of the page as a whole: axe-core finds no serious fault in
// the main views and dialogs, and the finer points of the design hold
// (reduced motion, field heights, the song list's serif titles, the footer).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { launch } = require('../lib/ui');
const { tone, addSong, openSongView } = require('../lib/songs');

const TONE = tone(20);
const AXE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// The serious and critical faults axe-core finds on the page as it stands,
// as "rule: elements". The name rule is switched on by hand: some versions
// count it as experimental.
async function faults(page) {
  if (!await page.evaluate(() => typeof axe === 'object')) await page.evaluate(AXE);
  const r = await page.evaluate(() => axe.run(document, { rules: { 'label-content-name-mismatch': { enabled: true } } }));
  return r.violations.filter(v => v.impact === 'serious' || v.impact === 'critical')
    .map(v => v.id + ': ' + v.nodes.map(n => n.target.join(' ')).join(', '));
}

test('axe-core finds no serious fault on home, the dialogs, the song view with its review, keys panel, tap calibration, export panel, karaoke video dialog and songbook panel', async () => {
  const s = await launch({ accepted: false });
  const { page } = s;
  try {
    await page.locator('#about').waitFor();
    const seen = {};
    seen['first-run consent'] = await faults(page);
    await page.evaluate(() => closeAbout());
    seen.home = await faults(page);
    await page.click('#keyBtn');
    seen['key dialog'] = await faults(page);
    await page.evaluate(() => { ask('מחיקת המפתח', 'המפתח יימחק מהמחשב.', 'מחיקה'); });
    seen.confirmation = await faults(page);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.click('#aboutBtn');
    seen.about = await faults(page);
    await page.keyboard.press('Escape');

    const p = await addSong(s.app, { bytes: TONE, title: 'נגישות',
      lines: [{ start: 1, end: 3, text: 'שורה ראשונה', trans: 'first line' }, { start: 4, end: 6, text: 'Second', check: true }] });
    await openSongView(page, p.id);
    seen['song view and export panel'] = await faults(page);
    await page.click('#bookBtn');
    await page.click('#songs .songRow');
    await page.waitForFunction(() => S.book.ids.length === 1);
    seen['songbook panel'] = await faults(page);
    await page.click('#bookBtn');
    await page.click('#eVideo');
    await page.waitForSelector('#videoDlg:not([hidden])');
    seen['karaoke video dialog'] = await faults(page);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#videoDlg', { state: 'hidden' });
    await page.click('#revBtn');
    seen['review of a marked line'] = await faults(page);
    await page.keyboard.press('Escape');
    await page.click('#keysBtn');
    seen['keys panel'] = await faults(page);
    await page.click('#keysCal');
    seen['tap calibration'] = await faults(page);
    assert.deepStrictEqual(seen, {
      'first-run consent': [], home: [], 'key dialog': [], confirmation: [], about: [],
      'song view and export panel': [], 'songbook panel': [], 'karaoke video dialog': [], 'review of a marked line': [], 'keys panel': [], 'tap calibration': [],
    });
  } finally {
    await s.close();
  }
});

test('fields are 44 px high, list titles are serif, and the footer word opens on any focus with no gap closed', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { bytes: TONE, title: 'כותרת',
      lines: [{ start: 1, end: 3, text: 'שורה', trans: 'line' }] });
    await openSongView(page, p.id);
    const low = () => page.evaluate(() => [...document.querySelectorAll('input[type=text], input[type=password], select, textarea')]
      .filter(e => e.checkVisibility() && e.offsetHeight < 44)
      .map(e => e.id || e.dataset.f));
    assert.deepStrictEqual(await low(), [], 'song view');
    await page.click('#sAgain');
    await page.click('#lyr summary');
    assert.deepStrictEqual(await low(), [], 'new-song form');
    await page.click('#keyBtn');
    assert.deepStrictEqual(await low(), [], 'key dialog');
    await page.keyboard.press('Escape');

    assert.match(await page.evaluate(() => getComputedStyle(document.querySelector('#songs .sT')).fontFamily),
      /^David, "Frank Ruhl Libre", serif$/);

    // The hidden word, closed, leaves the pill as wide at its end as at its
    // start; any focus opens it, a click's as well as the keyboard's.
    const sig = () => page.evaluate(() => {
      const a = document.querySelector('.sig a').getBoundingClientRect();
      const first = document.querySelector('.sig a > span').getBoundingClientRect();
      const last = document.querySelector('.sig .more').getBoundingClientRect();
      const name = document.querySelector('.sig .more').previousElementSibling.getBoundingClientRect();
      return { start: Math.round(a.right - first.right), end: Math.round(name.left - a.left), word: Math.round(last.width) };
    });
    await page.emulateMedia({ reducedMotion: 'reduce' });   // no slide: measure at once
    const closed = await sig();
    assert.deepStrictEqual([closed.end, closed.word], [closed.start, 0]);
    await page.evaluate(() => document.querySelector('.sig a').focus());
    assert.ok((await sig()).word > 60, 'the word opens on focus');
  } finally {
    await s.close();
  }
});

test('with reduced motion the rows box scrolls at once, not smoothly', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const lines = Array.from({ length: 60 }, (_, i) => ({ start: i * 0.3, end: i * 0.3 + 0.2, text: 'שורה ' + (i + 1) }));
    const p = await addSong(s.app, { bytes: TONE, lines });
    await openSongView(page, p.id);
    const jump = () => page.evaluate(() => {
      const box = document.getElementById('rows');
      box.scrollTop = 0;
      scrollRow(50, 'center');
      return box.scrollTop;
    });
    assert.strictEqual(await jump(), 0, 'smooth by default: the scroll has only begun');
    await page.emulateMedia({ reducedMotion: 'reduce' });
    assert.ok(await jump() > 500, 'reduced motion: the row is reached at once');
  } finally {
    await s.close();
  }
});
