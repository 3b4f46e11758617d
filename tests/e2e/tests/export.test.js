// The export panel: every kind written into the export folder through its
// button, the toast that opens the file or the folder, the translation box,
// printing through a new window, and the server's refusals shown as they come.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { launch, toastNow, waitToast, waitOpened, shown } = require('../lib/ui');
const { waitUntil } = require('../lib/wait');
const { tone, addSong, openSongView } = require('../lib/songs');
const { realHeadless } = require('../lib/app');

const TONE = tone(10);
const LINES = [
  { start: 1, end: 3, text: 'Light the candles', trans: 'הדליקו את הנרות' },
  { start: 4, end: 6, text: 'Sing with me', trans: '' },
];

// Clicks an export button; yields the busy texts shown on the way and the toast.
async function exportWith(page, button) {
  await page.evaluate(() => {
    hideToast();
    window.busySeen = [];
    new MutationObserver(() => {
      if (!document.getElementById('busy').hidden) window.busySeen.push(document.getElementById('busyTxt').textContent);
    }).observe(document.getElementById('busy'), { attributes: true });
  });
  await page.click(button);
  const bar = await waitToast(page, /^(נשמר: |הוחלף: |לא הצלחנו|עדיין)/, 70000);
  return { busy: [...new Set(await page.evaluate(() => window.busySeen))], bar };
}

test('every kind is written into the export folder, and the toast opens the file or the folder', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    realHeadless(app.home);
    const folder = (await s.state()).folder;
    const p = await addSong(app, { bytes: TONE, title: 'נרות', lines: LINES });
    await openSongView(page, p.id);
    assert.strictEqual(await page.textContent('#eFolderName'), 'תמלולים');
    assert.strictEqual(await page.getAttribute('#eFolder', 'title'), folder);
    assert.deepStrictEqual(await page.$$eval('.expBtns .btn:not([hidden])', bs => bs.map(b =>
      [b.querySelector('.lbl').textContent, b.querySelector('.cap').textContent])), [
      ['📄 Word', 'דף מילים מעוצב'], ['📕 PDF', 'דף מילים'], ['🖨️ הדפסה', 'דף מילים'],
      ['🎬 כתוביות SRT', 'לסרטונים ולנגנים'], ['🎬 כתוביות תרגום', 'רק העברית'],
      ['🎬 כתוביות VTT', 'לנגנים באתרים'], ['🎬 תרגום VTT', 'רק העברית'],
      ['🎤 קריוקי LRC', 'לנגני מוזיקה'], ['🎞️ קריוקי לסרטון', 'ASS לעורכי וידאו'],
      ['🎬 סרטון קריוקי', 'MP4 או WebM'], ['🗒️ טקסט', 'TXT פשוט'], ['📂 התיקייה', 'תמלולים']]);

    // The lines as typed, without the players' marks.
    await page.uncheck('#eRtl');
    const sent = [];
    page.on('request', r => { if (r.url().endsWith('/api/export')) sent.push(r.postDataJSON()); });
    const kinds = [
      ['#eDocx', 'docx', 'נרות.docx', 'PK'],
      ['#ePdf', 'pdf', 'נרות.pdf', '%PDF'],
      ['#eSrt', 'srt', 'נרות.srt', '\ufeff1\n00:00:01,000 --> 00:00:03,000\nLight the candles\nהדליקו את הנרות'],
      ['#eSrtHe', 'srt-he', 'נרות - תרגום.srt', '\ufeff1\n00:00:01,000 --> 00:00:03,000\nהדליקו את הנרות'],
      ['#eVtt', 'vtt', 'נרות.vtt', 'WEBVTT\n\n1\n00:00:01.000 --> 00:00:03.000\nLight the candles\nהדליקו את הנרות\n'],
      ['#eVttHe', 'vtt-he', 'נרות - תרגום.vtt', 'WEBVTT\n\n1\n00:00:01.000 --> 00:00:03.000\nהדליקו את הנרות\n'],
      // The translation goes under its line, at the same time.
      ['#eLrc', 'lrc', 'נרות.lrc', '\ufeff', '[00:01.00]Light the candles\n[00:01.00]הדליקו את הנרות\n[00:04.00]Sing with me\n'],
      // Without word times of its own, each line's words are timed by their letters.
      ['#eAss', 'ass', 'נרות.ass', '\ufeff[Script Info]', '{\\k67}Light {\\k40}the {\\k93}candles'],
      ['#eTxt', 'txt', 'נרות.txt', '\ufeffנרות\r\n'],
    ];
    for (const [button, kind, name, head, has] of kinds) {
      const { busy, bar } = await exportWith(page, button);
      assert.deepStrictEqual(busy, [kind === 'pdf' ? 'יוצרים PDF…' : 'שומרים…'], kind);
      assert.deepStrictEqual(bar, { shown: true, text: 'נשמר: ' + name, bad: false, buttons: ['פתיחה', 'פתיחת התיקייה'] });
      assert.strictEqual(await shown(page, '#busy'), false);
      const bytes = fs.readFileSync(path.join(folder, name));
      const content = bytes.toString(kind === 'docx' || kind === 'pdf' ? 'latin1' : 'utf8');
      assert.ok(content.startsWith(head), kind);
      if (has) assert.ok(content.includes(has), `${kind}: ${JSON.stringify(content)}`);
    }
    assert.deepStrictEqual(sent, kinds.map(([, kind]) => ({ id: p.id, kind, trans: true, rtl: false, replace: false, plain: false, breaks: false, lead: 0 })));

    // The toast's buttons stay, and each press asks the server again.
    await page.click('#toastBtns .btn--gold');
    await page.click('#toastBtns .btn--gold');
    await waitOpened(app.home, path.join(folder, 'נרות.txt'), 2);
    await page.click('#toastBtns .btn:not(.btn--gold)');
    await page.click('#eFolder');
    await waitOpened(app.home, folder, 2);
    assert.strictEqual((await toastNow(page)).shown, true);
  } finally {
    await s.close();
  }
});

