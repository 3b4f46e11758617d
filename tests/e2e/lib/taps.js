// Taps on the playing song as a user makes them: the player's time at each
// key press, and the time the page took for each tap.
//
// The two are not read at the same instant: the player's clock moves on
// between two listeners of one key press (a fraction of a millisecond, more
// on a loaded machine), so a press's time, rounded to a tenth, may fall on
// the other side of a tenth from the page's own. What the page stores is
// therefore expected from the times it took (taken), and each of those is
// checked against the press it came from (tapsTaken).
'use strict';
const assert = require('node:assert');

const round1 = v => Math.round(v * 10) / 10;

// How far a tap the page took may be from its key press, in media seconds.
const SAME_PRESS = 0.03;

// From now on, notes the player's position at every key press before the
// page handles it (window.presses: media time and page clock), and every tap
// time the page takes (window.taken: what its tapTime gives).
function notePresses(page) {
  return page.evaluate(() => {
    window.presses = [];
    window.pressedAt = [];
    window.taken = [];
    addEventListener('keydown', () => {
      window.presses.push(document.querySelector('#sMediaWrap audio').currentTime);
      window.pressedAt.push(performance.now());
    }, true);
    if (!window.tapTimeNoted) {
      const take = tapTime;
      window.tapTime = m => { const t = take(m); window.taken.push(t); return t; };
      window.tapTimeNoted = true;
    }
  });
}

// The player's times at the key presses noted so far.
function presses(page) {
  return page.evaluate(() => window.presses);
}

// The tap times the page took, unrounded, each checked against its key press:
// `of` gives the index in the presses of each tap (default: every press after
// the first, which only plays), `late` the user's lateness in media seconds
// the page takes off.
async function tapsTaken(page, { of, late = 0 } = {}) {
  const [pressed, taken] = await page.evaluate(() => [window.presses, window.taken]);
  const from = of || pressed.slice(1).map((_, k) => k + 1);
  assert.strictEqual(taken.length, from.length, `taps taken ${taken}, presses ${pressed}`);
  from.forEach((k, i) => assert.ok(Math.abs(taken[i] - (pressed[k] - late)) < SAME_PRESS,
    `tap ${i} taken at ${taken[i]}, pressed at ${pressed[k]} less ${late}`));
  return taken;
}

// Presses `key` once the player is past `t` and has played on since the
// last press noted (notePresses) by `gap` seconds of media, so that two
// presses never land at the same player time however late a loaded machine
// delivers the one before.
async function pressAfter(page, t, key = ' ', gap = 0.3) {
  await page.waitForFunction(([t, gap]) => {
    const at = document.querySelector('#sMediaWrap audio').currentTime;
    const last = window.presses.length ? window.presses[window.presses.length - 1] : -Infinity;
    return at > t && at >= last + gap;
  }, [t, gap]);
  await page.keyboard.press(key);
}

module.exports = { round1, notePresses, presses, tapsTaken, pressAfter };
