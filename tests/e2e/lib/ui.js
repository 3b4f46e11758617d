// Small helpers for reading the page the way a user sees it.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { openApp, sleep } = require('./app');
const { startGemini } = require('./gemini');

// Whether the element is on screen (the page hides with the hidden attribute).
function shown(page, selector) {
  return page.locator(selector).isVisible();
}

function text(page, selector) {
  return page.locator(selector).textContent();
}

// The message bar as shown: its text, whether it is marked bad, its buttons.
async function toastNow(page) {
  return page.evaluate(() => ({
    shown: !document.getElementById('toast').hidden,
    text: document.getElementById('toastTxt').textContent,
    bad: document.getElementById('toast').classList.contains('bad'),
    buttons: [...document.getElementById('toastBtns').children].map(b => b.textContent),
  }));
}

// Waits until the message bar shows `wanted` (a text or a RegExp).
async function waitToast(page, wanted, timeout = 10000) {
  const src = wanted instanceof RegExp ? wanted.source : null;
  await page.waitForFunction(([t, re]) => {
    const bar = document.getElementById('toast');
    const s = document.getElementById('toastTxt').textContent;
    return !bar.hidden && (re ? new RegExp(re).test(s) : s === t);
  }, [src ? null : wanted, src], { timeout });
  return toastNow(page);
}

// The program with a fake Gemini behind it, set up through the API as a test
// needs it ({accepted, key, model, options}), and the page loaded after that.
async function launch({ accepted = true, key, model, options, env = {} } = {}) {
  const gemini = await startGemini();
  let s;
  try {
    s = await openApp({
      env: { GOOGLE_GEMINI_BASE_URL: gemini.url, ...env },
      async ready(app) {
        if (accepted) await app.api('/api/accept');
        if (key || model) await app.api('/api/settings', { key: key || null, model: model || '' });
        if (options) await app.api('/api/options', options);
      },
    });
  } catch (e) {
    await gemini.close();   // or its server would keep the test file running
    throw e;
  }
  return {
    ...s,
    gemini,
    state: async () => (await s.app.api('/api/state')).json,
    async close() { await s.close(); await gemini.close(); },
  };
}

// Waits until the stand-in opener (xdg-open) was asked `times` times to
// open `target`.
async function waitOpened(home, target, times = 1, timeout = 5000) {
  const log = path.join(home, 'xdg-open.log');
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const lines = fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n') : [];
    if (lines.filter(l => l === target).length >= times) return;
    await sleep(50);
  }
  throw new Error(`${target} was not opened ${times} times`);
}

module.exports = { shown, text, toastNow, waitToast, launch, waitOpened };
