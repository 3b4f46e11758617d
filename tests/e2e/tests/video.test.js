// The karaoke video: made in the page from the export panel with the real
// program, read back with ffprobe and ffmpeg as a viewer would: its
// container and codecs, its size and rate, its sound following the song's
// silences, and frames at known times showing the title card, the line
// lighting at its start, the countdown before a line after a long gap, and
// the fill running from the right in Hebrew and from the left in Latin.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { launch, waitToast } = require('../lib/ui');
const { gappedTone, video, addSong, openSongView } = require('../lib/songs');
const { probe, frame, loudness, decodeErrors } = require('../lib/frames');
const { tempFolder } = require('../lib/app');

const FPS = 30;
// Silence 0-3, tone 3-9, silence 9-19 (the instrumental gap), tone 19-22, silence 22-24.
const SONG = gappedTone([3, 6, 10, 3, 2]);
const CLIP = video(6);
// A picture the user gives.
const PICTURE = path.join(tempFolder('lyrafon-pic-'), 'red.png');
execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'color=c=red:s=400x300', '-frames:v', '1', PICTURE]);
const LINES = [
  { start: 3, end: 6, text: 'שלום לכם חברים', trans: 'Hello my friends', words: [3, 4, 5] },
  { start: 6, end: 9, text: 'Sing along now', words: [6, 7, 8] },
  { start: 19, end: 22, text: 'שיר חדש', stanza: true },
];

// Makes the video through the dialog with the choices given; yields the
// toast and the file's path.
async function makeVideo(page, folder, { shape = '16:9', height = '720', bg = 'page', trans = true, picture } = {}) {
  await page.click('#eVideo');
  await page.waitForSelector('#videoDlg:not([hidden])');
  if (picture) await page.setInputFiles('#vPicFile', picture);
  await page.check(`#videoDlg input[name=vShape][value="${shape}"]`);
  await page.check(`#videoDlg input[name=vHeight][value="${height}"]`);
  await page.check(`#videoDlg input[name=vBg][value="${bg}"]`);
  if (await page.isVisible('#vTrans')) await page.setChecked('#vTrans', trans);
  await page.waitForFunction(() => !document.getElementById('vGo').disabled);
  const kind = await page.textContent('#vKind');
  await page.evaluate(() => hideToast());
  await page.click('#vGo');
  const bar = await waitToast(page, /^(נשמר: |הסרטון לא נוצר)/, 120000);
  const file = path.join(folder, bar.text.replace(/^נשמר: /, ''));
  // Whole: every byte where the muxer meant it, the head written over last.
  if (fs.existsSync(file)) assert.strictEqual(decodeErrors(file), '');
  // LYRAFON_KEEP_VIDEO names a folder to keep each video in, to look at.
  const keep = process.env.LYRAFON_KEEP_VIDEO;
  if (keep && fs.existsSync(file)) fs.copyFileSync(file, path.join(keep, shape.replace(':', 'x') + '-' + height + '-' + bg + path.extname(file)));
  return { bar, kind, file };
}

// Pixels by colour in a box of a frame: gold (the lit part), white (the
// rest), and where they lie across.
const isGold = ([r, g, b]) => r > 200 && g > 150 && g < 215 && b < 120;
const isWhite = ([r, g, b]) => r > 225 && g > 225 && b > 225;
function colours(f, box = { x0: 0, y0: 0, x1: f.W, y1: f.H }) {
  const out = { gold: 0, white: 0, goldX: [], whiteX: [] };
  for (let y = box.y0; y < box.y1; y += 2) {
    for (let x = box.x0; x < box.x1; x += 2) {
      const px = f.at(x, y);
      if (isGold(px)) { out.gold++; out.goldX.push(x); }
      else if (isWhite(px)) { out.white++; out.whiteX.push(x); }
    }
  }
  const mean = a => a.reduce((s, v) => s + v, 0) / (a.length || 1);
  out.goldMid = mean(out.goldX);
  out.whiteMid = mean(out.whiteX);
  return out;
}

