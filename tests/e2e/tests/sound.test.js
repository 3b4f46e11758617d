// The song's sound, made by the page after an upload: the form's line while
// it is made, what it stores (a 16 kHz mono WAV, the waveform's peaks), a
// start that waits for it, and what the progress view says is sent, with
// media made by ffmpeg and sox; a file the page cannot decode goes as it is.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { text, waitToast, launch } = require('../lib/ui');
const { waitUntil } = require('../lib/wait');
const { tempFolder } = require('../lib/app');

const KEY = 'AIzaTestKey';
const ANSWER = {
  status: 200,
  body: { candidates: [{ content: { parts: [{ text: JSON.stringify({ language: 'en', lines: [{ start: 0.5, end: 2, text: 'one' }] }) }] } }] },
};

const dir = tempFolder('lyrafon-sound-');
function made(name, tool, args) {
  const file = path.join(dir, name);
  execFileSync(tool, args.map(a => a === 'OUT' ? file : a), { stdio: 'ignore' });
  return fs.readFileSync(file);
}
const SECONDS = 3;
// A still picture with a tone: the shape of a song's video.
const VIDEO = made('clip.mp4', 'ffmpeg', ['-f', 'lavfi', '-i', 'color=c=navy:s=1280x720:r=25:d=' + SECONDS,
  '-f', 'lavfi', '-i', `sine=frequency=440:sample_rate=48000:duration=${SECONDS}`, '-ac', '2',
  '-c:v', 'libx264', '-tune', 'stillimage', '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-shortest', '-y', 'OUT']);
const FLAC = made('tone.flac', 'sox', ['-n', '-r', '44100', '-c', '2', '-b', '16', 'OUT', 'synth', String(SECONDS), 'sine', '330']);
// Neither Mediabunny nor the browser reads AIFF.
const AIFF = made('tone.aiff', 'sox', ['-n', '-r', '22050', '-c', '1', 'OUT', 'synth', String(SECONDS), 'sine', '220']);

// A long song's sound is made a stretch at a time, each by a Worker of its
// own; the stretches must join into the sound one Worker makes.
const KINDS = [
  ['tone.mp3', ['-c:a', 'libmp3lame']],
  ['tone.m4a', ['-c:a', 'aac']],
  ['tone.ogg', ['-c:a', 'libvorbis']],
].map(([name, codec]) => [name, made(name, 'ffmpeg', ['-f', 'lavfi', '-i',
  'aevalsrc=0.5*sin(2*PI*(200+60*t)*t)|0.3*sin(2*PI*523*t):s=44100:d=10', ...codec, '-y', 'OUT'])]);

async function pick(page, name, buffer) {
  const before = await page.evaluate(() => S.cur && S.cur.id);
  const chooser = page.waitForEvent('filechooser');
  await page.click('#drop');
  await (await chooser).setFiles({ name, mimeType: 'application/octet-stream', buffer });
  await page.waitForFunction(old => S.view === 'new' && S.cur && S.cur.id !== old, before);
  return page.evaluate(() => S.cur.id);
}

// Every text the form's sound line shows, from now on.
function watchSoundLine(page) {
  return page.evaluate(() => {
    window.soundSeen = [];
    const line = document.getElementById('nSound');
    new MutationObserver(() => { if (!line.hidden) window.soundSeen.push(line.textContent); })
      .observe(line, { childList: true, characterData: true, subtree: true, attributes: true });
  });
}

// Starts the transcription with Gemini held (answering the question of a
// song that has lines); gives the progress view's line of what is sent and
// what Gemini received, once the job is done.
async function transcribe(s, id) {
  const { page } = s;
  let release;
  s.gemini.gate = new Promise(r => { release = r; });
  s.gemini.generate = ANSWER;
  await page.evaluate(() => hideToast());
  await page.click('#nGo');
  if (await page.evaluate(() => S.dlg.ask)) await page.click('#askYes');
  await page.waitForFunction(song => S.view === 'work' && S.job && S.job.id === song &&
    S.job.stage === 'transcribing' && !document.getElementById('wSent').hidden, id);
  const line = await text(s.page, '#wSent');
  release();
  await waitToast(page, /^התמלול מוכן/);
  s.gemini.gate = null;
  const gen = s.gemini.requests.filter(r => r.path.endsWith(':generateContent'));
  return { line, media: gen.at(-1).media };
}

