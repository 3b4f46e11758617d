// The first-run consent, the key dialog against a fake Gemini, the key state
// in the header and on the home view, and the Escape rule.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { shown, text, waitToast, launch, waitOpened } = require('../lib/ui');

const STORED = 'AIzaStoredKey';

function modelOptions(page) {
  return page.evaluate(() => ({
    options: [...document.getElementById('model').options].map(o => [o.value, o.textContent]),
    selected: document.getElementById('model').value,
  }));
}

test('first run: consent leads to the key dialog, and a checked key is saved', async () => {
  const s = await launch({ accepted: false });
  const { page } = s;
  try {
    await page.locator('#about').waitFor();
    assert.strictEqual(await shown(page, '#aboutX'), false, 'no close button');
    assert.strictEqual(await page.isDisabled('#start'), true);
    await page.keyboard.press('Escape');
    assert.ok(await shown(page, '#about'), 'Escape does not close the first-run form');

    // Nothing behind the consent can be reached: Tab goes round inside it,
    // and a file dropped on the window is not taken.
    const focused = () => page.evaluate(() => {
      const e = document.activeElement;
      return [e.id || e.textContent, document.getElementById('about').contains(e)];
    });
    const seen = new Set();
    for (const key of [...Array(6).fill('Tab'), ...Array(6).fill('Shift+Tab')]) {
      await page.keyboard.press(key);
      const [what, inside] = await focused();
      assert.ok(inside, key + ' left the dialog for ' + what);
      seen.add(what);
    }
    assert.deepStrictEqual([...seen].sort(), ['agree', 'openTerms2']);
    assert.strictEqual(await page.evaluate(() => document.querySelector('.layout').inert), true);
    await page.evaluate(() => {
      const e = new Event('drop', { bubbles: true, cancelable: true });
      Object.defineProperty(e, 'dataTransfer', { value: { files: [new File(['x'], 'a.mp3')], types: ['Files'] } });
      document.body.dispatchEvent(e);
    });
    assert.strictEqual(await page.evaluate(() => [S.view, document.getElementById('busy').hidden].join()), 'home,true');
    await page.check('#agree');
    await page.uncheck('#agree');
    assert.strictEqual(await page.isDisabled('#start'), true);
    await page.check('#agree');
    await page.click('#start');

    await page.locator('#keyDlg').waitFor();
    assert.strictEqual(await shown(page, '#about'), false);
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'keyIn');
    assert.strictEqual(await page.evaluate(() => document.getElementById('about').inert), true);
    assert.strictEqual(await page.getAttribute('#keyIn', 'placeholder'), 'הדביקו כאן את המפתח');
    assert.deepStrictEqual(s.gemini.requests, [], 'nothing is checked before the user saves');

    await page.fill('#keyIn', '  AIzaNewKey \n');
    await page.click('#keySave');
    assert.deepStrictEqual(await waitToast(page, 'המפתח נשמר ✓ אפשר לתמלל'),
      { shown: true, text: 'המפתח נשמר ✓ אפשר לתמלל', bad: false, buttons: [] });
    assert.strictEqual(await shown(page, '#keyDlg'), false);
    assert.strictEqual(s.gemini.requests[0].key, 'AIzaNewKey', 'the key is checked trimmed');
    // Gemini's order is re-ranked by the server; the first is recommended and,
    // with no model chosen yet, the default is preselected.
    assert.deepStrictEqual(await modelOptions(page), {
      options: [['gemini-3.8-flash', 'Gemini 3.8 Flash (מומלץ)'], ['gemini-2.5-flash', 'Gemini 2.5 Flash'],
        ['gemini-2.0-flash-lite', 'Gemini 2.0 Flash-Lite']],
      selected: 'gemini-3.8-flash',
    });
    assert.strictEqual(await text(page, '#keyTxt'), 'מפתח מוגדר');
    assert.ok(await page.locator('#keyBtn.ok').count());
    assert.strictEqual(await shown(page, '#keyNotice'), false);
    const st = await s.state();
    assert.deepStrictEqual([st.accepted, st.hasKey, st.model], [true, true, 'gemini-3.8-flash']);

    await page.reload();
    await page.locator('#keyBtn.ok').waitFor();
    assert.strictEqual(await shown(page, '#about'), false, 'consent is asked once');
  } finally {
    await s.close();
  }
});

test('a refused key shows the server message and nothing is saved', async () => {
  const s = await launch();
  const { page } = s;
  try {
    await page.click('#keyNoticeBtn');
    await page.click('#keySave');
    assert.strictEqual(await text(page, '#keyStatus'), 'הדביקו קודם את המפתח');
    assert.strictEqual(await page.getAttribute('#keyStatus', 'class'), 'status bad');
    assert.deepStrictEqual(s.gemini.requests, []);

    await page.fill('#keyIn', 'bad-key');
    await page.click('#keySave');
    await page.locator('#keyStatus.bad').filter({ hasText: 'מפתח ה-API' }).waitFor();
    assert.strictEqual(await text(page, '#keyStatus'), 'מפתח ה-API לא תקין. בדקו שהעתקתם אותו במלואו, בהגדרות.');
    assert.ok(await shown(page, '#keyDlg'));
    assert.strictEqual(await page.inputValue('#keyIn'), 'bad-key');
    assert.strictEqual(await page.isDisabled('#keySave'), false);
    assert.strictEqual((await s.state()).hasKey, false);
  } finally {
    await s.close();
  }
});