test('the busy overlay holds the keyboard: Enter twice on PDF makes one export, and focus comes back', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    realHeadless(app.home);
    const p = await addSong(app, { bytes: TONE, title: 'פעם אחת', lines: LINES });
    await openSongView(page, p.id);
    let exports = 0;
    page.on('request', r => { if (r.url().endsWith('/api/export')) exports++; });
    await page.focus('#ePdf');
    await page.keyboard.press('Enter');
    await page.locator('#busy').waitFor();
    assert.strictEqual(await page.evaluate(() => document.getElementById('vSong').closest('.layout').inert), true);
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await waitToast(page, 'נשמר: פעם אחת.pdf', 70000);
    assert.strictEqual(exports, 1);
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'ePdf');
  } finally {
    await s.close();
  }
});

test('the translation box is remembered and sends a translation only when there is one', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const plain = await addSong(app, { bytes: TONE, title: 'plain', lines: [{ start: 1, end: 2, text: 'no translation' }] });
    const both = await addSong(app, { bytes: TONE, title: 'both', lines: LINES });
    const sent = [];
    page.on('request', r => { if (r.url().endsWith('/api/export')) sent.push(r.postDataJSON().trans); });

    await openSongView(page, both.id);
    assert.deepStrictEqual([await shown(page, '#eTransWrap'), await page.isChecked('#eTrans')], [true, true]);
    await page.uncheck('#eTrans');
    await waitUntil(page, async () => ((await call('/api/state')).options || {}).eTrans === false);
    await exportWith(page, '#eSrt');

    await page.reload();
    await page.waitForFunction(() => S.songs.length === 2);
    await openSongView(page, both.id);
    assert.strictEqual(await page.isChecked('#eTrans'), false, 'remembered across runs of the page');
    await page.check('#eTrans');
    await exportWith(page, '#eTxt');

    // Ticked, but no line has a translation: the box and the button hide and
    // exports go without it.
    await openSongView(page, plain.id);
    assert.deepStrictEqual([await shown(page, '#eTransWrap'), await shown(page, '#eSrtHe'), await shown(page, '#eVttHe'),
      await page.isChecked('#eTrans')], [false, false, false, true]);
    await exportWith(page, '#eSrt');
    // Typing the first translation brings them back.
    await page.evaluate(() => { S.cur.translate = true; drawRows(); });
    await page.fill('#rows .row[data-i="0"] [data-f=trans]', 'תרגום');
    assert.deepStrictEqual([await shown(page, '#eTransWrap'), await shown(page, '#eSrtHe'), await shown(page, '#eVttHe')],
      [true, true, true]);
    await exportWith(page, '#eSrt');
    assert.deepStrictEqual(sent, [false, true, false, true]);
  } finally {
    await s.close();
  }
});

