// The karaoke in full screen for every song: its button and F, what it
// shows, and the presenter's keys; a video keeps its own full screen.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { launch } = require('../lib/ui');
const { tone, video, addSong, openSongView, panel, seek } = require('../lib/songs');

const TONE = tone(30);
const CLIP = video(12);

const LINES = [
  { start: 2, end: 5, text: 'שורה ראשונה', trans: 'first line' },
  { start: 10, end: 13, text: 'שורה שנייה', trans: 'second line' },
  { start: 16, end: 19, text: 'שורה שלישית', trans: 'third line' },
];

const fullOf = page => page.evaluate(() => {
  const f = document.fullscreenElement;
  const r = document.getElementById('kara').getBoundingClientRect();
  return {
    el: f ? f.id : null,
    pressed: document.getElementById('kFull').getAttribute('aria-pressed'),
    w: Math.round(r.width), h: Math.round(r.height),
    screen: [document.documentElement.clientWidth, innerHeight],
    prevShown: document.getElementById('kPrev').checkVisibility(),
    curSize: parseFloat(getComputedStyle(document.getElementById('kCur')).fontSize),
    bg: getComputedStyle(document.getElementById('kara')).backgroundColor,
  };
});
const player = page => page.evaluate(() => {
  const m = document.querySelector('#sMediaWrap > audio, #sMediaWrap > video');
  return { t: m.currentTime, paused: m.paused };
});

test('an audio song in full-screen karaoke: F, the presenter keys and Space', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { bytes: TONE, lines: LINES });
    await openSongView(page, p.id);
    const inline = await fullOf(page);
    assert.strictEqual(inline.el, null);

    await page.keyboard.press('f');
    await page.waitForFunction(() => document.getElementById('kFull').getAttribute('aria-pressed') === 'true');
    const full = await fullOf(page);
    assert.strictEqual(full.el, 'kara');
    assert.deepStrictEqual([full.w, full.h], full.screen, 'the panel fills the screen');
    assert.strictEqual(full.prevShown, false, 'only the current line and the next');
    assert.ok(full.curSize > inline.curSize * 1.5, `large letters: ${full.curSize} px against ${inline.curSize}`);
    assert.strictEqual(full.bg, 'rgb(7, 19, 49)', "the page's night colour");

    // Paused: Page Down and Page Up step through the lines, each heard from its start.
    const steps = [
      ['PageDown', 2, { cur: 'שורה ראשונה', tr: 'first line', next: 'שורה שנייה' }],
      ['PageDown', 10, { cur: 'שורה שנייה', tr: 'second line', next: 'שורה שלישית' }],
      ['PageDown', 16, { cur: 'שורה שלישית', tr: 'third line', next: '' }],
      ['PageDown', 16, { cur: 'שורה שלישית', tr: 'third line', next: '' }],   // the last stays
      ['PageUp', 10, { cur: 'שורה שנייה', tr: 'second line', next: 'שורה שלישית' }],
    ];
    for (const [key, t, want] of steps) {
      await page.keyboard.press(key);
      await page.waitForFunction(t => document.querySelector('#sMediaWrap > audio').currentTime === t, t);
      const { cur, tr, next } = await panel(page);
      assert.deepStrictEqual({ cur, tr, next }, want, `${key} to ${t}`);
    }

    // Space plays, also with the focus on the panel's own button; Page Down
    // then leaves the line being sung alone.
    await page.focus('#kFull');
    await page.keyboard.press(' ');
    await page.waitForFunction(() => !document.querySelector('#sMediaWrap > audio').paused);
    assert.strictEqual(await page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id), 'kara');
    await page.keyboard.press('PageDown');
    await page.keyboard.press(' ');
    await page.waitForFunction(() => document.querySelector('#sMediaWrap > audio').paused);
    const after = await player(page);
    assert.ok(after.t >= 10 && after.t < 16, `still in the second line: ${after.t}`);

    await page.keyboard.press('f');
    await page.waitForFunction(() => document.getElementById('kFull').getAttribute('aria-pressed') === 'false');
    assert.strictEqual((await fullOf(page)).el, null);

    // The button does the same, and the keys panel lists the keys.
    await page.click('#kFull');
    await page.waitForFunction(() => document.fullscreenElement === document.getElementById('kara'));
    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction(() => !document.fullscreenElement);
    await page.click('#keysBtn');
    const keys = await page.textContent('#keysList');
    for (const want of ['בקריוקי במסך מלא', 'קריוקי במסך מלא, או חזרה ממנו', 'Page Down']) assert.ok(keys.includes(want), want);
  } finally {
    await s.close();
  }
});

