#!/usr/bin/env node
// Times the song view with a song of 2,000 lines (the most a song may hold)
// in Chromium: showing the song (rows built, first frame painted), and the
// karaoke update `tick` when the line stays, when it changes, and over a few
// seconds of real playback. Reports; asserts nothing.
//   (cd tests/e2e && npm ci)   once
//   bench/song_view.js         takes the port lock itself, uses build/lyrafon
'use strict';
const { execFileSync } = require('node:child_process');
const path = require('node:path');

if (!process.env.LYRAFON_PORT_LOCKED) {
  execFileSync('flock', ['/tmp/lyrafon-port.lock', process.execPath, __filename],
    { stdio: 'inherit', env: { ...process.env, LYRAFON_PORT_LOCKED: '1' } });
  process.exit(0);
}

const e2e = path.join(__dirname, '../tests/e2e/lib');
const { openApp } = require(path.join(e2e, 'app'));
const { tone, addSong } = require(path.join(e2e, 'songs'));

const LINES = 2000;

function stats(ms) {
  const s = [...ms].sort((a, b) => a - b);
  const at = q => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5).toFixed(3)} ms, p95 ${at(0.95).toFixed(3)} ms, max ${s[s.length - 1].toFixed(3)} ms (n=${s.length})`;
}

async function main() {
  const audio = tone(620);
  const s = await openApp();
  try {
    await s.app.api('/api/accept');
    const lines = Array.from({ length: LINES }, (_, i) => ({
      start: Math.round(i * 3) / 10, end: Math.round(i * 3 + 2.5) / 10,
      text: `שורה מספר ${i + 1} של השיר הארוך`, trans: `line number ${i + 1} of the long song`,
    }));
    const p = await addSong(s.app, { bytes: audio, lines });
    await s.page.reload();
    await s.page.waitForFunction(() => S.songs.length === 1);

    // Showing: the open from the list (request included), then showSong alone.
    const open = await s.page.evaluate(async id => {
      const t0 = performance.now();
      await openSong(id);
      const shown = performance.now();
      await new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
      return [shown - t0, performance.now() - t0];
    }, p.id);
    console.log(`open from the list: ${open[0].toFixed(1)} ms to showSong's end, ${open[1].toFixed(1)} ms to the first frame`);
    const show = await s.page.evaluate(async () => {
      const sync = [], frame = [];
      for (let k = 0; k < 7; k++) {
        const t0 = performance.now();
        showSong(S.cur);
        sync.push(performance.now() - t0);
        await new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)));
        frame.push(performance.now() - t0);
      }
      return { sync, frame };
    });
    console.log(`showSong, ${LINES} lines: ${stats(show.sync)}`);
    console.log(`showSong to the first frame: ${stats(show.frame)}`);

    await s.page.waitForFunction(() => document.querySelector('#sMediaWrap audio').readyState >= 1);
    // performance.now is coarse in the page (0.1 ms), so short calls are timed in batches.
    const batch = await s.page.evaluate(() => {
      const m = document.querySelector('#sMediaWrap audio');
      const per = (n, f) => { const t0 = performance.now(); for (let k = 0; k < n; k++) f(k); return (performance.now() - t0) / n; };
      const out = {};
      m.currentTime = 300;
      out.same = per(20000, () => tick());
      // The current line forced to change each call: panel texts, lit mark and row mark rewritten.
      out.change = per(2000, () => { S.curIdx = -3; song.shown = {}; tick(); });
      out.find = per(200000, k => currentLine((k % 6000) / 10));
      return out;
    });
    console.log(`tick, same line: ${(batch.same * 1000).toFixed(2)} µs a call`);
    console.log(`tick, line changed (panel and row marks rewritten): ${(batch.change * 1000).toFixed(2)} µs a call`);
    console.log(`finding the current line among ${LINES}: ${(batch.find * 1000).toFixed(3)} µs a call`);

    const playing = await s.page.evaluate(async () => {
      const m = document.querySelector('#sMediaWrap audio');
      const ms = [];
      const frames = [];
      const plain = tick;
      window.tick = () => { const t0 = performance.now(); plain(); ms.push(performance.now() - t0); };
      m.currentTime = 100;
      await m.play();
      let last = performance.now();
      const end = last + 4000;
      await new Promise(r => {
        const f = now => { frames.push(now - last); last = now; if (now < end) requestAnimationFrame(f); else r(); };
        requestAnimationFrame(f);
      });
      m.pause();
      window.tick = plain;
      return { ms, frames: frames.slice(1), lines: S.curIdx };
    });
    console.log(`tick while playing 4 s: ${stats(playing.ms)}`);
    console.log(`frame interval while playing: ${stats(playing.frames)}`);
  } finally {
    await s.close();
  }
}

main().catch(e => { console.error(e); process.exit(1); });
