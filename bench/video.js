// The karaoke video (the export panel's "🎬 סרטון קריוקי") made in headless
// Chromium with the real program:
// - seconds of video made per second at 720p and at 1080p (16:9, the page's
//   dark background, a one-minute song of Hebrew lines with word times), from
//   the click on "יצירה" to the message that it is saved, beside ffmpeg
//   burning the song's own ASS export (from "/api/export") onto the same
//   background with libx264 (-preset veryfast) and AAC at the same size and
//   rate; run it under `taskset -c 0,1` for the two-core figures (the program,
//   Chromium and ffmpeg all inherit the cores);
// - the page's peak memory (Chromium's renderer processes, proportional and resident, sampled
//   every 100 ms) while it makes the 720p video of a ten-minute song, beside
//   the same page idle.
//
//   scripts/own-network node bench/video.js [LABEL [FIGURES]]
//   LABEL names the run in the figures (e.g. "2 cores"); FIGURES: some of
//   speed,memory,memory30 (default speed,memory; memory30 is the same
//   memory figure for a thirty-minute song)
'use strict';
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launch, waitToast } = require('../tests/e2e/lib/ui');
const { addSong, openSongView } = require('../tests/e2e/lib/songs');

const LABEL = process.argv[2] || os.availableParallelism() + ' cores';
const FIGURES = (process.argv[3] || 'speed,memory').split(',');

function result(figure, ours, ref, refName) {
  process.stdout.write(`result\t${figure}\t${ours}\t${ref}\t${refName}\n`);
}

// A song of `seconds`: 44.1 kHz stereo pink noise under a tone, as an MP3;
// a Hebrew line every 3 s with a word time for each of its four words.
function makeSong(dir, seconds) {
  const file = path.join(dir, `song${seconds}.mp3`);
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `anoisesrc=c=pink:r=44100:a=0.1:d=${seconds}`,
    '-f', 'lavfi', '-i', `sine=f=440:r=44100:d=${seconds}`, '-filter_complex', '[0][1]amix=inputs=2,aformat=channel_layouts=stereo',
    '-c:a', 'libmp3lame', '-b:a', '192k', file]);
  const lines = [];
  for (let t = 2, k = 0; t + 3 <= seconds; t += 3, k++) {
    lines.push({ start: t, end: t + 2.8, text: `שורה מספר ${k + 1} בשיר`, words: [t, t + 0.7, t + 1.4, t + 2.1],
      stanza: k > 0 && k % 8 === 0 });
  }
  return { file, lines, seconds };
}

// Makes the video through the dialog; yields the seconds it took.
async function makeVideo(page, height) {
  await page.click('#eVideo');
  await page.check(`#videoDlg input[name=vShape][value="16:9"]`);
  await page.check(`#videoDlg input[name=vHeight][value="${height}"]`);
  await page.check('#videoDlg input[name=vBg][value="page"]');
  await page.waitForFunction(() => !document.getElementById('vGo').disabled);
  await page.evaluate(() => hideToast());
  const began = Date.now();
  await page.click('#vGo');
  const bar = await waitToast(page, /^(נשמר: |הסרטון לא נוצר)/, 3600 * 1000);
  if (!bar.text.startsWith('נשמר')) throw new Error(bar.text);
  return (Date.now() - began) / 1000;
}

// The memory of the renderer processes under the process `root` (its
// pid), in MiB: the page and its worker, and no other browser's. `pss` is
// their proportional set size (what they share with the rest of Chromium
// counted in part, as the sound figure counts), `rss` their resident size.
function rendererMiB(root) {
  const parent = {};
  const renderers = [];
  for (const pid of fs.readdirSync('/proc').filter(d => /^\d+$/.test(d))) {
    try {
      const st = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      parent[pid] = (/PPid:\s+(\d+)/.exec(st) || [])[1];
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) {
        const pss = (/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')) || [0, 0])[1];
        renderers.push([pid, Number(pss), Number((/VmRSS:\s+(\d+)/.exec(st) || [0, 0])[1])]);
      }
    } catch { /* gone meanwhile */ }
  }
  const under = pid => {
    for (let p = pid; p && p !== '0' && p !== '1'; p = parent[p]) if (p === String(root)) return true;
    return false;
  };
  const mine = renderers.filter(([pid]) => under(pid));
  return { pss: mine.reduce((a, r) => a + r[1], 0) / 1024, rss: mine.reduce((a, r) => a + r[2], 0) / 1024 };
}

async function speed(s, dir, song) {
  const p = await addSong(s.app, { name: 'song.mp3', bytes: fs.readFileSync(song.file), title: 'bench', lines: song.lines });
  await openSongView(s.page, p.id);
  const ass = await s.app.api('/api/export', { id: p.id, kind: 'ass' });
  if (ass.status !== 200) throw new Error('ass: ' + ass.text);
  for (const [height, W] of [[720, 1280], [1080, 1920]]) {
    const ours = await makeVideo(s.page, String(height));
    // ffmpeg: the same song, its ASS burnt onto the page's dark colour.
    const out = path.join(dir, `ref${height}.mp4`);
    const began = Date.now();
    const r = spawnSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `color=c=0x071331:s=${W}x${height}:r=30`,
      '-i', song.file, '-vf', `ass=${ass.json.path}`, '-c:v', 'libx264', '-preset', 'veryfast', '-c:a', 'aac',
      '-t', String(song.seconds), out]);
    if (r.status !== 0) throw new Error('ffmpeg: ' + r.stderr);
    const ref = (Date.now() - began) / 1000;
    result(`karaoke video ${height}p, ${LABEL}: seconds of video per second`, (song.seconds / ours).toFixed(2),
      (song.seconds / ref).toFixed(2), 'ffmpeg burning our ASS export, libx264 veryfast + AAC');
    result(`karaoke video ${height}p, ${LABEL}: seconds to make 60 s`, ours.toFixed(1), ref.toFixed(1), 'the same ffmpeg run');
  }
}

