// The page in Chromium, with the songs of bench/song.js (400-letter lines
// with translations, in stanzas of eight):
// - opening a song of 2,000 lines (and of 500) from the library, to the frame
//   that shows its rows, beside opening one of 60 lines; and the part of it
//   that is the page's own (all but fetching and parsing the record), which
//   should not grow with the song; the 60-line figures themselves too, the
//   base of the scale;
// - one frame of playback on the 2,000 lines, beside the same on 60: the
//   page's main-thread CPU time per frame (Chromium's own trace), over a
//   stretch in which the current line changes and the rows follow it;
// - one karaoke update while playing, beside one walk over the same lines to
//   the current one, the least an update can do;
// - the karaoke update on 2,000 lines that all have word times, each of its
//   updates timed over seconds of playback in which words and lines change,
//   and a frame of that playback, beside the same song without word times;
// - the song list drawing 1,000 songs, to the frame that shows it, beside the
//   same list built as plain markup in one step;
// - one frame of the waveform strip on the 2,000 lines over a 30-minute song
//   (its stored peaks, the 20 s window around the playhead), against the
//   goal of 1 ms; and the whole song in view, for comparison.
//
//   flock /tmp/lyrafon-port-47826.lock node bench/page.js [RUNS [FIGURES]]
//   RUNS: default 5; FIGURES: some of open,frame,tick,words,list,strip (default all)
//
// Uses the browser tests' harness (tests/e2e, after `npm ci` there) and the
// program at LYRAFON_BIN. Prints result lines like the other scripts.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { openApp } = require('../tests/e2e/lib/app');
const { benchLines, TITLE } = require('./song');

const RUNS = Number(process.argv[2] || 5);
const UPDATES = 2000;
const LIBRARY = 1000;       // songs in the list figure
const FRAME_MS = 4000;      // playback traced for the frame figure (the song's lines are 3 s apart)
const STRIP_SECONDS = 1800; // the longest song the strip draws
const STRIP_FRAMES = 500;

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
async function loadSong(app, count, words) {
  const media = fs.readFileSync(makeMedia(app.home));
  const r = await fetch(app.base + '/api/upload', {
    method: 'POST', headers: { 'X-Token': app.token, 'X-Name': 'silence.wav' }, body: media,
  });
  if (!r.ok) throw new Error('upload failed: ' + (await r.text()));
  const project = await r.json();
  const file = path.join(app.home, '.local/share/Lyrafon/projects', project.id, 'project.json');
  const p = JSON.parse(fs.readFileSync(file, 'utf8'));
  const lines = benchLines(count);
  if (words) for (const l of lines) l.words = spreadWords(l);
  Object.assign(p, { title: TITLE, translate: true, lines });
  fs.writeFileSync(file, JSON.stringify(p, null, 2));
  return project.id;
}

// Word times for a bench line: its words evenly over the line, to the millisecond.
function spreadWords(line) {
  const n = line.text.split(' ').filter(w => w).length;
  return Array.from({ length: n }, (_, k) => (k ? Math.round((line.start + (line.end - line.start) * k / n) * 1000) / 1000 : line.start));
}

// The hooks the measures need: what the song view offers the rest of the page.
async function hooks(page) {
  return page.evaluate(() => ({
    view: typeof view === 'function',
    openSong: typeof openSong === 'function',
    tick: typeof tick === 'function',
    drawSongs: typeof drawSongs === 'function',
    drawWave: typeof drawWave === 'function',
    rows: !!document.getElementById('rows'),
  }));
}

