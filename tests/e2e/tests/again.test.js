// Transcribing a song again: the lines it replaced come back by undo, and
// from the song view's "previous version" button.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { launch, waitToast } = require('../lib/ui');
const { tone, addSong, openSongView } = require('../lib/songs');

const TONE = tone(20);
const CORRECTED = [
  { start: 1, end: 3, text: 'תיקון ראשון', trans: '' },
  { start: 4.2, end: 6, text: 'תיקון שני', trans: '' },
];

async function texts(app, id) {
  return (await app.api('/api/project', { id })).json.lines.map(l => l.text);
}

async function holdsTexts(app, id, want, why) {
  let got;
  for (const until = Date.now() + 5000; Date.now() < until; await new Promise(r => setTimeout(r, 100))) {
    got = await texts(app, id);
    if (JSON.stringify(got) === JSON.stringify(want)) break;
  }
  assert.deepStrictEqual(got, want, why);
}

test('a new transcription is one undo step, and the previous version comes back from the song view', async () => {
  const s = await launch({ key: 'AIzaTestKey', env: { TRANSCRIBE_MOCK: '1' } });
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, lines: CORRECTED, title: 'שיר' });
    await openSongView(page, p.id);
    assert.strictEqual(await page.locator('#sPrevious').isVisible(), false, 'nothing to bring back yet');

    await page.click('#sAgain');
    await page.click('#nGo');
    await page.click('#askYes');
    await waitToast(page, /^התמלול מוכן/);
    const fresh = await texts(app, p.id);
    assert.notDeepStrictEqual(fresh, CORRECTED.map(l => l.text));
    assert.strictEqual(await page.locator('#undoBtn').isDisabled(), false);

    await page.click('#undoBtn');
    await waitToast(page, 'בוטל: התמלול מחדש, השורות הקודמות חזרו');
    await holdsTexts(app, p.id, CORRECTED.map(l => l.text), 'undone: the corrections are back');
    await page.keyboard.press('Control+y');
    await holdsTexts(app, p.id, fresh, 'redone');

    // The button brings the previous lines back whole, as one step undo takes back.
    await page.reload();
    await page.waitForFunction(() => typeof S === 'object' && S.songs.length === 1);
    await openSongView(page, p.id);
    await page.locator('#sPrevious').waitFor();
    assert.strictEqual(await page.textContent('#sPrevious'), '↺ שחזור הגרסה הקודמת');
    await page.click('#sPrevious');
    await waitToast(page, 'הגרסה הקודמת חזרה. אפשר לבטל (Ctrl+Z)');
    await holdsTexts(app, p.id, CORRECTED.map(l => l.text));
    assert.deepStrictEqual((await app.api('/api/project', { id: p.id })).json.lines.map(l => l.start), [1, 4.2]);
    assert.strictEqual(await page.locator('#sPrevious').isVisible(), false);
    await page.click('#undoBtn');
    await holdsTexts(app, p.id, fresh, 'the restoring undone');
    assert.strictEqual(await page.locator('#sPrevious').isVisible(), true);
  } finally {
    await s.close();
  }
});
