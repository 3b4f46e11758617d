// Waiting on what only an asynchronous look can tell (an answer of the
// server's, asked from the page). page.waitForFunction cannot do that: it
// takes the promise such a predicate returns as a truthy answer and stops at
// once, whatever the promise then gives.
'use strict';

function sleep(ms) { return new Promise(r => setTimeout(r, ms)); }

// Asks `predicate(arg)` in the page again and again (awaiting each answer)
// until it gives a truthy value, which it returns; fails after `timeout`.
async function waitUntil(page, predicate, arg, { timeout = 10000, interval = 50 } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await page.evaluate(predicate, arg);
    if (last) return last;
    if (Date.now() > end) {
      throw new Error(`waitUntil: still ${JSON.stringify(last)} after ${timeout} ms: ${predicate}`);
    }
    await sleep(interval);
  }
}

// Makes `page.waitForFunction` refuse an async predicate, which it would take
// as met at once.
function refuseAsyncWaits(page) {
  const wait = page.waitForFunction.bind(page);
  page.waitForFunction = (fn, ...rest) => {
    if (typeof fn === 'function' && fn.constructor.name === 'AsyncFunction') {
      throw new Error('waitForFunction takes an async predicate as met at once: use waitUntil (lib/wait.js)');
    }
    return wait(fn, ...rest);
  };
}

module.exports = { waitUntil, refuseAsyncWaits };
