// The progress view of a transcription: its cancel button and Escape, and
// the line of a cut upload waiting to go on.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { text, waitToast, launch } = require('../lib/ui');
const { wav } = require('../lib/media');

const KEY = 'AIzaTestKey';

async function pick(page, name) {
  const before = await page.evaluate(() => S.cur && S.cur.id);
  const chooser = page.waitForEvent('filechooser');
  await page.click('#drop');
  await (await chooser).setFiles({ name, mimeType: 'application/octet-stream', buffer: wav(2) });
  // Once the page has made the song's sound (sound.js), which the song keeps.
  await page.waitForFunction(old => S.view === 'new' && S.cur && S.cur.id !== old && sound.state !== 'working', before);
}

test('the cancel button and Escape stop a running transcription', async () => {
  const s = await launch({ key: KEY });
  const { page } = s;
  let release;
  s.gemini.gate = new Promise(r => { release = r; });
  try {
    for (const how of ['button', 'Escape']) {
      if (how !== 'button') await page.click('#newBtn');
      await pick(page, how + '.wav');
      const id = await page.evaluate(() => S.cur.id);
      const before = (await s.app.api('/api/project', { id })).json;
      await page.click('#nGo');
      await page.waitForFunction(song => S.view === 'work' && S.job && S.job.id === song &&
        S.job.stage === 'transcribing' && !document.getElementById('wCancel').disabled, id);
      assert.strictEqual(await text(page, '#wCancel'), 'ביטול');
      await page.evaluate(() => hideToast());   // the message of the round before
      if (how === 'button') await page.click('#wCancel');
      else await page.keyboard.press('Escape');
      const bar = await waitToast(page, /^התמלול בוטל/);
      assert.strictEqual(bar.text, 'התמלול בוטל. השיר נשאר כמו שהיה.', how);
      assert.strictEqual(await page.evaluate(() => S.view), 'new', how);
      const job = (await s.state()).job;
      assert.deepStrictEqual([job.id, job.stage, job.error], [id, 'error', 'התמלול בוטל'], how);
      assert.deepStrictEqual((await s.app.api('/api/project', { id })).json, before, how);
    }
    // Escape in the progress view is listed with the keys.
    const listed = await page.evaluate(() => keyRows(a => a.mode === 'work'));
    assert.deepStrictEqual(listed, [{ help: 'ביטול התמלול', names: ['Esc'] }]);
  } finally {
    release();
    await s.close();
  }
});

test('a cut upload shows its wait and attempt', async () => {
  const s = await launch({ key: KEY });
  const { page } = s;
  try {
    const lines = await page.evaluate(() => {
      view('work');
      const now = Math.floor(Date.now() / 1000);
      S.job = { id: '0123456789abcdef', stage: 'uploading', start: now, retry: { attempt: 3, at: now + 4 } };
      drawWork();
      const waiting = document.getElementById('wRetry').textContent;
      S.job.retry.at = now - 1;
      drawWork();
      const going = document.getElementById('wRetry').textContent;
      delete S.job.retry;
      drawWork();
      return [waiting, going, document.getElementById('wRetry').hidden];
    });
    assert.match(lines[0], /^ההעלאה נקטעה\. ממשיכים מאותה נקודה בעוד [34] שניות \(ניסיון 3 מתוך 5\)$/);
    assert.strictEqual(lines[1], 'ממשיכים את ההעלאה מהנקודה שבה נקטעה (ניסיון 3 מתוך 5)');
    assert.strictEqual(lines[2], true);
  } finally {
    await s.close();
  }
});
