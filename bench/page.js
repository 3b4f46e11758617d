// The page in Chromium, with the songs of bench/song.js (400-letter lines
// with translations, in stanzas of eight):
// - opening a song of 2,000 lines (and of 500) from the library, to the frame
//   that shows its rows, beside opening one of 60 lines: the cost should not
//   grow with the song;
// - one frame of playback on the 2,000 lines, beside the same on 60: the
//   renderer's main-thread time per frame (Chromium's own trace), playing
//   fast so that the current line changes and the rows follow it;
// - one karaoke update while playing, beside one walk over the same lines to
//   the current one, the least an update can do;
// - the song list drawing 1,000 songs, to the frame that shows it, beside the
//   same list built as plain markup in one step.
//
//   flock /tmp/lyrafon-port-47826.lock node bench/page.js [RUNS]   (default 5)
//
// Uses the browser tests' harness (tests/e2e, after `npm ci` there) and the
// program at LYRAFON_BIN. Prints result lines like the other scripts.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { openApp } = require('../tests/e2e/lib/app');
const { benchLines, TITLE } = require('./song');

const RUNS = Number(process.argv[2] || 5);
const UPDATES = 2000;
const LIBRARY = 1000;       // songs in the list figure
const FRAME_MS = 3000;      // playback traced for the frame figure
const FRAME_RATE = 8;       // playback speed then: a new line every ~0.4 s

function result(figure, ours, ref, refName) {
  process.stdout.write(`result\t${figure}\t${ours}\t${ref}\t${refName}\n`);
}

function median(xs) {
  const v = [...xs].sort((a, b) => a - b);
  const m = v.length >> 1;
  return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

const round = xs => xs.map(x => (x < 10 ? x.toFixed(2) : Math.round(x)));

// Two minutes of silence, so that the player has something to play.
function makeMedia(dir) {
  const file = path.join(dir, 'silence.wav');
  if (!fs.existsSync(file)) {
    execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
      'anullsrc=r=8000:cl=mono', '-t', '120', file]);
  }
  return file;
}

// A song of `count` lines, written straight into its record: "/api/project/save"
// takes at most 2 MiB, less than the song of 2,000 lines.
async function loadSong(app, count) {
  const media = fs.readFileSync(makeMedia(app.home));
  const r = await fetch(app.base + '/api/upload', {
    method: 'POST', headers: { 'X-Token': app.token, 'X-Name': 'silence.wav' }, body: media,
  });
  if (!r.ok) throw new Error('upload failed: ' + (await r.text()));
  const project = await r.json();
  const file = path.join(app.home, '.local/share/Lyrafon/projects', project.id, 'project.json');
  const p = JSON.parse(fs.readFileSync(file, 'utf8'));
  Object.assign(p, { title: TITLE, translate: true, lines: benchLines(count) });
  fs.writeFileSync(file, JSON.stringify(p, null, 2));
  return project.id;
}

// The hooks the measures need: what the song view offers the rest of the page.
async function hooks(page) {
  return page.evaluate(() => ({
    view: typeof view === 'function',
    openSong: typeof openSong === 'function',
    tick: typeof tick === 'function',
    drawSongs: typeof drawSongs === 'function',
    rows: !!document.getElementById('rows'),
  }));
}

// Opens the song as a click in the library does; resolves after the frame
// that shows its rows. Yields the time and the rows in the document.
async function timeShow(page, id) {
  return page.evaluate(async (id) => {
    const nextFrame = () => new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
    view('home');
    await nextFrame();
    const t0 = performance.now();
    await openSong(id);
    await nextFrame();
    const ms = performance.now() - t0;
    const rows = document.querySelectorAll('#rows .row').length;
    if (!rows || S.view !== 'song') throw new Error('the song view shows no rows');
    return { ms, rows };
  }, id);
}