test('a karaoke video of a sung song: its file, its sound and its frames', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const folder = (await s.state()).folder;
    const p = await addSong(app, { bytes: SONG, title: 'נרות', lines: LINES });
    await openSongView(page, p.id);
    const { bar, kind, file } = await makeVideo(page, folder);
    assert.match(bar.text, /^נשמר: נרות - קריוקי\.(mp4|webm)$/, bar.text);
    assert.deepStrictEqual(bar.buttons, ['פתיחה', 'פתיחת התיקייה']);
    const info = probe(file);
    const v = info.streams.find(x => x.codec_type === 'video');
    const a = info.streams.find(x => x.codec_type === 'audio');
    // The container the dialog named, with its codecs.
    if (file.endsWith('.mp4')) {
      assert.match(kind, /MP4/);
      assert.strictEqual(v.codec_name, 'h264');
      assert.strictEqual(v.profile, 'High');
      assert.strictEqual(a.codec_name, 'aac');
    } else {
      assert.match(kind, /WebM/);
      assert.match(info.format.format_name, /webm/);
      assert.strictEqual(v.codec_name, 'vp9');
      assert.strictEqual(a.codec_name, 'opus');
    }
    assert.deepStrictEqual([v.width, v.height, v.r_frame_rate], [1280, 720, '30/1']);
    assert.ok(Math.abs(Number(info.format.duration) - 24) <= 0.1, 'duration ' + info.format.duration);
    // The sound: the tone where the song has it, silence in its gaps.
    assert.ok(loudness(file, 4, 4) > -20, 'tone 3-9');
    assert.ok(loudness(file, 10, 8) < -60, 'silence 9-19');
    assert.ok(loudness(file, 19.5, 2) > -20, 'tone 19-22');
    assert.deepStrictEqual(fs.readdirSync(folder).filter(n => n.endsWith('.part')), []);

    const at = t => frame(file, Math.round(t * FPS), 1280, 720, FPS);
    const band = { x0: 0, y0: 0, x1: 1280, y1: 720 };
    // The title card: the title in gold, nothing white.
    const title = colours(at(1), band);
    assert.ok(title.gold > 200 && title.white === 0, JSON.stringify([title.gold, title.white]));
    // Half way through the Hebrew line: its first word lit on the right, the
    // last still white on the left.
    const he = colours(at(4.5), { x0: 0, y0: 200, x1: 1280, y1: 400 });
    assert.ok(he.gold > 100 && he.white > 100, JSON.stringify([he.gold, he.white]));
    assert.ok(he.goldMid > he.whiteMid, `gold at ${he.goldMid}, white at ${he.whiteMid}`);
    // And the reverse in the Latin one.
    const en = colours(at(7.5), { x0: 0, y0: 200, x1: 1280, y1: 400 });
    assert.ok(en.gold > 100 && en.white > 100, JSON.stringify([en.gold, en.white]));
    assert.ok(en.goldMid < en.whiteMid, `gold at ${en.goldMid}, white at ${en.whiteMid}`);
    // The instrumental gap: an empty screen; then the countdown's dots over
    // the line to come, three, then one; the line lights at its start (the
    // karaoke panel's LEAD early: within a frame).
    const gap = colours(at(12), band);
    assert.deepStrictEqual([gap.gold, gap.white], [0, 0]);
    const three = colours(at(16.5), band);
    const one = colours(at(18.5), band);
    assert.ok(three.gold > 0 && Math.abs(three.gold / one.gold - 3) < 0.5, JSON.stringify([three.gold, one.gold]));
    assert.strictEqual(three.white, one.white);
    const before = colours(at(19 - 2 / FPS), band);
    const after = colours(at(19), band);
    assert.ok(before.white > 200 && after.white === 0 && after.gold > before.gold + 200,
      JSON.stringify([before.white, before.gold, after.white, after.gold]));
  } finally {
    await s.close();
  }
});

test('the video shows lines as early as the lead-in asks, and the second voice lit in its own colour', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const folder = (await s.state()).folder;
    const lines = LINES.map((l, i) => (i === 2 ? { ...l, voice: 2 } : l));
    const p = await addSong(app, { bytes: SONG, title: 'נרות', lines });
    await openSongView(page, p.id);
    await page.evaluate(() => { S.opts.leadIn = 0.5; });
    const { file } = await makeVideo(page, folder);
    const at = t => colours(frame(file, Math.round(t * FPS), 1280, 720, FPS));
    const isSky = ([r, g, b]) => r < 170 && g > 170 && b > 220;
    const sky = t => {
      const f = frame(file, Math.round(t * FPS), 1280, 720, FPS);
      let n = 0;
      for (let y = 0; y < f.H; y += 2) for (let x = 0; x < f.W; x += 2) if (isSky(f.at(x, y))) n++;
      return n;
    };
    // The line sung from 19 s lights from 18.5 s on, in the second voice's
    // colour, not gold; before that it waits in white under its countdown.
    // (The countdown's dots take the line's colour too.)
    const waiting = at(18.3);
    const early = at(18.7);
    const figures = JSON.stringify({ waiting: [waiting.white, waiting.gold, sky(18.3)], early: [early.white, early.gold, sky(18.7)] });
    assert.ok(waiting.white > 200 && early.white === 0, figures);
    assert.ok(sky(18.7) > sky(18.3) + 200 && early.gold < 20, figures);
  } finally {
    await s.close();
  }
});

