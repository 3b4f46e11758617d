// The page's frame and shared machinery: formats, server calls, the message
// bar, the layout breakpoint and the boot against a fresh program.
'use strict';
const { before, after, test } = require('node:test');
const assert = require('node:assert');
const { openApp, BASE } = require('../lib/app');

let s;
before(async () => {
  s = await openApp();
});
after(() => s.close());

test('times, typed times and sizes read as documented', async () => {
  const r = await s.page.evaluate(() => ({
    mmss: [83.44, 5, 600, 9.96, 59.97, undefined, -2, 0, 3599.96, 205.3].map(mmss),
    parseT: ['1:23,4', '1:23.4', '83.4', '83.44', ' 2:05 ', '0:', ':5',
      '1:2:3', '-3', 'abc', '', '  ', '1,2,3', '0x10', '1e2'].map(parseT),
    size: [1048576, 1048577, 10, 0, 3565158, 1536].map(size),
  }));
  assert.deepStrictEqual(r.mmss,
    ['1:23.4', '0:05.0', '10:00.0', '0:10.0', '1:00.0', '0:00.0', '0:00.0', '0:00.0', '60:00.0', '3:25.3']);
  assert.deepStrictEqual(r.parseT,
    [83.4, 83.4, 83.4, 83.4, 125, 0, 5, null, null, null, null, null, null, null, null]);
  assert.deepStrictEqual(r.size, ['1024 KB', '1.0 MB', '1 KB', '1 KB', '3.4 MB', '2 KB']);
});

test('the folder button label is the last part of the folder path', async () => {
  const r = await s.page.evaluate(() => [
    'C:\\Users\\dana\\Documents\\תמלולים', '/home/dana/Documents/Lyrics', '', undefined, 'C:\\Out\\',
  ].map(folderLabel));
  assert.deepStrictEqual(r, ['תמלולים', 'Lyrics', 'תמלולים', 'תמלולים', 'תמלולים']);
});

test('a refused call fails with the reply text in Hebrew, or a stand-in when empty', async () => {
  const { page } = s;
  // The server never answers an error without text; the browser stands in for it.
  await page.route('**/api/empty-refusal', r => r.fulfill({ status: 400, body: '' }));
  await page.route('**/api/forbidden-line', r => r.fulfill({ status: 403, body: 'forbidden\n' }));
  const r = await page.evaluate(async () => {
    const out = [];
    for (const route of ['/api/no-such-route', '/api/empty-refusal', '/api/forbidden-line']) {
      try { await call(route); out.push('ok'); } catch (e) { out.push(e.message); }
    }
    out.push(typeof (await call('/api/state')).defaultModel);
    return out;
  });
  // English is kept as the detail of a Hebrew message; a refused token means the program is gone.
  assert.deepStrictEqual(r, ['משהו השתבש (\u2068404 page not found\u2069)', 'שגיאה', 'התוכנה סגורה, ולכן לא נשמר כלום. פתחו אותה שוב.', 'string']);
  await page.unrouteAll();
});

