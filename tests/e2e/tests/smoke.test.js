'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { openApp } = require('../lib/app');

test('the page loads with the token filled in and talks to the server', async () => {
  const s = await openApp();
  try {
    const state = await s.page.evaluate(async () => {
      const html = document.documentElement.outerHTML;
      return { filled: !html.includes('__TOKEN__'), dir: document.documentElement.dir };
    });
    assert.ok(state.filled);
    assert.strictEqual(state.dir, 'rtl');
    const r = await s.app.api('/api/state');
    assert.strictEqual(r.status, 200);
    assert.strictEqual(r.json.job, null);
  } finally {
    await s.close();
  }
});