test('a video sends its sound, made in the page, unless the original is chosen', async () => {
  const s = await launch({ key: KEY });
  const { page } = s;
  try {
    await watchSoundLine(page);
    const id = await pick(page, 'clip.mp4', VIDEO);
    assert.strictEqual(await page.locator('#originalWrap').isVisible(), true);
    assert.strictEqual(await page.isChecked('#nOriginal'), false);
    await page.waitForFunction(() => sound.state === 'done');
    assert.strictEqual(await page.locator('#nSound').isVisible(), false);
    const seen = await page.evaluate(() => window.soundSeen);
    assert.ok(seen.length > 0 && seen.every(t => /^מכינים את הקול לשליחה… \d{1,2}%$/.test(t)), seen.join(' | '));

    // 16 kHz, mono, 16 bits, as long as the sound track (AAC's frames round it up a little).
    const p = (await s.app.api('/api/project', { id })).json;
    const wantBytes = 44 + 2 * 16000 * SECONDS;
    assert.ok(Math.abs(p.sound - wantBytes) <= 2 * 16000 * 0.05, `${p.sound} vs ${wantBytes}`);
    const peaks = await page.evaluate(async song => {
      const r = await fetch('/api/peaks?id=' + song, { headers: { 'X-Token': TOKEN } });
      return r.ok ? decodePeaks(await r.arrayBuffer()) : null;
    }, id);
    assert.ok(peaks, 'the peaks are stored');
    assert.strictEqual(peaks.bucket, 0.01);
    assert.ok(Math.abs(peaks.peaks.length / 2 - SECONDS * 100) <= 5, String(peaks.peaks.length));
    // ffmpeg's sine is at an eighth of full scale, each stereo channel 3 dB
    // below it: its peaks stand near 127 / 8 / 1.41 = 11.
    const top = Math.max(...peaks.peaks.slice(20, -20));
    assert.ok(top >= 9 && top <= 14, String(top));

    const size = await page.evaluate(n => window.size(n), VIDEO.length);
    const soundSize = await page.evaluate(n => window.size(n), p.sound);
    let sent = await transcribe(s, id);
    // A still picture compresses so well that this video is smaller than its
    // sound: the sound goes all the same, and the line claims no saving.
    assert.ok(VIDEO.length < p.sound, `${VIDEO.length} vs ${p.sound}`);
    assert.strictEqual(sent.line, `נשלח: הקול בלבד, בלי התמונה, ${soundSize}`);
    assert.deepStrictEqual(sent.media, { mime: 'audio/wav', bytes: p.sound });

    // The original, chosen in the form, is remembered.
    await page.evaluate(song => openSong(song), id);
    await page.waitForFunction(() => S.view === 'song');
    await page.click('#sAgain');
    await page.waitForFunction(() => S.view === 'new');
    await page.check('#nOriginal');
    await waitUntil(page, async () => (await call('/api/state')).options.original === true);
    sent = await transcribe(s, id);
    assert.strictEqual(sent.line, `נשלח: הקובץ המקורי, ${size}`);
    assert.deepStrictEqual(sent.media, { mime: 'video/mp4', bytes: VIDEO.length });
  } finally {
    await s.close();
  }
});

test('an audio file keeps its sound; a file the page cannot decode is sent as it is', async () => {
  const s = await launch({ key: KEY });
  const { page } = s;
  try {
    const flac = await pick(page, 'tone.flac', FLAC);
    assert.strictEqual(await page.locator('#originalWrap').isVisible(), false);
    await page.waitForFunction(() => sound.state === 'done');
    const p = (await s.app.api('/api/project', { id: flac })).json;
    assert.strictEqual(p.sound, 44 + 2 * 16000 * SECONDS);
    const sent = await transcribe(s, flac);
    const smaller = p.sound < FLAC.length;
    assert.deepStrictEqual(sent.media, smaller ? { mime: 'audio/wav', bytes: p.sound } : { mime: 'audio/flac', bytes: FLAC.length });

    // The browser's own decoder, where Mediabunny cannot read a file, makes the same sound.
    await page.evaluate(async song => {
      const p = await call('/api/project', { id: song });
      delete p.sound;
      stopSound();
      Object.assign(sound, { id: song, state: 'working' });
      await soundFallback(p);
    }, flac);
    assert.strictEqual(await page.evaluate(() => sound.state), 'done');
    assert.strictEqual((await s.app.api('/api/project', { id: flac })).json.sound, p.sound);

    await page.click('#newBtn');
    const aiff = await pick(page, 'tone.aiff', AIFF);
    await page.waitForFunction(() => sound.state === 'none');
    assert.strictEqual(await page.locator('#nSound').isVisible(), false);
    assert.strictEqual((await s.app.api('/api/project', { id: aiff })).json.sound, undefined);
    const size = await page.evaluate(n => window.size(n), AIFF.length);
    const plain = await transcribe(s, aiff);
    assert.strictEqual(plain.line, `נשלח: הקובץ המקורי, ${size}`);
    assert.deepStrictEqual(plain.media, { mime: 'audio/aiff', bytes: AIFF.length });
  } finally {
    await s.close();
  }
});

