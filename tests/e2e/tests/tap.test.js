// Tap synchronisation on the real player: from pasted lyrics to timed lines,
// keys and buttons, going back, ending early, and lines removed under it.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { launch, toastNow, waitToast, shown } = require('../lib/ui');
const { waitUntil } = require('../lib/wait');
const { sleep } = require('../lib/app');
const { tone, addSong, openSongView, seek, playFor, panel } = require('../lib/songs');
const { round1, notePresses, tapsTaken } = require('../lib/taps');

const TONE = tone(30);

function tapState(page) {
  return page.evaluate(() => ({
    on: S.tapping, idx: S.tapIdx,
    bar: !document.getElementById('tapBar').hidden,
    toggled: document.getElementById('tapBtn').classList.contains('on'),
    row: [...document.querySelectorAll('#rows .row.tap')].map(r => Number(r.dataset.i)),
    txt: document.getElementById('tapTxt').textContent,
    paused: document.querySelector('#sMediaWrap audio').paused,
  }));
}

const prompt = (n, of, text) => `מנגנים את השיר ולוחצים "עכשיו" (או רווח) בדיוק כשמתחילים לשיר: ${n}/${of} · ${text}`;

test('pasted lyrics are timed by taps from the first press to the last, with one step back', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, title: 'ידני' });
    await page.evaluate(() => loadSongs());
    await page.click('#songs .songRow');
    await page.waitForFunction(() => S.view === 'new');
    await page.click('#lyr summary');
    await page.fill('#nLyrics', 'one\n\n  two  \nthree');
    await page.click('#nManual');
    await page.waitForFunction(() => S.view === 'song' && S.tapping);
    await page.waitForFunction(() => document.querySelector('#sMediaWrap audio').readyState >= 1);
    assert.deepStrictEqual(await tapState(page),
      { on: true, idx: 0, bar: true, toggled: true, row: [0], txt: prompt(1, 3, 'one'), paused: true });
    assert.strictEqual(await page.evaluate(() => document.activeElement === document.body), true);
    assert.strictEqual(await page.evaluate(() => document.querySelector('#sMediaWrap audio').currentTime), 0);

    await notePresses(page);
    await page.keyboard.press(' ');
    await page.waitForFunction(() => !document.querySelector('#sMediaWrap audio').paused);
    assert.deepStrictEqual(await page.evaluate(() => S.lines.map(l => [l.start, l.end])), [[0, 0], [0, 0], [0, 0]],
      'the first press only plays');

    await playFor(page, 0.7);
    await page.keyboard.press(' ');
    assert.deepStrictEqual(await tapState(page),
      { on: true, idx: 1, bar: true, toggled: true, row: [1], txt: prompt(2, 3, 'two'), paused: false });
    await playFor(page, 0.6);
    await page.keyboard.press('Enter');
    assert.strictEqual((await tapState(page)).idx, 2);
    // Back one line: line 2 is next again, heard from the start of line 1.
    await page.click('#tapBack');
    const back = await page.evaluate(() => [S.tapIdx, document.querySelector('#sMediaWrap audio').currentTime, S.lines[0].start]);
    assert.strictEqual(back[0], 1);
    assert.ok(back[1] >= back[2] && back[1] < back[2] + 0.5, `player at ${back[1]}, line 1 at ${back[2]}`);
    await playFor(page, 0.6);
    await page.keyboard.press(' ');
    await playFor(page, 0.6);
    await page.keyboard.press(' ');
    const bar = await waitToast(page, 'הסנכרון הסתיים ✓ אפשר לנגן ולבדוק.');
    assert.strictEqual(bar.bad, false);
    const st = await tapState(page);
    assert.deepStrictEqual([st.on, st.bar, st.toggled, st.row], [false, false, false, []]);

    const taken = (await tapsTaken(page)).map(round1);
    const at = [taken[0], taken[2], taken[3]];   // the second tap timed line 2 before going back
    const want = [[at[0], at[1]], [at[1], at[2]], [at[2], round1(at[2] + 5)]];
    assert.ok(at[0] > 0 && at[0] < at[1] && at[1] < at[2], `taps at ${at}`);
    // The ends as shown: the line before the stanza "two" ends by the end rule.
    assert.deepStrictEqual(await page.evaluate(() => S.lines.map((l, i) => [l.start, shownEnds()[i]])), want);
    assert.deepStrictEqual(await page.$$eval('#rows .tIn', els => els.map(e => e.value)),
      await page.evaluate(() => S.lines.map(l => mmss(l.start))));
    await page.waitForFunction(() => !S.dirty);
    await waitUntil(page, async id => (await call('/api/project', { id })).lines[2].end > 0, p.id);
    const lines = (await app.api('/api/project', { id: p.id })).json.lines;
    assert.deepStrictEqual(lines.map(l => [l.start, l.end, l.text]), want.map((w, i) => [...w, ['one', 'two', 'three'][i]]));
  } finally {
    await s.close();
  }
});

