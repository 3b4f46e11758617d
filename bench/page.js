// The page in Chromium with the 2,000-line song: the time from opening the
// song in the library to its song view drawn (every row there, after the
// next frame), and the cost of one karaoke update while the song plays.
// References, measured in the same page: the same rows built from the same
// lines as plain markup in one step; and one walk over the same lines that
// finds the current one, the least work an update can do.
//
//   flock /tmp/lyrafon-port-47826.lock node bench/page.js [RUNS]   (default 5)
//
// Uses the browser tests' harness (tests/e2e, after `npm ci` there) and the
// program at LYRAFON_BIN. Prints result lines like the other scripts; the
// figures read "pending" while the page has no song view to measure.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { openApp } = require('../tests/e2e/lib/app');
const { benchLines, TITLE } = require('./song');

const RUNS = Number(process.argv[2] || 5);
const UPDATES = 2000;

function result(figure, ours, ref, refName) {
  process.stdout.write(`result\t${figure}\t${ours}\t${ref}\t${refName}\n`);
}

function median(xs) {
  const v = [...xs].sort((a, b) => a - b);
  const m = v.length >> 1;
  return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Two minutes of silence, so that the player has something to play.
function makeMedia(dir) {
  const file = path.join(dir, 'silence.wav');
  execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
    'anullsrc=r=8000:cl=mono', '-t', '120', file]);
  return file;
}

async function loadSong(app) {
  const media = fs.readFileSync(makeMedia(app.home));
  const r = await fetch(app.base + '/api/upload', {
    method: 'POST', headers: { 'X-Token': app.token, 'X-Name': 'silence.wav' }, body: media,
  });
  if (!r.ok) throw new Error('upload failed: ' + (await r.text()));
  const project = await r.json();
  // Written straight into the record: "/api/project/save" takes at most
  // 2 MiB, less than this song.
  const file = path.join(app.home, '.local/share/Lyrafon/projects', project.id, 'project.json');
  const p = JSON.parse(fs.readFileSync(file, 'utf8'));
  Object.assign(p, { title: TITLE, translate: true, lines: benchLines() });
  fs.writeFileSync(file, JSON.stringify(p, null, 2));
  return project.id;
}

// The hooks the measures need: what the song view offers the rest of the page.
async function hooks(page) {
  return page.evaluate(() => ({
    view: typeof view === 'function',
    openSong: typeof openSong === 'function',
    tick: typeof tick === 'function',
    rows: !!document.getElementById('rows'),
  }));
}

// Opens the song as a click in the library does; resolves after the frame
// that shows all its rows.
async function timeShow(page, id) {
  return page.evaluate(async (id) => {
    const nextFrame = () => new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
    view('home');
    await nextFrame();
    const t0 = performance.now();
    await openSong(id);
    while (document.querySelectorAll('#rows .row').length < 2000) {
      if (performance.now() - t0 > 60000) throw new Error('the rows never came');
      await new Promise(r => setTimeout(r, 1));
    }
    await nextFrame();
    return performance.now() - t0;
  }, id);
}

// The same lines as rows of plain markup (a time, the text, the translation
// and three buttons each) in a box of their own, in one step.
async function timeShowRef(page) {
  return page.evaluate(async () => {
    const nextFrame = () => new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
    const esc = s => s.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
    const old = document.getElementById('benchRef');
    if (old) old.remove();
    await nextFrame();
    const t0 = performance.now();
    const r = await fetch('/api/project', {
      method: 'POST', headers: { 'X-Token': window.benchToken },
      body: JSON.stringify({ id: window.benchID }),
    });
    const p = await r.json();
    const box = document.createElement('div');
    box.id = 'benchRef';
    box.innerHTML = p.lines.map((l, i) => `<div class="benchRow"><button>▶</button>` +
      `<input value="${l.start.toFixed(1)}"><input dir="auto" value="${esc(l.text)}">` +
      `<input dir="rtl" value="${esc(l.trans || '')}"><button>⏱</button><button>＋</button>` +
      `<button>🗑</button></div>`).join('');
    document.body.append(box);
    await nextFrame();
    return performance.now() - t0;
  });
}

// One karaoke update while playing: the mean of many, the player running.
async function timeTick(page) {
  return page.evaluate(async (n) => {
    const m = document.querySelector('#vSong audio, #vSong video');
    m.currentTime = 1500;  // a stanza in the middle of the song
    await m.play();
    const t0 = performance.now();
    for (let i = 0; i < n; i++) tick();
    const each = (performance.now() - t0) / n;
    m.pause();
    return each;
  }, UPDATES);
}

// The least an update can do: one walk over the same lines to the current.
async function timeTickRef(page) {
  return page.evaluate(async (n) => {
    const r = await fetch('/api/project', {
      method: 'POST', headers: { 'X-Token': window.benchToken },
      body: JSON.stringify({ id: window.benchID }),
    });
    const lines = (await r.json()).lines;
    let sink = 0;
    const t0 = performance.now();
    for (let i = 0; i < n; i++) {
      const t = 1500 + i * 0.016;
      let cur = -1;
      for (let k = 0; k < lines.length; k++) {
        if (lines[k].start <= t + 0.05 && (k === 0 || lines[k].start >= lines[k - 1].start)) cur = k;
      }
      sink += cur;
    }
    window.benchSink = sink;
    return (performance.now() - t0) / n;
  }, UPDATES);
}

async function main() {
  const session = await openApp();
  const { app, page } = session;
  try {
    const id = await loadSong(app);
    await page.reload();
    await page.waitForLoadState('load');
    await page.evaluate(([id, token]) => { window.benchID = id; window.benchToken = token; }, [id, app.token]);
    const have = await hooks(page);
    const showFig = 'Page: open the 2,000-line song in the song view, ms';
    const tickFig = 'Page: one karaoke update while playing, µs';
    if (Object.values(have).includes(false)) {
      const missing = Object.entries(have).filter(([, v]) => !v).map(([k]) => k).join(', ');
      process.stderr.write(`page: the song view is not there yet (missing: ${missing})\n`);
      result(showFig, 'pending', 'pending', 'the same rows as plain markup');
      result(tickFig, 'pending', 'pending', 'one walk over the same lines');
      return;
    }
    const show = [], showRef = [];
    for (let i = 0; i < RUNS; i++) {
      show.push(await timeShow(page, id));
      showRef.push(await timeShowRef(page));
    }
    const ticks = [], tickRefs = [];
    await timeShow(page, id);
    for (let i = 0; i < RUNS; i++) {
      ticks.push(await timeTick(page));
      tickRefs.push(await timeTickRef(page));
    }
    process.stderr.write(`page: show ${show.map(Math.round)} ms, plain ${showRef.map(Math.round)} ms; ` +
      `update ${ticks.map(x => x.toFixed(3))} ms, walk ${tickRefs.map(x => x.toFixed(3))} ms\n`);
    result(showFig, median(show).toFixed(0), median(showRef).toFixed(0), 'the same rows as plain markup');
    result(tickFig, (median(ticks) * 1000).toFixed(2), (median(tickRefs) * 1000).toFixed(2), 'one walk over the same lines');
  } finally {
    await session.close();
  }
}

main().catch((e) => {
  process.stderr.write(`page: ${e.stack || e}\n`);
  process.exit(1);
});