// Runs `measure` (a function of the page, given `arg`) with Chromium's trace
// on. `measure` marks the stretch to count with performance.mark("bench-start")
// and "bench-end". Yields what `measure` yields, with `cpu`: the CPU time the
// page's main thread spent in that stretch (the thread time of its tasks,
// which other work on a busy machine does not inflate), in ms.
async function traced(browser, page, measure, arg) {
  await browser.startTracing(page, { categories: ['toplevel', 'devtools.timeline', 'blink.user_timing'] });
  let out;
  try {
    out = await page.evaluate(measure, arg);
  } finally {
    const trace = JSON.parse((await browser.stopTracing()).toString('utf8'));
    const events = trace.traceEvents || trace;
    const mark = name => (events.find(e => e.name === name) || {}).ts;
    const from = mark('bench-start');
    const to = mark('bench-end');
    if (from === undefined || to === undefined) throw new Error('the trace holds no marks');
    const main = new Set(events.filter(e => e.ph === 'M' && e.name === 'thread_name' && e.args.name === 'CrRendererMain')
      .map(e => e.pid + ':' + e.tid));
    let cpu = 0;
    for (const e of events) {
      if (e.ph !== 'X' || e.name !== 'ThreadControllerImpl::RunTask' || !main.has(e.pid + ':' + e.tid)) continue;
      // A task that the stretch begins or ends inside counts in part.
      const inside = Math.min(e.ts + e.dur, to) - Math.max(e.ts, from);
      if (inside > 0 && e.dur > 0) cpu += (e.tdur || 0) * inside / e.dur;
    }
    if (out) out.cpu = cpu / 1000;
  }
  return out;
}

// Opens the song as a click in the library does, to the frame that shows
// its rows. Yields the time, the part of it spent fetching the record from
// the program (the request, the transfer and JSON.parse), the main thread's
// CPU time, and the rows in the document.
function timeShow(browser, page, id) {
  return traced(browser, page, async (id) => {
    const nextFrame = () => new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
    view('home');
    await nextFrame();
    const realCall = window.call;
    let fetched = 0;
    window.call = async (...args) => {
      const t = performance.now();
      try {
        return await realCall(...args);
      } finally {
        fetched += performance.now() - t;
      }
    };
    performance.mark('bench-start');
    const t0 = performance.now();
    try {
      await openSong(id);
      await nextFrame();
    } finally {
      window.call = realCall;
    }
    const ms = performance.now() - t0;
    performance.mark('bench-end');
    const rows = document.querySelectorAll('#rows .row').length;
    if (!rows || S.view !== 'song') throw new Error('the song view shows no rows');
    return { ms, page: ms - fetched, rows };
  }, id);
}

// One frame while the song plays through its lines (a new current line, its
// row scrolled into the box, every 3 s): the main thread's CPU time over the
// frames drawn. The player's own controls count too.
async function timeFrames(browser, page) {
  await page.evaluate(async () => {
    const m = document.querySelector('#vSong audio, #vSong video');
    m.currentTime = 10;
    await new Promise(r => m.addEventListener('seeked', r, { once: true }));
  });
  const r = await traced(browser, page, async (ms) => {
    const m = document.querySelector('#vSong audio, #vSong video');
    await m.play();
    let frames = 0;
    performance.mark('bench-start');
    const t0 = performance.now();
    await new Promise(resolve => {
      const frame = () => {
        frames++;
        if (performance.now() - t0 < ms) requestAnimationFrame(frame);
        else resolve();
      };
      requestAnimationFrame(frame);
    });
    performance.mark('bench-end');
    m.pause();
    return { frames };
  }, FRAME_MS);
  return r.cpu / r.frames;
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

// Every karaoke update of `ms` of playback from `from` s, each timed on its
// own (the player's frame loop runs it; the count of updates and their mean
// and slowest, in ms).
async function timeTicksPlaying(page, from, ms) {
  await page.evaluate(async (from) => {
    const m = document.querySelector('#vSong audio, #vSong video');
    m.currentTime = from;
    await new Promise(r => m.addEventListener('seeked', r, { once: true }));
  }, from);
  return page.evaluate(async (ms) => {
    const m = document.querySelector('#vSong audio, #vSong video');
    const real = window.tick;
    const each = [];
    window.tick = () => {
      const t0 = performance.now();
      real();
      each.push(performance.now() - t0);
    };
    try {
      await m.play();
      await new Promise(r => setTimeout(r, ms));
      m.pause();
    } finally {
      window.tick = real;
    }
    each.sort((a, b) => a - b);
    return { n: each.length, mean: each.reduce((a, b) => a + b, 0) / each.length, max: each[each.length - 1] };
  }, ms);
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

// Thirty minutes of silence, small (Opus at 8 kbit/s): a player length for
// the strip figure, whose peaks are stored rather than worked out. Made
// before the program starts: making it takes a while, and a connection left
// idle that long is closed by the program.
let longMedia = '';
function makeLongMedia() {
  if (longMedia) return longMedia;
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'lyrafon-bench-')), 'long.opus');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i', 'anullsrc=r=8000:cl=mono',
    '-t', String(STRIP_SECONDS), '-c:a', 'libopus', '-b:a', '8k', file]);
  longMedia = file;
  return file;
}

