// Songs with real media and lines for the song view's tests: a tone made by
// sox, a short WebM made by ffmpeg, stored through the real upload and save
// routes, and helpers that read the song view as a user sees it.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const { refuseToBlock, tempFolder } = require('./app');

const made = {};

// A mono WAV tone of `seconds`, made once per length. Media is made before
// the program starts (refuseToBlock): the maker blocks this process.
function tone(seconds = 30) {
  const key = 'wav' + seconds;
  if (!made[key]) {
    refuseToBlock(`tone(${seconds})`);
    const file = path.join(tempFolder('lyrafon-media-'), 'tone.wav');
    execFileSync('sox', ['-n', '-r', '8000', '-c', '1', '-b', '16', file, 'synth', String(seconds), 'sine', '440']);
    made[key] = fs.readFileSync(file);
  }
  return made[key];
}

// A mono WAV at 8 kHz made of tone (440 Hz at 0.8 of full scale) and
// silence: `parts` alternate silence and tone lengths in seconds, silence first.
function gappedTone(parts) {
  const key = 'gaps' + parts.join(',');
  if (!made[key]) {
    refuseToBlock(`gappedTone([${parts}])`);
    const dir = tempFolder('lyrafon-media-');
    const files = parts.map((seconds, k) => {
      const file = path.join(dir, `part${k}.wav`);
      const make = k % 2 ? ['synth', String(seconds), 'sine', '440', 'vol', '0.8'] : ['trim', '0', String(seconds)];
      execFileSync('sox', ['-n', '-r', '8000', '-c', '1', '-b', '16', file, ...make]);
      return file;
    });
    const out = path.join(dir, 'gaps.wav');
    execFileSync('sox', [...files, out]);
    made[key] = fs.readFileSync(out);
  }
  return made[key];
}

// A small WebM video (VP8 picture and Opus sound) of `seconds`.
function video(seconds = 12) {
  const key = 'webm' + seconds;
  if (!made[key]) {
    refuseToBlock(`video(${seconds})`);
    const file = path.join(tempFolder('lyrafon-media-'), 'clip.webm');
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', `color=c=navy:s=320x180:d=${seconds}:r=10`,
      '-f', 'lavfi', '-i', `sine=f=330:d=${seconds}`, '-c:v', 'libvpx', '-b:v', '60k', '-c:a', 'libopus',
      '-shortest', file]);
    made[key] = fs.readFileSync(file);
  }
  return made[key];
}

// The song addSong uploads when given none, made as this file loads.
const DEFAULT_TONE = tone(30);

// Uploads media as a new song and stores `lines` in it; yields the project.
async function addSong(app, { name = 'song.wav', bytes = DEFAULT_TONE, lines = [], title } = {}) {
  const up = await fetch(app.base + '/api/upload', {
    method: 'POST',
    headers: { 'X-Token': app.token, 'X-Name': encodeURIComponent(name) },
    body: bytes,
  });
  if (up.status !== 200) throw new Error('upload: ' + await up.text());
  const p = await up.json();
  const body = { id: p.id, lines };
  if (title) body.title = title;
  const r = await app.api('/api/project/save', body);
  if (r.status !== 200) throw new Error('save: ' + r.text);
  return (await app.api('/api/project', { id: p.id })).json;
}

// Opens a song from the list and waits until its player knows the length.
// Opening builds a new player, so waiting for one that was not there before
// the click also holds when the song was already open (its old player would
// pass the test at once, before the song opened again).
async function openSongView(page, id) {
  await page.evaluate(() => refreshSongs());
  await page.evaluate(() => { window.playerBeforeOpening = document.querySelector('#sMediaWrap > audio, #sMediaWrap > video'); });
  await page.click(`#songs .songRow:nth-child(${await rowNumber(page, id)})`);
  await page.waitForFunction(id => {
    const m = document.querySelector('#sMediaWrap > audio, #sMediaWrap > video');
    return S.view === 'song' && S.cur.id === id && m && m !== window.playerBeforeOpening && m.readyState >= 1;
  }, id);
}

async function rowNumber(page, id) {
  const n = await page.evaluate(id => S.songs.findIndex(s => s.id === id) + 1, id);
  if (!n) throw new Error('song not listed: ' + id);
  return n;
}

// Moves the player to t seconds and yields the karaoke panel once it followed.
async function seek(page, t) {
  await page.evaluate(t => new Promise(resolve => {
    const m = document.querySelector('#sMediaWrap > audio, #sMediaWrap > video');
    m.addEventListener('seeked', () => requestAnimationFrame(() => resolve()), { once: true });
    m.currentTime = t;
  }), t);
  return panel(page);
}

// Waits until the playing player has gone `seconds` further into the media
// than it is now. A tap after it lands at a later media time than one before,
// however slowly a loaded machine plays; a wall-clock sleep promises nothing.
async function playFor(page, seconds) {
  const player = '#sMediaWrap > audio, #sMediaWrap > video';
  const from = await page.$eval(player, m => m.currentTime);
  await page.waitForFunction(([sel, t]) => document.querySelector(sel).currentTime >= t, [player, from + seconds]);
}

// The karaoke panel (and the subtitle of a video) as shown.
function panel(page) {
  return page.evaluate(() => {
    const txt = id => document.getElementById(id).textContent;
    const sub = document.querySelector('#sMediaWrap .sub');
    const cur = document.querySelector('#rows .row.cur');
    return {
      prev: txt('kPrev'), cur: txt('kCur'), lit: document.getElementById('kCur').classList.contains('on'),
      tr: txt('kTr'), next: txt('kNext'),
      sub: sub ? (sub.hidden ? null : sub.textContent) : undefined,
      row: cur ? Number(cur.dataset.i) : -1,
    };
  });
}

// Waits until the page has saved its latest change and says so.
async function settled(page) {
  await page.waitForFunction(() => !S.dirty && document.getElementById('saved').textContent === 'נשמר ✓');
}

// The song's record as the program has it now.
async function storedSong(app, id) {
  return (await app.api('/api/project', { id })).json;
}

// The song's lines as the program has them now.
async function storedLines(app, id) {
  return (await storedSong(app, id)).lines;
}

// Records every save the page sends: {at, body}.
function watchSaves(page) {
  const saves = [];
  page.on('request', r => {
    if (r.url().endsWith('/api/project/save')) saves.push({ at: Date.now(), body: JSON.parse(r.postData()) });
  });
  return saves;
}

module.exports = {
  tone, gappedTone, video, addSong, openSongView, seek, playFor, panel, watchSaves, settled, storedSong, storedLines,
};