test('a sound made in stretches joins into the sound made at once', async () => {
  const s = await launch({ key: KEY });
  const { page } = s;
  try {
    for (const [name, bytes] of KINDS) {
      const id = await pick(page, name, bytes);
      await page.waitForFunction(() => sound.state === 'done' || sound.state === 'none');
      // From "/media" by ranges, once at once and once in stretches of 3 s.
      const [whole, parts] = await page.evaluate(async song => {
        const made = [];
        onSoundSamples((x, at) => { if (sound.id === song) made.at(-1).push([at, Float32Array.from(x)]); });
        for (const stretch of [1e9, 3]) {
          const p = await call('/api/project', { id: song });
          delete p.sound;
          stopSound();
          sound.stretch = stretch;
          made.push([]);
          prepareSound(p);
          await soundReady(song);
          if (sound.state !== 'done' || sound.via !== 'stream') throw new Error(sound.state + ' ' + sound.via);
        }
        sound.stretch = SOUND_STRETCH;
        return made.map(chunks => {
          const all = new Float32Array(chunks.reduce((n, [, x]) => n + x.length, 0));
          let at = 0;
          for (const [t, x] of chunks) {
            if (Math.abs(t * 16000 - at) > 0.5) throw new Error('a chunk at ' + t + ' s after ' + at + ' samples');
            all.set(x, at);
            at += x.length;
          }
          return Array.from(all);
        });
      }, id);
      assert.ok(whole.length > 16000 * 9.9, `${name}: ${whole.length} samples`);
      assert.strictEqual(parts.length, whole.length, name);
      let worst = 0, where = 0;
      // Up to just before the end: the decoder gives the last packet a little
      // differently (under 0.003) after a seek than in one pass.
      for (let i = 0; i < 16000 * 9.9; i++) {
        const d = Math.abs(whole[i] - parts[i]);
        if (d > worst) [worst, where] = [d, i];
      }
      assert.ok(worst < 1e-3, `${name}: differs by ${worst} at ${where / 16000} s`);
      await page.click('#newBtn');
    }
  } finally {
    await s.close();
  }
});

test('a song opened without its sound gets its waveform from the same streamed pass, past 30 minutes', async () => {
  const long = made('long.mp3', 'ffmpeg', ['-f', 'lavfi', '-i', 'sine=frequency=300:sample_rate=16000:duration=1900',
    '-ac', '1', '-c:a', 'libmp3lame', '-b:a', '16k', '-y', 'OUT']);
  const s = await launch({ key: KEY });
  const { page } = s;
  try {
    // The upload's own pass is kept from storing anything, and stopped.
    await page.route('**/api/{sound,peaks}*', r => r.fulfill({ status: 500, body: 'no\n' }));
    const id = await pick(page, 'long.mp3', long);
    await page.evaluate(() => stopSound());
    await page.waitForFunction(() => sound.state !== 'working');
    await page.unroute('**/api/{sound,peaks}*');
    assert.strictEqual((await s.app.api('/api/project', { id })).json.sound, undefined);
    const lines = [{ start: 1, end: 2, text: 'one' }];
    assert.strictEqual((await s.app.api('/api/project/save', { id, lines })).status, 200);

    await page.evaluate(song => { stopSound(); openSong(song); }, id);
    await page.waitForFunction(() => S.view === 'song' && document.getElementById('wave').dataset.state !== 'loading',
      null, { timeout: 60000 });
    assert.strictEqual(await page.evaluate(() => document.getElementById('wave').dataset.state), 'ready');
    const { buckets, bucket } = await page.evaluate(() => ({ buckets: wave.peaks.length / 2, bucket: wave.bucket }));
    assert.ok(Math.abs(buckets * bucket - 1900) < 1, `${buckets} buckets of ${bucket} s`);
    // The sound, stored too (the MP3's last frame runs a few ms past the end).
    const made = (await s.app.api('/api/project', { id })).json.sound;
    assert.ok(Math.abs(made - (44 + 2 * 16000 * 1900)) < 2 * 1600, `${made} bytes`);
    // The singing detector heard the same pass.
    assert.strictEqual(await page.evaluate(() => singing.known), true);
  } finally {
    await s.close();
  }
});

test('starting before the sound is made waits for it in the progress view', async () => {
  const s = await launch({ key: KEY });
  const { page } = s;
  try {
    const id = await pick(page, 'clip.mp4', VIDEO);
    await page.waitForFunction(() => sound.state === 'done');
    // The work under way, as the page has it while the worker runs.
    await page.evaluate(() => { sound.state = 'working'; sound.share = 0.42; drawSound(); });
    assert.strictEqual(await text(page, '#nSound'), 'מכינים את הקול לשליחה… 42%');
    s.gemini.generate = ANSWER;
    await page.click('#nGo');
    await page.waitForFunction(() => S.view === 'work' && work.preparing);
    assert.strictEqual(await text(page, '#wTitle'), 'מכינים את הקול לשליחה… 42%');
    assert.strictEqual(await page.locator('#wSent').isVisible(), false);
    assert.strictEqual(s.gemini.requests.filter(r => r.path.endsWith(':generateContent')).length, 0);

    // Escape gives up the wait: back in the form, nothing sent.
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => S.view === 'new' && !work.preparing);
    assert.strictEqual((await s.state()).job, null);

    // Once the sound is ready, the job starts by itself.
    await page.click('#nGo');
    await page.waitForFunction(() => S.view === 'work' && work.preparing);
    await page.evaluate(() => finishSound('done'));
    await waitToast(page, /^התמלול מוכן/);
    const gen = s.gemini.requests.filter(r => r.path.endsWith(':generateContent'));
    assert.strictEqual(gen.length, 1);
    assert.strictEqual(gen[0].media.mime, 'audio/wav');
    assert.strictEqual((await s.state()).job.id, id);
  } finally {
    await s.close();
  }
});
