// The waveform strip on the real program: peaks worked out from the media
// once, stored, drawn from the store on the next opening; malformed peaks
// refused; markers dragged to move a line's start; seeking, zoom and keys.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { launch } = require('../lib/ui');
const { sleep } = require('../lib/app');
const { gappedTone, addSong, openSongView } = require('../lib/songs');

// Silence 0-1 s, tone 1-3 s, silence 3-5 s, tone 5-7 s, silence 7-8 s.
const GAPS = gappedTone([1, 2, 2, 2, 1]);

function peaksFile(app, id) {
  return path.join(app.home, '.local/share/Lyrafon/projects', id, 'peaks.bin');
}

async function getPeaks(app, id) {
  const r = await fetch(`${app.base}/api/peaks?id=${id}`, { headers: { 'X-Token': app.token } });
  return { status: r.status, type: r.headers.get('Content-Type'), bytes: Buffer.from(await r.arrayBuffer()) };
}

// The stored form: "LYPK", version, bucket ms, count, then min/max pairs.
function readPeaks(b) {
  assert.strictEqual(b.toString('latin1', 0, 4), 'LYPK');
  assert.strictEqual(b.readUInt16LE(4), 1);
  const count = b.readUInt32LE(8);
  assert.strictEqual(b.length, 12 + 2 * count);
  return { bucketMs: b.readUInt16LE(6), count, min: k => b.readInt8(12 + 2 * k), max: k => b.readInt8(13 + 2 * k) };
}

// Counts the page's decodes and its own fetches of the media from now on.
function watchWork(page) {
  const fetches = [];
  page.on('request', r => {
    if (r.resourceType() === 'fetch' && new URL(r.url()).pathname === '/media') fetches.push(r.url());
  });
  return {
    fetches,
    install: () => page.evaluate(() => {
      window.decodes = 0;
      window.notes = [];
      const decode = BaseAudioContext.prototype.decodeAudioData;
      BaseAudioContext.prototype.decodeAudioData = function (...a) {
        window.decodes++;
        return decode.apply(this, a);
      };
      new MutationObserver(() => window.notes.push(document.getElementById('waveNote').textContent))
        .observe(document.getElementById('waveNote'), { childList: true, characterData: true, subtree: true });
    }),
  };
}

const waveState = page => page.evaluate(() => document.getElementById('wave').dataset.state);

// How many pixels of the canvas column at time t are drawn (not background).
function inkAt(page, t) {
  return page.evaluate(t => {
    const c = document.getElementById('waveCanvas');
    const x = Math.round((t - wave.from) / wave.span * c.width);
    const px = c.getContext('2d').getImageData(x, 0, 1, c.height).data;
    let n = 0;
    for (let k = 3; k < px.length; k += 4) if (px[k] > 0) n++;
    return n / c.height;
  }, t);
}

