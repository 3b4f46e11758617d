// The line editor with long songs: the rows are one Tab stop whose arrow keys
// move between rows and fields, skip links lead to the lines and to the
// export panel, and only the rows near the box's view (and those the view
// points at) are in the document, each in its place as the box scrolls.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { launch } = require('../lib/ui');
const { tone, addSong, openSongView, seek, settled } = require('../lib/songs');

const TONE = tone(30);

// `n` lines a tenth of a second apart (the tone is 30 s long), each with a
// translation, a stanza every eight lines.
function longSong(n) {
  return Array.from({ length: n }, (_, i) => ({
    start: i * 0.1, end: i * 0.1 + 0.1, text: 'שורה ' + (i + 1), trans: 'line ' + (i + 1), stanza: i % 8 === 0,
  }));
}

// Where the focus is: the row's index and the field or button, or the id.
function focusAt(page) {
  return page.evaluate(() => {
    const a = document.activeElement;
    const row = a.closest('#rows .row');
    return row ? [Number(row.dataset.i), a.dataset.f || a.dataset.a] : a.id || a.tagName;
  });
}

test('a 300-line song: the rows are one Tab stop between the title and the export panel, and the skip links lead there', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { bytes: TONE, lines: longSong(300) });
    await openSongView(page, p.id);

    // From the title, every Tab press on the way to the export panel.
    await page.focus('#sTitle');
    const path = [];
    for (let n = 0; n < 60; n++) {
      await page.keyboard.press('Tab');
      const at = await page.evaluate(() => {
        const a = document.activeElement;
        return { rows: !!a.closest('#rows'), exp: !!a.closest('#exp') };
      });
      path.push(at);
      if (at.exp) break;
    }
    assert.ok(path[path.length - 1].exp, 'the export panel is reached');
    assert.strictEqual(path.filter(a => a.rows).length, 1, 'the rows take one Tab press');
    // The header's choices (speed, lead-in) and the tool row's buttons are the rest.
    assert.ok(path.length <= 24, `${path.length} Tab presses from the title to the export panel`);

    // Back into the grid: the same place it was left.
    await page.keyboard.press('Shift+Tab');
    assert.deepStrictEqual(await focusAt(page), [0, 'text']);

    // The skip links are the page's first two Tab stops, before the header's
    // buttons, and show when reached.
    const visible = sel => page.evaluate(sel => {
      const r = document.querySelector(sel).getBoundingClientRect();
      return r.top >= 0 && r.bottom <= innerHeight;
    }, sel);
    for (const [link, place] of [['#skipRows', 'rows'], ['#skipExp', 'exp']]) {
      await page.focus('#keyBtn');
      await page.keyboard.press('Shift+Tab');
      if (link === '#skipRows') await page.keyboard.press('Shift+Tab');
      assert.strictEqual(await focusAt(page), link.slice(1));
      assert.strictEqual(await visible(link), true, link + ' shows when focused');
      await page.keyboard.press('Enter');
      assert.strictEqual(await page.evaluate(p => !!document.activeElement.closest('#' + p), place), true, link);
    }
    assert.strictEqual(await visible('#skipRows'), false, 'out of sight otherwise');
  } finally {
    await s.close();
  }
});