// The JavaScript heaps' used sizes in MiB, the page's and the video
// worker's (the worker reached through the browser's DevTools protocol), so
// that a peak can be told apart from the encoders' and canvases' memory.
async function heapProbe(page) {
  const cdp = await page.context().browser().newBrowserCDPSession();
  const pageCdp = await page.context().newCDPSession(page);
  const waiting = new Map();
  let id = 0;
  let worker = null;
  cdp.on('Target.receivedMessageFromTarget', e => {
    const m = JSON.parse(e.message);
    if (waiting.has(m.id)) {
      waiting.get(m.id)(m.result);
      waiting.delete(m.id);
    }
  });
  const ask = (sessionId, method) => new Promise(resolve => {
    const mid = ++id;
    waiting.set(mid, resolve);
    cdp.send('Target.sendMessageToTarget', { sessionId, message: JSON.stringify({ id: mid, method }) }).catch(() => resolve(null));
  });
  return {
    async sample() {
      if (!worker) {
        const { targetInfos } = await cdp.send('Target.getTargets');
        const w = targetInfos.find(t => t.type === 'worker');
        if (w) worker = (await cdp.send('Target.attachToTarget', { targetId: w.targetId, flatten: false })).sessionId;
      }
      const main = await pageCdp.send('Runtime.getHeapUsage');
      const inWorker = worker ? await ask(worker, 'Runtime.getHeapUsage') : null;
      return { page: main.usedSize / 1048576, worker: inWorker ? inWorker.usedSize / 1048576 : 0 };
    },
  };
}

async function memory(s, song, minutes) {
  const p = await addSong(s.app, { name: 'song.mp3', bytes: fs.readFileSync(song.file), title: 'long', lines: song.lines });
  await openSongView(s.page, p.id);
  // Idle once the waveform strip has its peaks (it reads the song itself).
  await s.page.waitForFunction(() => !!wave.peaks, null, { timeout: 300000 });
  await new Promise(r => setTimeout(r, 3000));
  const root = process.pid;   // Playwright starts the browser as a child of this process
  const idle = rendererMiB(root);
  const peak = { ...idle };
  const heaps = await heapProbe(s.page);
  const heapIdle = await heaps.sample();
  const heapPeak = { ...heapIdle };
  let sampling = false;
  const timer = setInterval(() => {
    const now = rendererMiB(root);
    peak.pss = Math.max(peak.pss, now.pss);
    peak.rss = Math.max(peak.rss, now.rss);
    if (sampling) return;
    sampling = true;
    heaps.sample().then(h => {
      heapPeak.page = Math.max(heapPeak.page, h.page);
      heapPeak.worker = Math.max(heapPeak.worker, h.worker);
    }, () => {}).finally(() => { sampling = false; });
  }, 100);
  try {
    const took = await makeVideo(s.page, '720');
    result(`karaoke video of a ${minutes}-minute song, 720p, ${LABEL}: seconds to make`, took.toFixed(1), '', '');
  } finally {
    clearInterval(timer);
  }
  result(`karaoke video of a ${minutes}-minute song, ${LABEL}: page's peak MiB (proportional)`, peak.pss.toFixed(0),
    idle.pss.toFixed(0), 'the same page idle; goal under 400');
  result(`karaoke video of a ${minutes}-minute song, ${LABEL}: page's peak MiB (resident)`, peak.rss.toFixed(0),
    idle.rss.toFixed(0), 'the same page idle');
  result(`karaoke video of a ${minutes}-minute song, ${LABEL}: the page's JavaScript heap, peak MiB`,
    heapPeak.page.toFixed(0), heapIdle.page.toFixed(0), 'the same page idle');
  result(`karaoke video of a ${minutes}-minute song, ${LABEL}: the video worker's JavaScript heap, peak MiB`,
    heapPeak.worker.toFixed(0), '', '');
}

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lyrafon-video-bench-'));
  // The songs are made before the program starts: making one blocks this
  // process, and a connection to the program left idle meanwhile is closed
  // under the next request.
  const songs = {};
  if (FIGURES.includes('speed')) songs.speed = makeSong(dir, 60);
  if (FIGURES.includes('memory')) songs.memory = makeSong(dir, 600);
  if (FIGURES.includes('memory30')) songs.memory30 = makeSong(dir, 1800);
  const s = await launch();
  try {
    if (songs.speed) await speed(s, dir, songs.speed);
    if (songs.memory) await memory(s, songs.memory, 10);
    if (songs.memory30) await memory(s, songs.memory30, 30);
  } finally {
    await s.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch(e => {
  console.error(e);
  process.exit(1);
});