test('a new message replaces the shown one and restarts the timer for its kind', async () => {
  const page = await s.context.newPage();
  try {
    await page.clock.install();
    await page.goto(BASE + '/');
    // An installed clock still follows real time until paused; paused, only
    // runFor moves it, so a slow machine cannot fire the bar's timer early.
    await page.clock.pauseAt(await page.evaluate(() => Date.now()) + 1000);
    const bar = () => page.evaluate(() => ({
      shown: !document.getElementById('toast').hidden,
      text: document.getElementById('toastTxt').textContent,
      bad: document.getElementById('toast').classList.contains('bad'),
      buttons: [...document.getElementById('toastBtns').children].map(b => b.textContent),
    }));
    await page.evaluate(() => toast('ראשונה', false));
    await page.clock.runFor(5000);
    await page.evaluate(() => toast('שנייה', true, [{ label: 'פעולה', gold: true, run() { window.ran = 1; } }]));
    await page.clock.runFor(14000);
    assert.deepStrictEqual(await bar(), { shown: true, text: 'שנייה', bad: true, buttons: ['פעולה'] });
    // Clicked from the page: actionability checks wait on animation frames,
    // which the installed clock holds.
    await page.evaluate(() => document.querySelector('#toastBtns button').click());
    assert.strictEqual(await page.evaluate(() => window.ran), 1);
    assert.ok((await bar()).shown, 'a button does not close the bar by itself');
    await page.clock.runFor(1100);
    assert.strictEqual((await bar()).shown, false);

    for (const [bad, ms] of [[true, 12000], [false, 6000]]) {
      await page.evaluate(b => toast('הודעה', b), bad);
      await page.clock.runFor(ms - 200);
      assert.ok((await bar()).shown, `still shown just before ${ms} ms`);
      assert.deepStrictEqual((await bar()).buttons, []);
      await page.clock.runFor(400);
      assert.strictEqual((await bar()).shown, false, `hidden after ${ms} ms`);
    }
    await page.evaluate(() => toast('x', false));
    await page.evaluate(() => document.getElementById('toastX').click());
    assert.strictEqual((await bar()).shown, false);
  } finally {
    await page.close();
  }
});

test('an idle page calls the program every ten seconds, and nothing else does', async () => {
  // The program ends 45 seconds after the last accepted call: the heartbeat
  // alone keeps an idle page's program running. The page's clock is held, so
  // only the test moves its timers.
  const page = await s.context.newPage();
  const calls = [];
  page.on('request', r => {
    const route = new URL(r.url()).pathname;
    if (route.startsWith('/api/')) calls.push(route);
  });
  try {
    await page.clock.install();
    const booted = page.waitForResponse(r => r.url().endsWith('/api/projects'));
    await page.goto(BASE + '/');
    await booted;
    await page.clock.pauseAt(await page.evaluate(() => Date.now()) + 1000);
    calls.length = 0;
    for (let i = 1; i <= 5; i++) {
      const answered = page.waitForResponse(r => r.url().endsWith('/api/ping'));
      await page.clock.runFor(10000);
      assert.strictEqual((await answered).status(), 200, `heartbeat ${i} was refused`);
      assert.deepStrictEqual(calls, Array(i).fill('/api/ping'), `after ${i * 10} s`);
    }
  } finally {
    await page.close();
  }
});

test('the layout falls to one column at 1000 px and below', async () => {
  const page = await s.context.newPage();
  try {
    await page.goto(BASE + '/');
    const layout = async width => {
      await page.setViewportSize({ width, height: 800 });
      return page.evaluate(() => ({
        columns: getComputedStyle(document.querySelector('.layout')).gridTemplateColumns.split(' ').length,
        side: getComputedStyle(document.querySelector('.side')).position,
      }));
    };
    assert.deepStrictEqual(await layout(1001), { columns: 2, side: 'sticky' });
    assert.deepStrictEqual(await layout(1000), { columns: 1, side: 'static' });
  } finally {
    await page.close();
  }
});

test('the page loads nothing from elsewhere and keeps its text out of markup', async () => {
  const page = await s.context.newPage();
  const foreign = [];
  page.on('request', r => { if (!r.url().startsWith(BASE) && !r.url().startsWith('data:')) foreign.push(r.url()); });
  try {
    await page.goto(BASE + '/');
    await page.waitForLoadState('networkidle');
    const html = await page.content();
    assert.deepStrictEqual(foreign, []);
    assert.ok(!/__[A-Z]+__/.test(html), 'every placeholder is filled');
    assert.strictEqual(await page.evaluate(() => document.documentElement.lang + document.documentElement.dir), 'hertl');
    // Text from the server goes in as text: markup in a message stays visible.
    await page.evaluate(() => toast('<b id="inj">x</b>', true));
    assert.strictEqual(await page.$('#inj'), null);
    assert.strictEqual(await page.textContent('#toastTxt'), '<b id="inj">x</b>');
  } finally {
    await page.close();
  }
});