test('arrow keys move between rows and fields; far rows are drawn when reached and edited like any other', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { bytes: TONE, lines: longSong(300) });
    await openSongView(page, p.id);
    const inDocument = () => page.locator('#rows .row').count();
    assert.ok(await inDocument() < 60, `${await inDocument()} rows in the document`);

    // The editor holds the focus; the first arrow enters the grid.
    assert.strictEqual(await focusAt(page), 'rows');
    // A key that leaves a field does so once the field had the key (a task later).
    const keys = async (...names) => {
      for (const k of names) {
        await page.keyboard.press(k);
        await page.evaluate(() => new Promise(r => setTimeout(r, 0)));
      }
      return focusAt(page);
    };
    assert.deepStrictEqual(await keys('ArrowDown'), [0, 'text']);
    assert.deepStrictEqual(await keys('ArrowDown', 'ArrowDown'), [2, 'text']);
    assert.deepStrictEqual(await keys('ArrowUp'), [1, 'text']);

    // In a field ← and → move the caret, and leave it only when they cannot
    // move it any further: the end of a right-to-left text is its left edge.
    const caret = at => page.evaluate(at => document.activeElement.setSelectionRange(at, at), at);
    const moved = () => page.evaluate(() => document.activeElement.selectionStart);
    await caret(2);
    assert.deepStrictEqual(await keys('ArrowLeft'), [1, 'text'], 'the caret moves');
    assert.strictEqual(await moved(), 3);
    await caret(6);
    assert.deepStrictEqual(await keys('ArrowLeft'), [1, 'trans']);
    // The English translation runs left to right: → moves its caret on.
    await caret(3);
    assert.deepStrictEqual(await keys('ArrowRight'), [1, 'trans']);
    assert.strictEqual(await moved(), 4);
    await caret(6);
    assert.deepStrictEqual(await keys('ArrowRight'), [1, 'text']);
    await caret(0);
    assert.deepStrictEqual(await keys('ArrowRight'), [1, 'start']);
    // A field is entered at the edge the focus came in by: → walks its text.
    assert.strictEqual(await moved(), 0);
    await caret(6);
    // Buttons: ← and → step, Home and End go to the row's ends.
    assert.deepStrictEqual(await keys('ArrowRight'), [1, 'play']);
    assert.deepStrictEqual(await keys('End'), [1, 'del']);
    assert.deepStrictEqual(await keys('ArrowRight'), [1, 'add']);
    assert.deepStrictEqual(await keys('Home'), [1, 'play']);
    assert.deepStrictEqual(await keys('ArrowDown'), [2, 'play']);

    // Far rows: drawn when reached, in the box's view, the document still small.
    assert.deepStrictEqual(await keys('Control+End'), [299, 'play']);
    assert.deepStrictEqual(await keys('ArrowLeft'), [299, 'start']);
    assert.deepStrictEqual(await keys('Home', 'ArrowLeft'), [299, 'text'], 'Home in a field moves its caret');
    const shown = () => page.evaluate(() => {
      const box = document.getElementById('rows').getBoundingClientRect();
      const r = document.activeElement.getBoundingClientRect();
      return r.top >= box.top && r.bottom <= box.bottom;
    });
    assert.strictEqual(await shown(), true, 'the last row shows in the box');
    assert.ok(await inDocument() < 60, `${await inDocument()} rows in the document`);
    const page1 = await keys('PageUp');
    assert.ok(page1[0] < 295 && page1[0] > 280 && page1[1] === 'text', `Page Up reaches ${page1}`);
    assert.strictEqual(await shown(), true);
    assert.deepStrictEqual(await keys('Control+Home'), [0, 'text']);
    assert.deepStrictEqual(await keys('PageDown'), [299 - page1[0], 'text'], 'Page Down goes as far as Page Up');
    assert.deepStrictEqual(await keys('Control+End'), [299, 'text']);

    // Typing there edits that line and is saved; the row is not drawn again.
    await page.evaluate(() => { document.activeElement.closest('.row').probe = 1; });
    await page.keyboard.press('End');
    await page.keyboard.type(' סוף');
    assert.strictEqual(await page.evaluate(() => document.activeElement.closest('.row').probe), 1);
    await settled(page);
    assert.strictEqual((await s.app.api('/api/project', { id: p.id })).json.lines[299].text, 'שורה 300 סוף');

    // Deleting from the keyboard keeps the place: the same button of the row
    // now at that index.
    await page.keyboard.press('ArrowUp');
    assert.deepStrictEqual(await keys('End'), [298, 'text'], 'End in a field moves the caret');
    // The translation is entered at its right edge: ← walks through it, then on.
    assert.deepStrictEqual(await keys('ArrowLeft'), [298, 'trans']);
    assert.strictEqual(await page.evaluate(() => document.activeElement.selectionStart), 'line 299'.length);
    let at = [298, 'trans'];
    for (let k = 0; k < 20 && at[1] === 'trans'; k++) at = await keys('ArrowLeft');
    assert.deepStrictEqual(at, [298, 'now']);
    assert.deepStrictEqual(await keys('End'), [298, 'del']);
    await page.keyboard.press('Enter');
    assert.deepStrictEqual(await page.evaluate(() => [S.lines.length, S.lines[298].text]), [299, 'שורה 300 סוף']);
    assert.deepStrictEqual(await focusAt(page), [298, 'del']);
  } finally {
    await s.close();
  }
});