// The renderer's main-thread time per frame while the song plays fast
// through its lines, from Chromium's trace: every task of that thread in the
// traced stretch, over the frames drawn in it.
async function timeFrames(browser, page) {
  await page.evaluate(async () => {
    const m = document.querySelector('#vSong audio, #vSong video');
    m.currentTime = 10;
    await new Promise(r => m.addEventListener('seeked', r, { once: true }));
  });
  await browser.startTracing(page, { categories: ['toplevel', 'devtools.timeline'] });
  const frames = await page.evaluate(async ([ms, rate]) => {
    const m = document.querySelector('#vSong audio, #vSong video');
    m.playbackRate = rate;
    await m.play();
    let n = 0;
    const t0 = performance.now();
    await new Promise(resolve => {
      const frame = () => {
        n++;
        if (performance.now() - t0 < ms) requestAnimationFrame(frame);
        else resolve();
      };
      requestAnimationFrame(frame);
    });
    m.pause();
    m.playbackRate = 1;
    return n;
  }, [FRAME_MS, FRAME_RATE]);
  const trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
  const events = trace.traceEvents || trace;
  const main = new Set(events.filter(e => e.ph === 'M' && e.name === 'thread_name' && e.args.name === 'CrRendererMain')
    .map(e => e.pid + ':' + e.tid));
  // Top-level tasks only: nested ones are inside their parents' time.
  const tasks = events.filter(e => e.ph === 'X' && main.has(e.pid + ':' + e.tid) &&
    (e.name === 'ThreadControllerImpl::RunTask' || e.name === 'RunTask'))
    .sort((a, b) => a.ts - b.ts);
  let busy = 0;
  let end = -Infinity;
  for (const e of tasks) {
    if (e.ts >= end) {
      busy += e.dur;
      end = e.ts + e.dur;
    }
  }
  return busy / 1000 / frames;
}

// One karaoke update while playing: the mean of many, the player running.
async function timeTick(page) {
  return page.evaluate(async (n) => {
    const m = document.querySelector('#vSong audio, #vSong video');
    m.currentTime = 100;
    await m.play();
    const t0 = performance.now();
    for (let i = 0; i < n; i++) tick();
    const each = (performance.now() - t0) / n;
    m.pause();
    return each;
  }, UPDATES);
}

// The least an update can do: one walk over the same lines to the current.
async function timeTickRef(page, id, token) {
  return page.evaluate(async ([n, id, token]) => {
    const r = await fetch('/api/project', {
      method: 'POST', headers: { 'X-Token': token }, body: JSON.stringify({ id }),
    });
    const lines = (await r.json()).lines;
    let sink = 0;
    const t0 = performance.now();
    for (let i = 0; i < n; i++) {
      const t = 100 + i * 0.016;
      let cur = -1;
      for (let k = 0; k < lines.length; k++) {
        if (lines[k].start <= t + 0.05 && (k === 0 || lines[k].start >= lines[k - 1].start)) cur = k;
      }
      sink += cur;
    }
    window.benchSink = sink;
    return (performance.now() - t0) / n;
  }, [UPDATES, id, token]);
}

// Entries as "/api/projects" lists them, for a library of `n` songs.
function libraryEntries(n) {
  const now = Math.floor(Date.now() / 1000);
  return Array.from({ length: n }, (_, i) => ({
    id: 'bench' + String(i).padStart(6, '0'), title: (i % 3 ? 'Song number ' : 'שיר מספר ') + (i + 1),
    mime: i % 7 ? 'audio/mpeg' : 'video/mp4', count: 60, created: now - i * 3600,
  }));
}

// The song list drawn afresh with `entries` (as after a reload of the list),
// to the frame that shows it.
async function timeList(page, entries) {
  return page.evaluate(async (entries) => {
    const nextFrame = () => new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
    S.songs = [];
    drawSongs();
    await nextFrame();
    const t0 = performance.now();
    S.songs = entries;
    drawSongs();
    await nextFrame();
    return performance.now() - t0;
  }, entries);
}