test('peaks are worked out once from the media, stored, and drawn from the store next time', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: GAPS, lines: [{ start: 1, end: 3, text: 'one' }, { start: 5, end: 7, text: 'two' }] });
    assert.strictEqual((await getPeaks(app, p.id)).status, 404);
    const work = watchWork(page);
    await work.install();
    await openSongView(page, p.id);
    await page.waitForFunction(() => document.getElementById('wave').dataset.state === 'ready');
    // From the sound's streamed pass, which stores the song's sound too; nothing decoded whole.
    assert.strictEqual(await page.evaluate(() => window.decodes), 0);
    assert.strictEqual(await page.evaluate(() => sound.via), 'stream');
    assert.ok((await app.api('/api/project', { id: p.id })).json.sound > 0);
    const fetched = work.fetches.length;
    assert.ok((await page.evaluate(() => window.notes)).some(n => n.startsWith('מפענחים')), 'progress shown in the strip');

    // Stored once the page has them: loud in the tone, near zero in the silences.
    // (A 404 has a body too: wait for the status.)
    let stored;
    for (let k = 0; k < 100 && (stored = await getPeaks(app, p.id)).status !== 200; k++) await sleep(100);
    assert.strictEqual(stored.status, 200);
    assert.strictEqual(stored.type, 'application/octet-stream');
    const pk = readPeaks(stored.bytes);
    assert.strictEqual(pk.bucketMs, 10);
    assert.ok(Math.abs(pk.count - 800) <= 1, `${pk.count} buckets for 8 s`);
    const at = sec => Math.round(sec * 100);
    for (const sec of [1.2, 2, 2.8, 5.2, 6, 6.8]) {
      assert.ok(pk.max(at(sec)) > 90 && pk.min(at(sec)) < -90, `tone at ${sec}: ${pk.min(at(sec))}..${pk.max(at(sec))}`);
    }
    for (const sec of [0.2, 0.8, 3.2, 4, 4.8, 7.2, 7.9]) {
      assert.ok(Math.abs(pk.max(at(sec))) <= 1 && Math.abs(pk.min(at(sec))) <= 1,
        `silence at ${sec}: ${pk.min(at(sec))}..${pk.max(at(sec))}`);
    }
    // And drawn so: the whole 8 s fit the window, tall in the tone, flat in the silence.
    assert.ok(await inkAt(page, 2.2) > 0.6);
    assert.ok(await inkAt(page, 4.2) < 0.1);

    // The next opening reads them back: no fetch of the media, no decode.
    await page.evaluate(() => view('home'));
    await openSongView(page, p.id);
    await page.waitForFunction(() => document.getElementById('wave').dataset.state === 'ready', null, { timeout: 2000 });
    assert.strictEqual(await page.evaluate(() => window.decodes), 0);
    assert.strictEqual(work.fetches.length, fetched);
    assert.ok(await inkAt(page, 6.2) > 0.6);
    assert.ok(fs.readFileSync(peaksFile(app, p.id)).equals(stored.bytes));
  } finally {
    await s.close();
  }
});

test('malformed peaks are refused with nothing written, and media that does not decode gets a note', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { name: 'broken.mp3', bytes: Buffer.from('not a song at all, just text '.repeat(40)),
      lines: [{ start: 0, end: 1, text: 'x' }] });
    await page.evaluate(id => openSong(id), p.id);   // the player never learns a length
    await page.waitForFunction(() => S.view === 'song');
    await page.waitForFunction(() => document.getElementById('wave').dataset.state === 'none');
    assert.strictEqual(await page.textContent('#waveNote'), 'אי אפשר להציג גל קול לקובץ הזה');
    assert.strictEqual((await getPeaks(app, p.id)).status, 404);

    // From the page's own origin, with its token: a count that promises more
    // pairs than the body holds is refused, and so is a body that is no peaks.
    const refused = await page.evaluate(async id => {
      const send = body => fetch('/api/peaks?id=' + id, { method: 'POST', headers: { 'X-Token': TOKEN }, body })
        .then(async r => [r.status, (await r.text()).trim()]);
      const short = new Uint8Array([76, 89, 80, 75, 1, 0, 10, 0, 3, 0, 0, 0, 0, 1, 0, 1]);
      return [await send(short), await send('{"peaks":[]}')];
    }, p.id);
    assert.deepStrictEqual(refused, [[400, 'נתוני גל הקול לא תקינים'], [400, 'נתוני גל הקול לא תקינים']]);
    assert.strictEqual(fs.existsSync(peaksFile(app, p.id)), false);
    assert.deepStrictEqual(fs.readdirSync(path.dirname(peaksFile(app, p.id))).sort(), ['project.json', 'song.mp3']);
  } finally {
    await s.close();
  }
});

// Where line i's marker is on screen, and the screen x of time t.
function stripPoint(page, t) {
  return page.evaluate(t => {
    const r = document.getElementById('waveCanvas').getBoundingClientRect();
    return { x: r.left + (t - wave.from) / wave.span * r.width, y: r.top + r.height / 2 };
  }, t);
}