test('from the current line: a focused button, back one line, Escape, and lines removed under it', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const texts = ['l1', 'l2', 'l3', 'l4', 'l5', 'l6'];
    const p = await addSong(app, {
      bytes: TONE, lines: texts.map((text, i) => ({ start: 2 + 2 * i, end: 3.5 + 2 * i, text })),
    });
    await openSongView(page, p.id);
    await seek(page, 8.5);   // line 4 is current
    await page.click('#tapBtn');
    let st = await tapState(page);
    assert.deepStrictEqual([st.on, st.idx, st.row, st.txt, st.paused], [true, 3, [3], prompt(4, 6, 'l4'), true]);
    assert.strictEqual(await page.evaluate(() => document.querySelector('#sMediaWrap audio').currentTime), 6,
      'the player waits at the line above');

    // The "now" button plays first; then Space on it, focused, taps once.
    await notePresses(page);
    await page.click('#tapNow');
    await page.waitForFunction(() => !document.querySelector('#sMediaWrap audio').paused);
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'tapNow');
    await sleep(300);
    await page.keyboard.press(' ');
    await sleep(300);   // a click from the key's release would show by now
    st = await tapState(page);
    assert.deepStrictEqual([st.idx, st.row], [4, [4]]);
    const t4 = round1((await tapsTaken(page, { of: [0] }))[0]);
    assert.deepStrictEqual(await page.evaluate(() => S.lines.map(l => l.start)), [2, 4, 6, t4, 10, 12]);

    await page.keyboard.press('Enter');   // line 5
    const t5 = await page.evaluate(() => S.lines[4].start);
    assert.strictEqual((await tapState(page)).idx, 5);
    await page.click('#tapBack');
    st = await tapState(page);
    assert.deepStrictEqual([st.idx, st.row, st.txt, st.paused], [4, [4], prompt(5, 6, 'l5'), false]);
    const pos = await page.evaluate(() => document.querySelector('#sMediaWrap audio').currentTime);
    assert.ok(pos >= t4 && pos < t4 + 1, `player at ${pos}, line 4 starts at ${t4}`);

    // Escape, even on a focused button, ends the mode and keeps what was tapped.
    await page.keyboard.press('Escape');
    st = await tapState(page);
    assert.deepStrictEqual([st.on, st.bar, st.toggled, st.row], [false, false, false, []]);
    assert.deepStrictEqual(await page.evaluate(() => S.lines.map(l => l.start)), [2, 4, 6, t4, t5, 12]);
    await waitUntil(page, async ([id, t5]) => (await call('/api/project', { id })).lines[4].start === t5, [p.id, t5]);

    // Lines removed under the mode: the target moves to the line now in its
    // place, stays inside the list, and the mode ends with the last line.
    await page.evaluate(() => startTap(5));
    await page.click('#rows .row[data-i="5"] [data-a=del]');
    st = await tapState(page);
    assert.deepStrictEqual([st.on, st.idx, st.row, st.txt], [true, 4, [4], prompt(5, 5, 'l5')]);
    await page.click('#rows .row[data-i="0"] [data-a=del]');
    st = await tapState(page);
    assert.deepStrictEqual([st.idx, st.row, st.txt], [3, [3], prompt(4, 4, 'l5')], 'the same line stays the target');
    for (let i = 0; i < 4; i++) await page.click('#rows .row[data-i="0"] [data-a=del]');
    st = await tapState(page);
    assert.deepStrictEqual([st.on, st.bar, st.row], [false, false, []]);
    await page.evaluate(() => tapNow());   // nothing to act on

    // Without lines the mode does not start.
    await page.evaluate(() => hideToast());
    await page.click('#tapBtn');
    assert.deepStrictEqual(await toastNow(page), { shown: true, text: 'אין שורות לסנכרן', bad: true, buttons: [] });
    assert.strictEqual(await shown(page, '#tapBar'), false);
  } finally {
    await s.close();
  }
});