test('"בלי ניקוד" is off for a new user, writes the text without points once on, and stays on', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const folder = (await s.state()).folder;
    const p = await addSong(app, { bytes: TONE, title: 'ניקוד', lines: [{ start: 1, end: 3, text: 'שָׁלוֹם כָּל־הָעָם' }] });
    await openSongView(page, p.id);
    assert.strictEqual(await page.isChecked('#ePlain'), false, 'off for a new user');
    await exportWith(page, '#eTxt');
    assert.ok(fs.readFileSync(path.join(folder, 'ניקוד.txt'), 'utf8').includes('שָׁלוֹם כָּל־הָעָם'));

    await page.check('#ePlain');
    await waitUntil(page, async () => ((await call('/api/state')).options || {}).ePlain === true);
    await page.reload();
    await page.waitForFunction(() => S.songs.length === 1);
    await openSongView(page, p.id);
    assert.strictEqual(await page.isChecked('#ePlain'), true, 'on, it stays on across runs of the page');
    await exportWith(page, '#eTxt');
    assert.ok(fs.readFileSync(path.join(folder, 'ניקוד (2).txt'), 'utf8').includes('שלום כל-העם'));
    // The song keeps its points.
    assert.strictEqual((await app.api('/api/project', { id: p.id })).json.lines[0].text, 'שָׁלוֹם כָּל־הָעָם');
  } finally {
    await s.close();
  }
});

test('the players\' right-to-left option is on for a new user, wraps the Hebrew lines, and stays off once turned off', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const folder = (await s.state()).folder;
    const p = await addSong(app, { bytes: TONE, title: 'כיוון', lines: LINES });
    await openSongView(page, p.id);
    const sent = [];
    page.on('request', r => { if (r.url().endsWith('/api/export')) sent.push(r.postDataJSON().rtl); });
    assert.strictEqual(await page.isChecked('#eRtl'), true, 'on for a new user');
    await exportWith(page, '#eSrt');
    const srt = fs.readFileSync(path.join(folder, 'כיוון.srt'), 'utf8');
    assert.ok(srt.includes('\nLight the candles\n\u202bהדליקו את הנרות\u202c\n'), JSON.stringify(srt));

    await page.uncheck('#eRtl');
    await waitUntil(page, async () => ((await call('/api/state')).options || {}).rtl === false);
    await page.reload();
    await page.waitForFunction(() => S.songs.length === 1);
    await openSongView(page, p.id);
    assert.strictEqual(await page.isChecked('#eRtl'), false, 'turned off, it stays off across runs of the page');
    await exportWith(page, '#eVtt');
    const vtt = fs.readFileSync(path.join(folder, 'כיוון.vtt'), 'utf8');
    assert.ok(vtt.includes('\nLight the candles\nהדליקו את הנרות\n'), JSON.stringify(vtt));
    assert.deepStrictEqual(sent, [true, false]);
  } finally {
    await s.close();
  }
});

test('print saves first and opens the print page in a new window, which prints and closes', async () => {
  const s = await launch();
  const { page, app, context } = s;
  try {
    // Stands in for the print dialog: printing ends at once.
    await context.addInitScript(() => {
      window.print = () => { window.dispatchEvent(new Event('afterprint')); };
    });
    const p = await addSong(app, { bytes: TONE, title: 'הדפסה', lines: LINES });
    await openSongView(page, p.id);
    const order = [];
    page.on('request', r => { if (/\/api\/(project\/save|print)$/.test(r.url())) order.push(r.url().split('/api/')[1]); });
    await page.fill('#rows .row[data-i="1"] [data-f=text]', 'Sing along');
    const popup = page.waitForEvent('popup');
    await page.click('#ePrint');
    const win = await popup;
    assert.strictEqual(win.url(), `${app.base}/print?k=${app.token}&id=${p.id}&trans=1&auto=1`);
    await win.waitForEvent('close', { timeout: 10000 });
    assert.deepStrictEqual(order, ['project/save', 'print']);
    assert.strictEqual((await app.api('/api/project', { id: p.id })).json.lines[1].text, 'Sing along');
    assert.strictEqual(await shown(page, '#busy'), false);
    assert.strictEqual(await page.isEnabled('#ePrint'), true);
  } finally {
    await s.close();
  }
});