test('the window follows the box, the player and the marks, with every row in its slot', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const p = await addSong(s.app, { bytes: TONE, lines: longSong(280) });
    await openSongView(page, p.id);
    const drawn = () => page.evaluate(() => [...document.querySelectorAll('#rows .row')].map(r => Number(r.dataset.i)));

    // Rows in the box's view are there, one after another without overlap;
    // each stanza's first row stands apart from the row above it.
    const layout = () => page.evaluate(() => {
      const box = document.getElementById('rows');
      const view = box.getBoundingClientRect();
      const rows = [...box.querySelectorAll('.row')].map(r => [Number(r.dataset.i), r.getBoundingClientRect()]);
      const faults = [];
      for (let k = 1; k < rows.length; k++) {
        const [i, r] = rows[k];
        const [j, above] = rows[k - 1];
        if (i !== j + 1) continue;
        const gap = Math.round(r.top - above.bottom);
        const stanza = S.lines[i].stanza;
        if (gap < 0 || (stanza ? gap < 15 : gap > 8)) faults.push(`row ${i}: ${gap} px below row ${j}`);
      }
      const seen = rows.filter(([, r]) => r.bottom > view.top && r.top < view.bottom).map(([i]) => i);
      return { faults, seen };
    });
    for (const at of [0, 0.5, 1]) {
      await page.evaluate(at => {
        const box = document.getElementById('rows');
        box.scrollTop = at * (box.scrollHeight - box.clientHeight);
      }, at);
      await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
      const { faults, seen } = await layout();
      assert.deepStrictEqual(faults, [], `scrolled to ${at}`);
      assert.ok(seen.length >= 5, `scrolled to ${at}: rows ${seen} in view`);
      for (let k = 1; k < seen.length; k++) assert.strictEqual(seen[k], seen[k - 1] + 1, `no row missing at ${at}`);
      if (at === 1) assert.strictEqual(seen[seen.length - 1], 279);
    }
    const left = await drawn();
    assert.ok(left.length < 60 && !left.includes(5), `rows far above have left the document: ${left}`);

    // The current line's row is drawn and marked wherever the box stands;
    // a stanza set far down moves the rows below it, not the ones above.
    const panel = await seek(page, 10.03);
    assert.strictEqual(panel.cur, 'שורה 101');
    assert.strictEqual(panel.row, 100);
    assert.ok((await drawn()).includes(100));
    await page.evaluate(() => toggleStanza(270));
    const { faults } = await layout();
    assert.deepStrictEqual(faults, []);

    // Reopened, the first rows are back, and the current row stays in its slot.
    await openSongView(page, p.id);
    assert.deepStrictEqual((await drawn()).slice(0, 3), [0, 1, 2]);
  } finally {
    await s.close();
  }
});

test('← from the left end of the text enters the translation at its right edge, in either direction', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const lines = [
      { start: 1, end: 2, text: 'שלום עולם', trans: 'Hello, world!' },
      { start: 3, end: 4, text: 'שתיים', trans: 'שורה בעברית' },
    ];
    const p = await addSong(s.app, { bytes: TONE, lines });
    await openSongView(page, p.id);
    // [direction, caret]: the right edge is the end of a left-to-right text
    // and the start of a right-to-left one.
    for (const [i, want] of [[0, ['ltr', 13]], [1, ['rtl', 0]]]) {
      await page.focus(`#rows .row[data-i="${i}"] [data-f=text]`);
      await page.evaluate(() => { const f = document.activeElement; f.setSelectionRange(f.value.length, f.value.length); });
      await page.keyboard.press('ArrowLeft');
      await page.waitForFunction(() => document.activeElement.dataset.f === 'trans');
      assert.deepStrictEqual(await page.evaluate(() => {
        const f = document.activeElement;
        return [getComputedStyle(f).direction, f.selectionStart];
      }), want, lines[i].trans);
    }
    // An empty translation field still shows its Hebrew placeholder to the right.
    await page.fill('#rows .row[data-i="1"] [data-f=trans]', '');
    assert.strictEqual(await page.evaluate(() => getComputedStyle(document.querySelector('#rows .row[data-i="1"] [data-f=trans]')).direction), 'rtl');
  } finally {
    await s.close();
  }
});