// The 2,000 lines over the 30-minute media, with peaks of 10 ms buckets that
// swing at random (every column of the strip has something to draw).
async function loadStripSong(app) {
  const media = fs.readFileSync(makeLongMedia());
  const r = await fetch(app.base + '/api/upload', {
    method: 'POST', headers: { 'X-Token': app.token, 'X-Name': 'long.opus' }, body: media,
  });
  if (!r.ok) throw new Error('upload failed: ' + (await r.text()));
  const project = await r.json();
  const file = path.join(app.home, '.local/share/Lyrafon/projects', project.id, 'project.json');
  const p = JSON.parse(fs.readFileSync(file, 'utf8'));
  Object.assign(p, { title: TITLE, translate: true, lines: benchLines(2000) });
  fs.writeFileSync(file, JSON.stringify(p, null, 2));
  const count = STRIP_SECONDS * 100;
  const peaks = Buffer.alloc(12 + 2 * count);
  peaks.write('LYPK', 0, 'latin1');
  peaks.writeUInt16LE(1, 4);
  peaks.writeUInt16LE(10, 6);
  peaks.writeUInt32LE(count, 8);
  for (let k = 0; k < count; k++) {
    const a = Math.floor(Math.random() * 128);
    peaks.writeInt8(-a, 12 + 2 * k);
    peaks.writeInt8(Math.floor(Math.random() * (a + 1)), 13 + 2 * k);
  }
  const s = await fetch(`${app.base}/api/peaks?id=${project.id}`, {
    method: 'POST', headers: { 'X-Token': app.token }, body: peaks,
  });
  if (!s.ok) throw new Error('peaks refused: ' + (await s.text()));
  return project.id;
}