test('the projection window follows the main player, and its keys drive it', async () => {
  const s = await launch();
  const { page, context } = s;
  try {
    const p = await addSong(s.app, { bytes: TONE, lines: LINES });
    await openSongView(page, p.id);
    const popup = context.waitForEvent('page');
    await page.click('#kProj');
    const win = await popup;
    const shows = () => win.evaluate(() => ({
      cur: document.getElementById('kCur').textContent,
      tr: document.getElementById('kTr').textContent,
      next: document.getElementById('kNext').textContent,
    }));
    assert.strictEqual(await win.title(), 'חלון הקרנה');
    await seek(page, 11);
    await win.waitForFunction(() => document.getElementById('kCur').textContent === 'שורה שנייה');
    assert.deepStrictEqual(await shows(), { cur: 'שורה שנייה', tr: 'second line', next: 'שורה שלישית' });

    await win.keyboard.press('PageDown');
    await page.waitForFunction(() => document.querySelector('#sMediaWrap > audio').currentTime === 16);
    await win.waitForFunction(() => document.getElementById('kCur').textContent === 'שורה שלישית');
    await win.keyboard.press(' ');
    await page.waitForFunction(() => !document.querySelector('#sMediaWrap > audio').paused);
    await win.keyboard.press(' ');
    await page.waitForFunction(() => document.querySelector('#sMediaWrap > audio').paused);

    // The button brings the open window forward instead of a second one.
    await page.click('#kProj');
    assert.strictEqual(context.pages().length, 2);
    await win.close();
    const again = context.waitForEvent('page');
    await page.click('#kProj');
    const second = await again;
    await second.waitForFunction(() => document.getElementById('kCur').textContent === 'שורה שלישית');
  } finally {
    await s.close();
  }
});

test("a video song keeps its player's full screen, and has the karaoke's too", async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { name: 'clip.webm', bytes: CLIP, lines: LINES });
    await openSongView(page, p.id);
    await page.click('#sMediaWrap .fullBtn');
    await page.waitForFunction(() => document.fullscreenElement === document.getElementById('sMediaWrap'));
    await page.evaluate(() => document.exitFullscreen());
    await page.waitForFunction(() => !document.fullscreenElement);
    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement === document.getElementById('kara'));
  } finally {
    await s.close();
  }
});

test('lines that start together, as a dialogue cue, are shown and lit together, in the karaoke and on the video', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const lines = [
      { start: 1, end: 3, text: 'לפני', trans: '' },
      { start: 3, end: 6, text: '- Who is there?', trans: '- מי שם?' },
      { start: 3, end: 6, text: '- It is me.', trans: '- זה אני.' },
      { start: 7, end: 9, text: 'אחרי', trans: '' },
    ];
    const p = await addSong(app, { name: 'clip.webm', bytes: CLIP, lines });
    await openSongView(page, p.id);
    const at = await seek(page, 4);
    assert.deepStrictEqual(at, {
      prev: 'לפני', cur: '- Who is there?\n- It is me.', lit: true, tr: '- מי שם?\n- זה אני.', next: 'אחרי',
      sub: '- Who is there?\n- It is me.', row: 2,
    });
    // A line alone is shown alone, and its neighbour before is the cue's last.
    assert.deepStrictEqual(await seek(page, 8), {
      prev: '- It is me.', cur: 'אחרי', lit: true, tr: '', next: '', sub: 'אחרי', row: 3,
    });
  } finally {
    await s.close();
  }
});