test('with a stored key the dialog checks it at once and keeps the user\'s model choice', async () => {
  const s = await launch({ key: STORED, model: 'gemini-2.5-flash' });
  const { page } = s;
  try {
    await page.locator('#keyBtn.ok').waitFor();
    await page.click('#keyBtn');
    await page.locator('#keyStatus.ok').waitFor();
    assert.strictEqual(await text(page, '#keyStatus'), '✓ המפתח עובד');
    assert.strictEqual(s.gemini.requests[0].key, STORED);
    assert.strictEqual(await page.getAttribute('#keyIn', 'placeholder'), 'המפתח שמור. להחלפה, הדביקו מפתח חדש');
    assert.ok(await shown(page, '#keyClear'));
    assert.strictEqual((await modelOptions(page)).selected, 'gemini-2.5-flash', 'the stored model is preselected');

    // Saving re-checks the key and refills the list; the pick survives it.
    await page.selectOption('#model', 'gemini-2.0-flash-lite');
    await page.click('#keySave');
    await waitToast(page, 'המפתח נשמר ✓ אפשר לתמלל');
    assert.strictEqual(s.gemini.requests.length, 2);
    let st = await s.state();
    assert.deepStrictEqual([st.hasKey, st.model], [true, 'gemini-2.0-flash-lite']);

    // A list without the stored or the default model: the first is selected.
    s.gemini.models = s.gemini.models.filter(m => m.name === 'models/gemini-2.5-flash')
      .concat([{ name: 'models/gemini-2.5-pro', displayName: 'Gemini 2.5 Pro', supportedGenerationMethods: ['generateContent'] }]);
    await page.click('#keyBtn');
    await page.locator('#keyStatus.ok').waitFor();
    assert.deepStrictEqual(await modelOptions(page), {
      options: [['gemini-2.5-pro', 'Gemini 2.5 Pro (מומלץ)'], ['gemini-2.5-flash', 'Gemini 2.5 Flash']],
      selected: 'gemini-2.5-pro',
    });
    await page.keyboard.press('Escape');

    // An empty list hides the model field and saves no model.
    s.gemini.models = [];
    await page.click('#keyBtn');
    await page.locator('#keyStatus.ok').waitFor();
    assert.strictEqual(await shown(page, '#modelWrap'), false);
    await page.evaluate(() => hideToast());   // the first save's message may still show
    await page.click('#keySave');
    await waitToast(page, 'המפתח נשמר ✓ אפשר לתמלל');
    st = await s.state();
    assert.deepStrictEqual([st.hasKey, st.model], [true, '']);
  } finally {
    await s.close();
  }
});

test('the eye shows and hides the key, and every opening starts hidden and empty', async () => {
  const s = await launch();
  const { page } = s;
  try {
    await page.click('#keyBtn');
    await page.fill('#keyIn', 'AIzaSecret');
    const type = () => page.getAttribute('#keyIn', 'type');
    await page.click('#keyShow');
    assert.strictEqual(await type(), 'text');
    await page.click('#keyShow');
    assert.strictEqual(await type(), 'password');
    await page.click('#keyShow');
    await page.click('#keyX');
    await page.click('#keyBtn');
    assert.deepStrictEqual([await type(), await page.inputValue('#keyIn'), await text(page, '#keyStatus')],
      ['password', '', '']);
  } finally {
    await s.close();
  }
});

test('Escape answers the question first, then closes the key dialog; clearing asks', async () => {
  const s = await launch({ key: STORED, model: 'gemini-2.5-flash' });
  const { page } = s;
  try {
    await page.locator('#keyBtn.ok').waitFor();
    await page.click('#keyBtn');
    await page.click('#keyClear');
    await page.locator('#ask').waitFor();
    assert.deepStrictEqual([await text(page, '#askT'), await text(page, '#askYes'), await text(page, '#askNo')],
      ['מחיקת המפתח', 'מחיקה', 'ביטול']);
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'askNo');
    await page.keyboard.press('Escape');
    assert.deepStrictEqual([await shown(page, '#ask'), await shown(page, '#keyDlg')], [false, true]);
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'keyClear', 'focus comes back');
    await page.keyboard.press('Escape');
    assert.strictEqual(await shown(page, '#keyDlg'), false);
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'keyBtn');
    assert.strictEqual((await s.state()).hasKey, true, 'answering no keeps the key');

    await page.click('#keyBtn');
    await page.click('#keyClear');
    await page.click('#askNo');
    assert.ok(await shown(page, '#keyDlg'));
    await page.click('#keyClear');
    await page.click('#askYes');
    await waitToast(page, 'המפתח נמחק');
    assert.strictEqual(await shown(page, '#keyDlg'), false);
    assert.ok(await shown(page, '#keyNotice'));
    assert.strictEqual(await text(page, '#keyTxt'), 'הגדרת מפתח');
    const st = await s.state();
    assert.deepStrictEqual([st.hasKey, st.model], [false, 'gemini-2.5-flash']);

    // The ordinary about dialog has its close button and closes on Escape.
    await page.click('#aboutBtn');
    assert.deepStrictEqual([await shown(page, '#aboutX'), await shown(page, '#firstRun')], [true, false]);
    await page.keyboard.press('Escape');
    assert.strictEqual(await shown(page, '#about'), false);
  } finally {
    await s.close();
  }
});

test('the links open Google\'s key page and terms through the server', async () => {
  const s = await launch();
  const { page } = s;
  try {
    // Written here, not read from the page: the server opens exactly these.
    const studio = 'https://aistudio.google.com/app/apikey';
    const terms = 'https://ai.google.dev/gemini-api/terms';
    await page.click('#keyBtn');
    await page.click('#openStudio');
    await waitOpened(s.app.home, studio);
    await page.click('#openTerms');
    await waitOpened(s.app.home, terms);
    await page.keyboard.press('Escape');
    await page.click('#aboutBtn');
    await page.click('#openTerms2');
    await waitOpened(s.app.home, terms, 2);
  } finally {
    await s.close();
  }
});