// The same list as plain markup (an icon, the title, the line count and the
// date per song) in one step, in the list's place.
async function timeListRef(page, entries) {
  return page.evaluate(async (entries) => {
    const nextFrame = () => new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
    const esc = s => s.replace(/&/g, '&amp;').replace(/</g, '&lt;');
    const box = document.getElementById('songs');
    box.replaceChildren();
    await nextFrame();
    const t0 = performance.now();
    box.innerHTML = entries.map(s => `<button class="songRow" type="button"><span class="ico">🎵</span>` +
      `<span class="sT" dir="auto">${esc(s.title)}</span><span class="sS">${s.count} שורות · ` +
      `${new Date(s.created * 1000).toLocaleDateString('he-IL')}</span></button>`).join('');
    await nextFrame();
    return performance.now() - t0;
  }, entries);
}

async function main() {
  const session = await openApp();
  const { app, page, browser } = session;
  try {
    const big = await loadSong(app, 2000);
    const mid = await loadSong(app, 500);
    const small = await loadSong(app, 60);
    await page.reload();
    await page.waitForLoadState('load');
    const have = await hooks(page);
    const figs = {
      show: ['Page: open the 2,000-line song in the song view, ms', 'the same for 60 lines'],
      show500: ['Page: open a 500-line song in the song view, ms', 'the same for 60 lines'],
      frame: ['Page: one frame of playback, 2,000 lines, main-thread ms', 'the same on 60 lines'],
      tick: ['Page: one karaoke update while playing, µs', 'one walk over the same lines'],
      list: [`Page: draw the song list of ${LIBRARY.toLocaleString('en')} songs, ms`, 'the same list as plain markup'],
    };
    if (Object.values(have).includes(false)) {
      const missing = Object.entries(have).filter(([, v]) => !v).map(([k]) => k).join(', ');
      process.stderr.write(`page: the song view is not there yet (missing: ${missing})\n`);
      for (const [figure, ref] of Object.values(figs)) result(figure, 'pending', 'pending', ref);
      return;
    }

    const show = [], show500 = [], show60 = [];
    const drawn = {};
    for (let i = 0; i < RUNS; i++) {
      for (const [id, into, n] of [[big, show, 2000], [mid, show500, 500], [small, show60, 60]]) {
        const r = await timeShow(page, id);
        into.push(r.ms);
        drawn[n] = r.rows;
      }
    }

    const frames = [], frames60 = [];
    for (let i = 0; i < RUNS; i++) {
      await timeShow(page, big);
      frames.push(await timeFrames(browser, page));
      await timeShow(page, small);
      frames60.push(await timeFrames(browser, page));
    }

    const ticks = [], tickRefs = [];
    await timeShow(page, big);
    for (let i = 0; i < RUNS; i++) {
      ticks.push(await timeTick(page));
      tickRefs.push(await timeTickRef(page, big, app.token));
    }

    const entries = libraryEntries(LIBRARY);
    const list = [], listRef = [];
    await page.evaluate(() => view('home'));
    for (let i = 0; i < RUNS; i++) {
      list.push(await timeList(page, entries));
      listRef.push(await timeListRef(page, entries));
    }
    await page.evaluate(() => refreshSongs());

    process.stderr.write(`page: open 2,000 lines ${round(show)} ms, 500 ${round(show500)}, 60 ${round(show60)}; ` +
      `rows in the document ${JSON.stringify(drawn)}\n` +
      `page: frame ${round(frames)} ms, on 60 lines ${round(frames60)}\n` +
      `page: update ${ticks.map(x => (x * 1000).toFixed(2))} µs, walk ${tickRefs.map(x => (x * 1000).toFixed(2))} µs\n` +
      `page: list ${round(list)} ms, plain ${round(listRef)} ms\n`);
    result(figs.show[0], median(show).toFixed(0), median(show60).toFixed(0), figs.show[1]);
    result(figs.show500[0], median(show500).toFixed(0), median(show60).toFixed(0), figs.show500[1]);
    result(figs.frame[0], median(frames).toFixed(2), median(frames60).toFixed(2), figs.frame[1]);
    result(figs.tick[0], (median(ticks) * 1000).toFixed(2), (median(tickRefs) * 1000).toFixed(2), figs.tick[1]);
    result(figs.list[0], median(list).toFixed(1), median(listRef).toFixed(1), figs.list[1]);
  } finally {
    await session.close();
  }
}

main().catch((e) => {
  process.stderr.write(`page: ${e.stack || e}\n`);
  process.exit(1);
});
