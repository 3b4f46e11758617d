'use strict';
// A song uploaded through the API plays in the browser's audio element from
// "/media", and seeking lands where asked.
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { openApp } = require('../lib/app');

test('an uploaded WAV plays and seeks through /media', async () => {
  const s = await openApp();
  try {
    const wav = path.join(s.app.home, 'tone.wav');
    execFileSync('sox', ['-n', '-r', '22050', '-c', '1', '-b', '16', wav,
      'synth', '6', 'sine', '440:880']);
    const bytes = fs.readFileSync(wav);

    const up = await fetch(s.app.base + '/api/upload', {
      method: 'POST',
      headers: { 'X-Token': s.app.token, 'X-Name': encodeURIComponent('צליל tone.wav') },
      body: bytes,
    });
    assert.strictEqual(up.status, 200, await up.clone().text());
    const song = await up.json();
    assert.strictEqual(song.title, 'צליל tone');
    assert.strictEqual(song.mime, 'audio/wav');
    assert.strictEqual(song.size, bytes.length);

    const src = `/media?k=${s.app.token}&id=${song.id}`;
    const result = await s.page.evaluate(async (src) => {
      const until = (el, event, ms = 10000) => new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no ' + event)), ms);
        el.addEventListener(event, () => { clearTimeout(timer); resolve(); }, { once: true });
      });
      const audio = document.createElement('audio');
      audio.preload = 'auto';
      document.body.appendChild(audio);
      const loaded = until(audio, 'loadedmetadata');
      audio.src = src;
      await loaded;
      const duration = audio.duration;
      await audio.play();
      const start = performance.now();
      while (audio.currentTime < 0.3 && performance.now() - start < 10000) {
        await new Promise(r => setTimeout(r, 50));
      }
      const played = audio.currentTime;
      const seeked = until(audio, 'seeked');
      audio.currentTime = 4.5;
      await seeked;
      const afterSeek = audio.currentTime;
      const seekable = audio.seekable.length ? audio.seekable.end(0) : 0;
      // Still playing from the new place.
      const t0 = performance.now();
      while (audio.currentTime < afterSeek + 0.2 && performance.now() - t0 < 10000) {
        await new Promise(r => setTimeout(r, 50));
      }
      const range = await fetch(src, { headers: { Range: 'bytes=0-3' } });
      return {
        duration, played, afterSeek, seekable, later: audio.currentTime,
        readyState: audio.readyState, paused: audio.paused, error: audio.error && audio.error.code,
        rangeStatus: range.status, rangeBody: await range.text(),
      };
    }, src);

    assert.ok(Math.abs(result.duration - 6) < 0.05, `duration ${result.duration}`);
    assert.ok(result.played >= 0.3, `played to ${result.played}`);
    assert.ok(Math.abs(result.afterSeek - 4.5) < 0.05, `seeked to ${result.afterSeek}`);
    assert.ok(result.later > 4.6, `went on to ${result.later}`);
    assert.ok(Math.abs(result.seekable - 6) < 0.05, `seekable to ${result.seekable}`);
    assert.ok(result.readyState >= 2, `readyState ${result.readyState}`);
    assert.strictEqual(result.paused, false);
    assert.strictEqual(result.error, null);
    assert.strictEqual(result.rangeStatus, 206);
    assert.strictEqual(result.rangeBody, 'RIFF');
  } finally {
    await s.close();
  }
});