test('a video song keeps its pictures under the lines, the other shapes have their sizes, and a cancelled video leaves no file', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const folder = (await s.state()).folder;
    const p = await addSong(app, { name: 'clip.webm', bytes: CLIP, title: 'קליפ', lines: [
      { start: 0.5, end: 5, text: 'שורה אחת', words: [0.5, 2] },
    ] });
    await openSongView(page, p.id);
    // A video song is offered with its own pictures under the lines.
    await page.click('#eVideo');
    await page.waitForSelector('#videoDlg:not([hidden])');
    assert.strictEqual(await page.$eval('#videoDlg input[name=vBg]:checked', e => e.value), 'own');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#videoDlg', { state: 'hidden' });
    const tall = await makeVideo(page, folder, { shape: '9:16', bg: 'own' });
    assert.match(tall.bar.text, /^נשמר: קליפ - קריוקי\./, tall.bar.text);
    const v = probe(tall.file).streams.find(x => x.codec_type === 'video');
    assert.deepStrictEqual([v.width, v.height, v.r_frame_rate], [720, 1280, '30/1']);
    // The clip's navy under the veil, not the page's own dark blue.
    const [r, g, b] = frame(tall.file, 90, 720, 1280, FPS).at(20, 20);
    assert.ok(b > 70 && r < 30 && g < 30, JSON.stringify([r, g, b]));

    // A picture the user gives, under the lines of a square video.
    const square = await makeVideo(page, folder, { shape: '1:1', height: '1080', bg: 'picture', picture: PICTURE });
    assert.match(square.bar.text, /^נשמר: קליפ - קריוקי \(\d+\)\./, square.bar.text);
    const sq = probe(square.file).streams.find(x => x.codec_type === 'video');
    assert.deepStrictEqual([sq.width, sq.height], [1080, 1080]);
    const [pr, pg, pb] = frame(square.file, 90, 1080, 1080, FPS).at(20, 20);
    assert.ok(pr > 100 && pg < 40 && pb < 60, JSON.stringify([pr, pg, pb]));

    // From the keyboard: Escape closes the dialog, the focus goes back to its button.
    await page.focus('#eVideo');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#videoDlg:not([hidden])');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#videoDlg', { state: 'hidden' });
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'eVideo');

    // Cancelled as soon as it runs: the bar goes, no file and no part stay.
    const before = fs.readdirSync(folder).sort();
    await page.click('#eVideo');
    await page.check('#videoDlg input[name=vHeight][value="1080"]');
    await page.waitForFunction(() => !document.getElementById('vGo').disabled);
    await page.click('#vGo');
    await page.waitForSelector('#vProg:not([hidden])');
    await page.click('#vStop');
    await waitToast(page, 'הסרטון בוטל');
    assert.strictEqual(await page.isVisible('#vProg'), false);
    const settled = async () => {
      for (let k = 0; k < 50; k++) {
        const now = fs.readdirSync(folder).sort();
        if (JSON.stringify(now) === JSON.stringify(before)) return now;
        await new Promise(res => setTimeout(res, 100));
      }
      return fs.readdirSync(folder).sort();
    };
    assert.deepStrictEqual(await settled(), before);

    // Where the browser gives no worker, the page makes the video itself.
    await page.evaluate(() => { window.Worker = undefined; });
    const inPage = await makeVideo(page, folder, { shape: '1:1', bg: 'own' });
    assert.match(inPage.bar.text, /^נשמר: /, inPage.bar.text);
    const ip = probe(inPage.file).streams.find(x => x.codec_type === 'video');
    assert.deepStrictEqual([ip.width, ip.height], [720, 720]);
  } finally {
    await s.close();
  }
});