// One frame of the strip: the mean of many drawings at the playhead `at`,
// `span` seconds in view, each a whole frame's work (forced, as when the
// playhead has moved).
function timeStrip(page, id, at, span) {
  return page.evaluate(async ([id, at, span, n]) => {
    if (!S.cur || S.cur.id !== id) await openSong(id);
    await new Promise(resolve => {
      const ready = () => (document.getElementById('wave').dataset.state === 'ready' && song.media.readyState >= 1
        ? resolve() : setTimeout(ready, 20));
      ready();
    });
    song.media.currentTime = at;
    await new Promise(r => song.media.addEventListener('seeked', r, { once: true }));
    wave.want = span;
    wave.follow = true;
    drawWave(true);
    const t0 = performance.now();
    for (let i = 0; i < n; i++) drawWave(true);
    return (performance.now() - t0) / n;
  }, [id, at, span, STRIP_FRAMES]);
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
// to the frame that shows it (time and main-thread CPU); and to the frame
// after its last row is in the document (a long list is made in batches).
function timeList(browser, page, entries) {
  return traced(browser, page, async (entries) => {
    const nextFrame = () => new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
    const box = document.getElementById('songs');
    S.songs = [];
    drawSongs();
    await nextFrame();
    performance.mark('bench-start');
    const t0 = performance.now();
    S.songs = entries;
    drawSongs();
    await nextFrame();
    const shown = performance.now() - t0;
    performance.mark('bench-end');
    while (box.children.length < entries.length) await nextFrame();
    return { shown, whole: performance.now() - t0 };
  }, entries);
}

// The same list as plain markup (an icon, the title, the line count and the
// date per song) in one step, in the list's place.
function timeListRef(browser, page, entries) {
  return traced(browser, page, async (entries) => {
    const nextFrame = () => new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
    const esc = s => s.replace(/&/g, '&amp;').replace(/</g, '&lt;');
    const day = new Intl.DateTimeFormat('he-IL');
    const box = document.getElementById('songs');
    box.replaceChildren();
    await nextFrame();
    performance.mark('bench-start');
    const t0 = performance.now();
    box.innerHTML = entries.map(s => `<button class="songRow" type="button"><span class="ico">🎵</span>` +
      `<span class="sT" dir="auto">${esc(s.title)}</span><span class="sS">${s.count} שורות · ` +
      `${day.format(new Date(s.created * 1000))}</span></button>`).join('');
    await nextFrame();
    const shown = performance.now() - t0;
    performance.mark('bench-end');
    return { shown };
  }, entries);
}

// The figures, each run RUNS times; yields its result lines' values.
const FIGURES = {
  async open({ page, browser, songs }) {
    const sizes = [2000, 500, 60];
    const show = {}, drawing = {}, cpu = {}, drawn = {};
    for (const n of sizes) show[n] = [], drawing[n] = [], cpu[n] = [];
    for (let i = 0; i < RUNS; i++) {
      for (const n of sizes) {
        const r = await timeShow(browser, page, songs[n]);
        show[n].push(r.ms);
        drawing[n].push(r.page);
        cpu[n].push(r.cpu);
        drawn[n] = r.rows;
      }
    }
    const each = what => sizes.map(n => `${n} lines ${round(what[n])}`).join('; ');
    process.stderr.write(`page: open ${each(show)} ms; rows in the document ${JSON.stringify(drawn)}\n` +
      `page: of that, drawing ${each(drawing)} ms\npage: main-thread CPU ${each(cpu)} ms\n`);
    const fig = (what, figure, n, digits) => [figure, median(what[n]).toFixed(digits), median(what[60]).toFixed(digits),
      'the same for 60 lines'];
    return [
      fig(show, 'Page: open the 2,000-line song in the song view, ms', 2000, 0),
      fig(drawing, 'Page: of that, the song view drawn from the record in hand, ms', 2000, 1),
      fig(cpu, 'Page: opening the 2,000-line song, main-thread CPU, ms', 2000, 1),
      fig(show, 'Page: open a 500-line song in the song view, ms', 500, 0),
      // The base of the scale: its reference is what the others are measured against.
      ['Page: open a 60-line song in the song view, ms', median(show[60]).toFixed(0), '',
        'the base of the 500- and 2,000-line figures'],
      ['Page: of that, the 60-line song view drawn from the record in hand, ms', median(drawing[60]).toFixed(1), '',
        'the base of the 2,000-line figure'],
    ];
  },

  async frame({ page, browser, songs }) {
    const frames = { 2000: [], 60: [] };
    for (let i = 0; i < RUNS; i++) {
      for (const n of [2000, 60]) {
        await timeShow(browser, page, songs[n]);
        frames[n].push(await timeFrames(browser, page));
      }
    }
    process.stderr.write(`page: frame ${round(frames[2000])} ms, on 60 lines ${round(frames[60])}\n`);
    return [['Page: one frame of playback, 2,000 lines, main-thread CPU, ms', median(frames[2000]).toFixed(2),
      median(frames[60]).toFixed(2), 'the same on 60 lines']];
  },

  async tick({ page, browser, app, songs }) {
    const ticks = [], walks = [];
    await timeShow(browser, page, songs[2000]);
    for (let i = 0; i < RUNS; i++) {
      ticks.push(await timeTick(page));
      walks.push(await timeTickRef(page, songs[2000], app.token));
    }
    const us = xs => xs.map(x => (x * 1000).toFixed(2));
    process.stderr.write(`page: update ${us(ticks)} µs, walk ${us(walks)} µs\n`);
    return [['Page: one karaoke update while playing, µs', (median(ticks) * 1000).toFixed(2),
      (median(walks) * 1000).toFixed(2), 'one walk over the same lines']];
  },

  async words({ page, browser, songs }) {
    const mean = [], max = [], frames = [], plainFrames = [];
    let n = 0;
    for (let i = 0; i < RUNS; i++) {
      await timeShow(browser, page, songs.words);
      const lit = await page.evaluate(() => S.lines.every(l => l.words && l.words.length > 0));
      if (!lit) throw new Error('the song has lines without word times');
      const r = await timeTicksPlaying(page, 10, FRAME_MS);
      mean.push(r.mean);
      max.push(r.max);
      n = r.n;
      frames.push(await timeFrames(browser, page));
      await timeShow(browser, page, songs[2000]);
      plainFrames.push(await timeFrames(browser, page));
    }
    const us = xs => xs.map(x => (x * 1000).toFixed(1));
    process.stderr.write(`page: word-timed update mean ${us(mean)} µs, slowest ${us(max)} µs (${n} updates); ` +
      `frame ${round(frames)} ms, without word times ${round(plainFrames)} ms\n`);
    return [
      ['Page: one karaoke update, 2,000 lines with word times, µs', (median(mean) * 1000).toFixed(1),
        (median(max) * 1000).toFixed(1), 'the slowest update of the stretch'],
      ['Page: one frame of playback, 2,000 lines with word times, main-thread CPU, ms', median(frames).toFixed(2),
        median(plainFrames).toFixed(2), 'the same song without word times'],
    ];
  },

  async strip({ page, app }) {
    const id = await loadStripSong(app);
    const follow = [], whole = [];
    for (let i = 0; i < RUNS; i++) {
      follow.push(await timeStrip(page, id, STRIP_SECONDS / 2 + i, 20));
      whole.push(await timeStrip(page, id, STRIP_SECONDS / 2 + i, STRIP_SECONDS));
    }
    const us = xs => xs.map(x => (x * 1000).toFixed(0));
    process.stderr.write(`page: strip frame ${us(follow)} µs (20 s in view), ${us(whole)} µs (the whole song)\n`);
    return [
      ['Page: one frame of the waveform strip, 2,000 lines, 20 s in view, ms', median(follow).toFixed(3), '1.000',
        'the goal'],
      ['Page: one frame of the waveform strip, 2,000 lines, 30 minutes in view, ms', median(whole).toFixed(3),
        median(follow).toFixed(3), '20 s in view'],
    ];
  },

  async list({ page, browser }) {
    const entries = libraryEntries(LIBRARY);
    const list = [], whole = [], cpu = [], plain = [], plainCpu = [];
    await page.evaluate(() => view('home'));
    for (let i = 0; i < RUNS; i++) {
      const r = await timeList(browser, page, entries);
      list.push(r.shown);
      whole.push(r.whole);
      cpu.push(r.cpu);
      const ref = await timeListRef(browser, page, entries);
      plain.push(ref.shown);
      plainCpu.push(ref.cpu);
    }
    await page.evaluate(() => refreshSongs());
    process.stderr.write(`page: list ${round(list)} ms (every row in ${round(whole)} ms), main-thread CPU ` +
      `${round(cpu)} ms; plain ${round(plain)} ms, CPU ${round(plainCpu)} ms\n`);
    const songs = LIBRARY.toLocaleString('en');
    return [
      [`Page: draw the song list of ${songs} songs, ms`, median(list).toFixed(1), median(plain).toFixed(1),
        'the same list as plain markup'],
      [`Page: draw the song list of ${songs} songs, main-thread CPU, ms`, median(cpu).toFixed(1),
        median(plainCpu).toFixed(1), 'the same list as plain markup'],
    ];
  },
};

async function main() {
  const wanted = process.argv[3] ? process.argv[3].split(',') : Object.keys(FIGURES);
  if (wanted.includes('strip')) makeLongMedia();
  const session = await openApp();
  const { app, page, browser } = session;
  try {
    const songs = {};
    for (const n of [2000, 500, 60]) songs[n] = await loadSong(app, n);
    songs.words = await loadSong(app, 2000, true);
    await page.reload();
    await page.waitForLoadState('load');
    const have = await hooks(page);
    if (Object.values(have).includes(false)) {
      const missing = Object.entries(have).filter(([, v]) => !v).map(([k]) => k).join(', ');
      process.stderr.write(`page: the song view is not there yet (missing: ${missing})\n`);
      result('Page (song view and song list)', 'pending', 'pending', '');
      return;
    }
    // Each song's waveform is worked out and stored at its first opening:
    // done here, so that no figure counts it.
    for (const n of [2000, 500, 60]) {
      await page.evaluate(async id => {
        await openSong(id);
        while (document.getElementById('wave').dataset.state === 'loading') await new Promise(r => setTimeout(r, 50));
      }, songs[n]);
    }
    for (const name of wanted) {
      for (const r of await FIGURES[name]({ app, page, browser, songs })) result(...r);
    }
  } finally {
    await session.close();
    if (longMedia) fs.rmSync(path.dirname(longMedia), { recursive: true, force: true });
  }
}

main().catch((e) => {
  process.stderr.write(`page: ${e.stack || e}\n`);
  process.exit(1);
});