test('dragging a marker moves its line start and saves, as one step of the history; a click seeks', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const lines = [
      { start: 1, end: 3, text: 'one' }, { start: 3.5, end: 5, text: 'two', check: true }, { start: 5, end: 7, text: 'three' },
    ];
    const p = await addSong(app, { bytes: GAPS, lines });
    await openSongView(page, p.id);
    await page.waitForFunction(() => document.getElementById('wave').dataset.state === 'ready');
    // The first opening's save of the peaks, over before the edits start.
    while ((await getPeaks(app, p.id)).status !== 200) await sleep(100);

    const from = await stripPoint(page, 3.5);
    const to = await stripPoint(page, 4.2);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move((from.x + to.x) / 2, from.y);
    await page.mouse.move(to.x, to.y);
    assert.strictEqual(await page.evaluate(() => S.lines[1].start), 3.5, 'the line waits for the drop');
    await page.mouse.up();
    assert.deepStrictEqual(await page.evaluate(() => [S.lines[1].start, S.lines[1].check]), [4.2, false]);
    assert.strictEqual(await page.inputValue('#rows .row[data-i="1"] [data-f=start]'), '0:04.2');
    await page.waitForFunction(() => document.getElementById('saved').textContent === 'נשמר ✓');
    const saved = (await app.api('/api/project', { id: p.id })).json.lines;
    assert.deepStrictEqual(saved.map(l => [l.start, l.text, !!l.check]), [[1, 'one', false], [4.2, 'two', false], [5, 'three', false]]);
    assert.strictEqual(await page.evaluate(() => document.querySelector('#sMediaWrap audio').currentTime), 0,
      'a drag does not seek');

    // One step of the history: undone and redone from the strip, each saved.
    const savedStart = async want => {
      await page.waitForFunction(() => !S.dirty && document.getElementById('saved').textContent === 'נשמר ✓');
      const got = (await app.api('/api/project', { id: p.id })).json.lines[1].start;
      assert.strictEqual(got, want);
    };
    await page.keyboard.press('Control+z');
    assert.strictEqual(await page.evaluate(() => S.lines[1].start), 3.5);
    await savedStart(3.5);
    await page.keyboard.press('Control+y');
    assert.strictEqual(await page.evaluate(() => S.lines[1].start), 4.2);
    await savedStart(4.2);

    // A click away from the markers moves the player there.
    const click = await stripPoint(page, 6.4);
    await page.mouse.click(click.x, click.y);
    const t = await page.evaluate(() => document.querySelector('#sMediaWrap audio').currentTime);
    assert.ok(Math.abs(t - 6.4) < 0.05, `player at ${t}`);
    assert.deepStrictEqual((await app.api('/api/project', { id: p.id })).json.lines.map(l => l.start), [1, 4.2, 5]);
  } finally {
    await s.close();
  }
});

test('the strip zooms with Ctrl+wheel, scrolls with the wheel, and answers its keys', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: GAPS, lines: [{ start: 1, end: 3, text: 'one' }] });
    await openSongView(page, p.id);
    await page.waitForFunction(() => document.getElementById('wave').dataset.state === 'ready');
    const view = () => page.evaluate(() => ({ from: wave.from, span: wave.span }));
    assert.deepStrictEqual(await view(), { from: 0, span: 8 }, 'a short song is shown whole');

    const mid = await stripPoint(page, 4);
    await page.mouse.move(mid.x, mid.y);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -400);
    await page.keyboard.up('Control');
    await page.waitForFunction(() => wave.span === 5);
    await page.mouse.wheel(0, 2000);
    await page.waitForFunction(() => wave.from === 3);   // as far as the song's end allows
    await page.mouse.wheel(0, -2000);
    await page.waitForFunction(() => wave.from === 0);

    await page.focus('#wave');
    const player = () => page.evaluate(() => document.querySelector('#sMediaWrap audio').currentTime);
    await page.keyboard.press('ArrowRight');
    assert.strictEqual(await player(), 1);
    await page.keyboard.press('Shift+ArrowRight');
    assert.strictEqual(await player(), 6);
    await page.keyboard.press('ArrowLeft');
    assert.strictEqual(await player(), 5);
    await page.keyboard.press('Shift+ArrowLeft');
    assert.strictEqual(await player(), 0);
    await page.keyboard.press('End');
    assert.strictEqual(await player(), 8);
    await page.keyboard.press('Home');
    assert.strictEqual(await player(), 0);
    await page.keyboard.press('-');
    assert.strictEqual((await view()).span, 7.5);
    await page.keyboard.press('+');
    assert.strictEqual((await view()).span, 5);

    // The keys panel lists them under the strip's own heading.
    await page.keyboard.press('?');
    const panel = await page.textContent('#keysList');
    assert.match(panel, /בגל הקול/);
    assert.match(panel, /שנייה אחורה או קדימה/);
  } finally {
    await s.close();
  }
});