test('refusals of the server are shown as they come and the overlay goes', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const p = await addSong(app, { bytes: TONE, title: 'ריק', lines: [{ start: 1, end: 2, text: 'x' }] });
    await openSongView(page, p.id);
    await page.click('#rows .row[data-i="0"] [data-a=del]');
    const { bar } = await exportWith(page, '#eLrc');
    assert.deepStrictEqual(bar, { shown: true, text: 'עדיין אין מילים לשמור', bad: true, buttons: [] });
    assert.strictEqual(await shown(page, '#busy'), false);

    // The export folder cannot be made: a file stands in its place.
    const folder = (await s.state()).folder;
    fs.mkdirSync(path.dirname(folder), { recursive: true });
    fs.writeFileSync(folder, '');
    await page.click('#addLine');
    const again = await exportWith(page, '#eTxt');
    assert.deepStrictEqual(again.bar, { shown: true, text: 'לא הצלחנו ליצור את התיקייה ' + folder, bad: true, buttons: [] });
  } finally {
    await s.close();
  }
});

test('a second export offers to replace the earlier file; replaced only when chosen, and the choice is remembered', async () => {
  const s = await launch();
  const { page, app } = s;
  try {
    const folder = (await s.state()).folder;
    const p = await addSong(app, { bytes: TONE, title: 'שוב', lines: LINES });
    await openSongView(page, p.id);
    assert.strictEqual(await page.isChecked('#eReplace'), false);
    const first = await exportWith(page, '#eSrt');
    assert.deepStrictEqual(first.bar.buttons, ['פתיחה', 'פתיחת התיקייה'], 'nothing to replace yet');

    await page.fill('#rows .row[data-i="1"] [data-f=text]', 'Sing it again');
    const second = await exportWith(page, '#eSrt');
    assert.deepStrictEqual(second.bar, { shown: true, text: 'נשמר: שוב (2).srt', bad: false,
      buttons: ['להחליף את שוב.srt', 'פתיחה', 'פתיחת התיקייה'] });
    assert.ok(!fs.readFileSync(path.join(folder, 'שוב.srt'), 'utf8').includes('Sing it again'), 'untouched until chosen');

    await page.click('#toastBtns .btn--gold');
    await waitToast(page, 'הוחלף: שוב.srt · מעכשיו שמירה חוזרת מחליפה את הקובץ הקודם');
    assert.ok(fs.readFileSync(path.join(folder, 'שוב.srt'), 'utf8').includes('Sing it again'));
    assert.strictEqual(fs.existsSync(path.join(folder, 'שוב (2).srt')), false);
    await waitUntil(page, async () => ((await call('/api/state')).options || {}).eReplace === true);

    // Remembered across runs of the page: the next export replaces at once and says so.
    await page.reload();
    await page.waitForFunction(() => S.songs.length === 1);
    await openSongView(page, p.id);
    assert.strictEqual(await page.isChecked('#eReplace'), true);
    await page.fill('#rows .row[data-i="1"] [data-f=text]', 'Third time');
    const third = await exportWith(page, '#eSrt');
    assert.deepStrictEqual([third.bar.text, third.bar.buttons], ['הוחלף: שוב.srt', ['פתיחה', 'פתיחת התיקייה']]);
    assert.ok(fs.readFileSync(path.join(folder, 'שוב.srt'), 'utf8').includes('Third time'));
    assert.deepStrictEqual(fs.readdirSync(folder).sort(), ['שוב.srt']);

    // Turned off in the panel, exports go beside the file again.
    await page.uncheck('#eReplace');
    const fourth = await exportWith(page, '#eSrt');
    assert.strictEqual(fourth.bar.text, 'נשמר: שוב (2).srt');
  } finally {
    await s.close();
  }
});