test('a session left half way: the karaoke passes the untimed lines over, the next session resumes after the last tapped line, and an export counts them', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const texts = ['l1', 'l2', 'l3', 'l4', 'l5', 'l6', 'l7'];
    const p = await addSong(app, { bytes: TONE, title: 'half', lines: texts.map(text => ({ start: 0, end: 0, text })) });
    await openSongView(page, p.id);

    // A fresh session: the panel shows the line the bar asks for, unlit.
    await page.click('#tapBtn');
    assert.deepStrictEqual([(await tapState(page)).idx, (await tapState(page)).txt], [0, prompt(1, 7, 'l1')]);
    assert.deepStrictEqual(await panel(page), { prev: '', cur: 'l1', lit: false, tr: '', next: 'l2', sub: undefined, row: 0 });
    await page.keyboard.press(' ');   // plays
    await page.waitForFunction(() => document.querySelector('#sMediaWrap audio').currentTime > 0.3);
    for (let i = 0; i < 3; i++) {
      await playFor(page, 0.5);
      await page.keyboard.press(' ');
    }
    assert.deepStrictEqual(await panel(page), { prev: 'l3', cur: 'l4', lit: false, tr: '', next: 'l5', sub: undefined, row: 3 });
    await page.click('#tapEnd');
    await page.evaluate(() => document.querySelector('#sMediaWrap audio').pause());
    const tapped = await page.evaluate(() => S.lines.map(l => l.start));
    assert.ok(tapped[0] > 0 && tapped[0] < tapped[1] && tapped[1] < tapped[2], `taps at ${tapped}`);
    assert.deepStrictEqual(tapped.slice(3), [0, 0, 0, 0]);

    // The karaoke after the third line's start: that line, never the last.
    const third = { prev: 'l2', cur: 'l3', tr: '', next: 'l4', sub: undefined, row: 2 };
    assert.deepStrictEqual(await seek(page, tapped[2] + 0.5), { ...third, lit: true });
    assert.deepStrictEqual(await seek(page, 25), { ...third, lit: false });
    await seek(page, tapped[0] + 0.2);   // line 1 is current now; the tap button still resumes at line 4

    // The tap button resumes at line 4, heard from the start of line 3.
    await page.click('#tapBtn');
    const st = await tapState(page);
    assert.deepStrictEqual([st.on, st.idx, st.row, st.txt], [true, 3, [3], prompt(4, 7, 'l4')]);
    assert.strictEqual(await page.evaluate(() => document.querySelector('#sMediaWrap audio').currentTime), tapped[2]);
    assert.strictEqual((await panel(page)).cur, 'l4');
    await page.click('#tapEnd');

    // A subtitle export leaves the lines without a time out, and says how many.
    await page.click('#eSrt');
    assert.strictEqual((await waitToast(page, /^נשמר: /)).text, 'נשמר: half.srt · 4 שורות בלי זמן לא נכתבו');
  } finally {
    await s.close();
  }
});

test('a start typed past the next line leaves every line timed: the tap button starts from the current line, not at the line below', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const lines = [2, 15, 10, 14].map((start, i) => ({ start, end: start + 1, text: 'l' + (i + 1) }));
    const p = await addSong(app, { bytes: TONE, lines });
    await openSongView(page, p.id);
    await page.click('#tapBtn');
    const st = await tapState(page);
    assert.deepStrictEqual([st.on, st.idx], [true, 0]);
  } finally {
    await s.close();
  }
});
