// Bringing a song in: the file picker and window-wide drop with the page's
// own checks, the new-song form and its remembered choices, and the
// transcription followed through the progress view to its end or failure.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { shown, text, toastNow, waitToast, launch } = require('../lib/ui');
const { waitUntil } = require('../lib/wait');
const { apiError } = require('../lib/gemini');
const { wav } = require('../lib/media');
const { sleep, started } = require('../lib/app');

const MOCK = { TRANSCRIBE_MOCK: '1' };
const KEY = 'AIzaTestKey';
const SONG = wav(2);

// Picks a file through the drop zone's file picker; yields once the form shows it.
async function pick(page, name, buffer = SONG) {
  const before = await page.evaluate(() => S.cur && S.cur.id);
  const chooser = page.waitForEvent('filechooser');
  await page.click('#drop');
  await (await chooser).setFiles({ name, mimeType: 'application/octet-stream', buffer });
  // Once the page has made the song's sound (sound.js), so that a start does not wait for it.
  await page.waitForFunction(old => S.view === 'new' && S.cur && S.cur.id !== old &&
    document.getElementById('nTitle').value === S.cur.title && sound.state !== 'working', before);
}

// Drops a file on the window as a browser would report it; `size` overrides
// the size the page reads (so a huge file needs no huge buffer).
function drop(page, name, size) {
  return page.evaluate(([name, size]) => {
    const file = new File(['x'], name);
    if (size !== null) Object.defineProperty(file, 'size', { value: size });
    const e = new Event('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(e, 'dataTransfer', { value: { files: [file], types: ['Files'] } });
    document.body.dispatchEvent(e);
  }, [name, size === undefined ? null : size]);
}

async function project(s, id) {
  return (await s.app.api('/api/project', { id })).json;
}

test('a picked or dropped file is uploaded and opens the new-song form', async () => {
  const s = await launch();
  const { page } = s;
  try {
    await pick(page, 'My Song + שיר.WAV');
    assert.strictEqual(await text(page, '#nTitleH'), 'שיר חדש');
    assert.strictEqual(await page.inputValue('#nTitle'), 'My Song + שיר', 'the name arrives intact');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'nTitle', 'the focus waits on the name');
    assert.strictEqual(await shown(page, '#busy'), false);
    const kb = Math.round(SONG.length / 1024);
    await page.waitForFunction(() => document.getElementById('nHint').textContent.startsWith('אורך'));
    assert.strictEqual(await text(page, '#nHint'), `אורך: 0:02 · גודל: ${kb} KB`);
    const player = await page.evaluate(() => {
      const m = document.querySelector('#nMedia > *');
      return { tag: m.tagName, src: m.getAttribute('src'), controls: m.controls };
    });
    const id = await page.evaluate(() => S.cur.id);
    assert.deepStrictEqual(player, { tag: 'AUDIO', src: `/media?k=${s.app.token}&id=${id}`, controls: true });
    assert.deepStrictEqual(await page.evaluate(() => S.songs.map(x => x.title)), ['My Song + שיר']);

    // A drop works on any view, here on the form.
    await page.evaluate(() => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array(64)], 'dropped.mp3'));
      document.getElementById('nMedia').dispatchEvent(
        new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt }));
    });
    await page.waitForFunction(() => document.getElementById('nTitle').value === 'dropped');
    assert.notStrictEqual(await page.evaluate(() => S.cur.id), id);
    assert.strictEqual((await s.app.api('/api/projects')).json.length, 2);
  } finally {
    await s.close();
  }
});

test('the page refuses other types and files over 600 MiB before sending anything', async () => {
  const s = await launch();
  const { page } = s;
  const uploads = [];
  page.on('request', r => { if (r.url().endsWith('/api/upload')) uploads.push(r.headers()['x-name']); });
  try {
    const TYPE = 'סוג הקובץ לא נתמך. אפשר: MP3, WAV, M4A, OGG, FLAC, AAC, OPUS, MP4';
    const BIG = 'הקובץ גדול מדי (עד 600MB)';
    for (const [name, size, message] of [
      ['notes.txt', undefined, TYPE], ['song.mp3.txt', undefined, TYPE], ['mp3', undefined, TYPE],
      ['big.mp3', 600 * 1048576 + 1, BIG],
    ]) {
      await page.evaluate(() => hideToast());
      await drop(page, name, size);
      assert.deepStrictEqual(await toastNow(page), { shown: true, text: message, bad: true, buttons: [] }, name);
    }
    assert.deepStrictEqual(uploads, []);
    assert.strictEqual((await s.app.api('/api/projects')).json, null);

    for (const [name, size] of [['LOUD.MP3', undefined], ['edge.mp3', 600 * 1048576]]) {
      await drop(page, name, size);
      await page.waitForFunction(n => S.view === 'new' && S.cur.title === n, name.replace(/\.mp3$/i, ''));
    }
    assert.deepStrictEqual(uploads, ['LOUD.MP3', 'edge.mp3']);
  } finally {
    await s.close();
  }
});

test('a file drag marks the window until the last nested leave', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const marks = await page.evaluate(() => {
      const fire = (type, files) => {
        const e = new Event(type, { bubbles: true, cancelable: true });
        Object.defineProperty(e, 'dataTransfer', { value: { types: files ? ['Files'] : ['text/plain'], files: [] } });
        document.getElementById('drop').dispatchEvent(e);
        return document.body.classList.contains('dragging');
      };
      return [fire('dragenter', false), fire('dragleave'), fire('dragenter', true), fire('dragenter', true),
        fire('dragleave'), fire('dragleave'), fire('dragenter', true), fire('drop')];
    });
    assert.deepStrictEqual(marks, [false, false, true, true, true, false, true, false]);
  } finally {
    await s.close();
  }
});

test('the language decides the translation box, and choices survive a reload', async () => {
  const s = await launch({ key: KEY, env: MOCK });
  const { page } = s;
  try {
    await pick(page, 'a.wav');
    const form = () => page.evaluate(() => ({
      lang: document.querySelector('#nLang .on').dataset.lang,
      transShown: !document.getElementById('transWrap').hidden,
      trans: document.getElementById('nTrans').checked,
    }));
    assert.deepStrictEqual(await form(), { lang: 'he', transShown: false, trans: true });
    // The group is one Tab stop, and the arrow keys move the choice through
    // it: left and down to the next (the row reads right to left), wrapping.
    const stops = () => page.$$eval('#nLang [role=radio]', bs => bs.map(b => b.tabIndex));
    assert.deepStrictEqual(await stops(), [0, -1, -1, -1]);
    await page.focus('#nLang [data-lang=he]');
    for (const [key, lang] of [['ArrowLeft', 'en'], ['ArrowDown', 'yi'], ['ArrowRight', 'en'], ['ArrowUp', 'he'],
      ['ArrowUp', 'auto'], ['Home', 'he'], ['End', 'auto'], ['ArrowDown', 'he']]) {
      await page.keyboard.press(key);
      assert.deepStrictEqual([(await form()).lang, await page.evaluate(() => document.activeElement.dataset.lang)],
        [lang, lang], key);
    }
    assert.deepStrictEqual(await stops(), [0, -1, -1, -1]);
    for (const lang of ['en', 'yi', 'auto']) {
      await page.click(`#nLang [data-lang=${lang}]`);
      assert.deepStrictEqual(await form(), { lang, transShown: true, trans: true });
    }
    await page.click('#nLang [data-lang=yi]');
    await page.uncheck('#nTrans');
    await waitUntil(page, async () => {
      const st = await call('/api/state');
      return st.options && st.options.lang === 'yi' && st.options.trans === false;
    });
    assert.deepStrictEqual((await s.state()).options, { lang: 'yi', trans: false, eTrans: true });

    await page.reload();
    await started(page);
    await pick(page, 'b.wav');
    assert.deepStrictEqual(await form(), { lang: 'yi', transShown: true, trans: false });

    // Hebrew hides the box and sends no translation even when it is ticked.
    await page.check('#nTrans');
    await page.click('#nLang [data-lang=he]');
    await page.click('#lyr summary');
    await page.fill('#nLyrics', 'שורה אחת\n\n  שורה שתיים  ');
    const sent = page.waitForRequest('**/api/transcribe');
    await page.click('#nGo');
    const id = await page.evaluate(() => S.cur.id);
    assert.deepStrictEqual((await sent).postDataJSON(),
      { id, lang: 'he', translate: false, lyrics: 'שורה אחת\n\n  שורה שתיים  ' });
  } finally {
    await s.close();
  }
});

test('a mock transcription is followed through the progress view to the song', async () => {
  const s = await launch({ key: KEY, env: MOCK });
  const { page } = s;
  try {
    await pick(page, 'track.wav');
    const id = await page.evaluate(() => S.cur.id);
    await page.fill('#nTitle', '  שם חדש  ');
    await page.click('#nLang [data-lang=en]');
    await page.evaluate(() => {
      window.seen = [];
      const note = () => window.seen.push([document.getElementById('wTitle').textContent,
        ['s1', 's2', 's3'].map(i => document.getElementById(i).className).join(' ')]);
      new MutationObserver(note).observe(document.getElementById('vWork'),
        { subtree: true, childList: true, attributes: true, characterData: true });
    });
    const sent = page.waitForRequest('**/api/transcribe');
    await page.click('#nGo');
    assert.deepStrictEqual((await sent).postDataJSON(), { id, lang: 'en', translate: true, lyrics: '' });

    const done = await waitToast(page, /^התמלול מוכן/);
    assert.deepStrictEqual(done, { shown: true, text: 'התמלול מוכן ✓ 6 שורות. כדאי לעבור ולתקן אם צריך.', bad: false, buttons: [] });
    assert.strictEqual(await page.evaluate(() => S.view), 'song');
    assert.strictEqual(await page.locator('#rows .row').count(), 6);

    const seen = await page.evaluate(() => window.seen);
    assert.deepStrictEqual(seen[0], ['שולחים את השיר…', 'cur  ']);
    const allowed = ['שולחים את השיר…|cur  ', 'Google מעבד את הקובץ…|cur  ', 'מתמללים…|done cur '];
    for (const [title, steps] of seen) assert.ok(allowed.includes(`${title}|${steps}`), `${title}|${steps}`);

    const p = await project(s, id);
    assert.deepStrictEqual([p.title, p.lang, p.translate, p.lines.length], ['שם חדש', 'en', true, 6]);
  } finally {
    await s.close();
  }
});

test('a reload during a transcription comes back to the progress view', async () => {
  const s = await launch({ key: KEY });
  const { page } = s;
  let release;
  s.gemini.gate = new Promise(r => { release = r; });
  s.gemini.generate = apiError(400, 'The model is overloaded today.', 'INVALID_ARGUMENT');
  try {
    await pick(page, 'long.wav');
    const id = await page.evaluate(() => S.cur.id);
    await page.click('#nGo');
    await page.waitForFunction(() => document.getElementById('wTitle').textContent === 'מתמללים…');
    await page.reload();
    await page.waitForFunction(() => S.view === 'work');
    assert.deepStrictEqual(await page.evaluate(() => S.cur), { id });
    assert.strictEqual(await text(page, '#wTitle'), 'מתמללים…');
    release();
    const bar = await waitToast(page, /^התמלול לא הצליח/);
    assert.strictEqual(bar.text, 'התמלול לא הצליח: Gemini לא קיבל את הבקשה (\u2068The model is overloaded today.\u2069)');
    assert.deepStrictEqual(await page.evaluate(() => [S.view, S.cur.title]), ['new', 'long']);
  } finally {
    release();
    await s.close();
  }
});

test('the progress steps and clock follow the job', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const r = await page.evaluate(() => {
      const now = Math.floor(Date.now() / 1000);
      const draw = job => {
        S.job = job;
        drawWork();
        return [document.getElementById('wTitle').textContent,
          ['s1', 's2', 's3'].map(i => document.getElementById(i).className || '-').join(' '),
          document.getElementById('wClock').textContent];
      };
      return [
        draw({ stage: 'uploading', start: now - 65 }),
        draw({ stage: 'processing', start: now - 750 }),
        draw({ stage: 'transcribing', start: now }),
        draw({ stage: 'done', start: now + 30 }),
        draw({ stage: 'something new', start: now - 5 }),
      ];
    });
    assert.deepStrictEqual(r, [
      ['שולחים את השיר…', 'cur - -', '1:05'],
      ['Google מעבד את הקובץ…', 'cur - -', '12:30'],
      ['מתמללים…', 'done cur -', '0:00'],
      ['שולחים את השיר…', 'done done cur', '0:00'],
      ['שולחים את השיר…', 'cur - -', '0:05'],
    ]);
  } finally {
    await s.close();
  }
});

test('a failed job returns to the form, offering the key dialog when the key is at fault', async () => {
  const s = await launch({ key: KEY });
  const { page } = s;
  try {
    await pick(page, 'fails.wav');
    for (const [answer, message, buttons] of [
      [apiError(400, 'API key not valid. Please pass a valid API key.', 'INVALID_ARGUMENT'),
        'מפתח ה-API לא תקין. בדקו שהעתקתם אותו במלואו, בהגדרות.', ['להגדרות המפתח']],
      [apiError(400, 'Request contains an invalid argument.', 'INVALID_ARGUMENT'),
        'Gemini לא קיבל את הבקשה (\u2068Request contains an invalid argument.\u2069)', []],
    ]) {
      s.gemini.generate = answer;
      await page.evaluate(() => hideToast());
      await page.click('#nGo');
      const bar = await waitToast(page, /^התמלול לא הצליח/);
      assert.deepStrictEqual(bar, { shown: true, text: 'התמלול לא הצליח: ' + message, bad: true, buttons });
      assert.strictEqual(await page.evaluate(() => S.view), 'new');
      assert.strictEqual(await page.inputValue('#nTitle'), 'fails');
    }
    s.gemini.generate = apiError(400, 'API key not valid.', 'INVALID_ARGUMENT');
    await page.evaluate(() => hideToast());
    await page.click('#nGo');
    await waitToast(page, /^התמלול לא הצליח/);
    await page.click('#toastBtns button');
    await page.locator('#keyDlg').waitFor();
  } finally {
    await s.close();
  }
});

test('without a key, transcribing opens the key dialog; Enter there saves the key and the transcription starts', async () => {
  const s = await launch({ env: MOCK });
  const { page } = s;
  const asked = [];
  page.on('request', r => { if (r.url().endsWith('/api/transcribe')) asked.push(r); });
  try {
    await pick(page, 'nokey.wav');
    await page.click('#nGo');
    await page.locator('#keyDlg').waitFor();
    assert.deepStrictEqual(await toastNow(page),
      { shown: true, text: 'צריך קודם מפתח חינמי של Google. זה לוקח שתי דקות.', bad: true, buttons: [] });
    assert.strictEqual(asked.length, 0);

    await page.fill('#keyIn', KEY);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('keyDlg').hidden && S.hasKey);
    await waitToast(page, /^התמלול מוכן/);
    assert.strictEqual(asked.length, 1);
    assert.strictEqual(await page.evaluate(() => S.view), 'song');

    // Closed without a key, the dialog leaves the transcription unasked.
    await s.app.api('/api/settings', { clearKey: true, model: '' });
    await page.reload();
    await started(page);
    await pick(page, 'later.wav');
    await page.click('#nGo');
    await page.locator('#keyDlg').waitFor();
    await page.keyboard.press('Escape');
    await page.click('#keyBtn');
    await page.fill('#keyIn', KEY);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('keyDlg').hidden);
    await sleep(500);
    assert.strictEqual(asked.length, 1, 'a key saved from the header does not start it');
    assert.strictEqual(await page.evaluate(() => S.view), 'new');
  } finally {
    await s.close();
  }
});

test('closing the form of a new song removes it after asking', async () => {
  const s = await launch();
  const { page } = s;
  try {
    await pick(page, 'gone.wav');
    await page.click('#nX');
    assert.deepStrictEqual([await text(page, '#askT'), await text(page, '#askYes')], ['ביטול השיר', 'הסרה']);
    await page.click('#askNo');
    assert.strictEqual(await page.evaluate(() => S.view), 'new');
    await page.click('#nX');
    await page.click('#askYes');
    await page.waitForFunction(() => S.view === 'home' && S.cur === null && S.songs.length === 0);
    assert.strictEqual((await s.app.api('/api/projects')).json, null);
  } finally {
    await s.close();
  }
});

test('pasted lyrics become untimed lines for tapping, without a key', async () => {
  const s = await launch();
  const { page } = s;
  try {
    await pick(page, 'manual.wav');
    await page.click('#nManual');
    assert.strictEqual((await toastNow(page)).text, 'הדביקו קודם את מילות השיר, ואז תסנכרנו אותן בהקשה בזמן שהשיר מתנגן');
    assert.ok(await page.evaluate(() => document.getElementById('lyr').open));
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'nLyrics');

    // Blank lines between lyrics begin a stanza.
    await page.fill('#nLyrics', '  first line \r\n\n   \nsecond\n');
    await page.click('#nManual');
    await page.waitForFunction(() => S.view === 'song');
    const id = await page.evaluate(() => S.cur.id);
    assert.deepStrictEqual((await project(s, id)).lines,
      [{ start: 0, end: 0, text: 'first line' }, { start: 0, end: 0, text: 'second', stanza: true }]);
  } finally {
    await s.close();
  }
});

test('a job that ends while another view is shown offers to open the song', async () => {
  const s = await launch({ key: KEY, env: MOCK });
  const { page } = s;
  try {
    await pick(page, 'later.wav');
    const id = await page.evaluate(() => S.cur.id);
    await page.click('#nGo');
    await page.waitForFunction(() => S.view === 'work');
    await page.click('#newBtn');
    const bar = await waitToast(page, /^התמלול מוכן/);
    assert.deepStrictEqual(bar, { shown: true, text: 'התמלול מוכן ✓', bad: false, buttons: ['פתיחה'] });
    assert.strictEqual(await page.evaluate(() => S.view), 'home');
    await page.click('#toastBtns button');
    await page.waitForFunction(i => S.view === 'song' && S.cur.id === i, id);
    assert.strictEqual(await shown(page, '#toast'), false);
  } finally {
    await s.close();
  }
});

test('a long file name becomes a title that saves: the song is edited, reloaded and exported', async () => {
  const s = await launch();
  const { page } = s;
  try {
    const folder = (await s.state()).folder;
    const name = 'abcdefghi '.repeat(13) + 'xy';   // 132 characters
    await pick(page, name + '.wav');
    const title = 'abcdefghi '.repeat(12).trimEnd();   // cut at the word break before the 121st
    assert.strictEqual(await page.inputValue('#nTitle'), title);
    await page.click('#lyr summary');
    await page.fill('#nLyrics', 'one\ntwo');
    await page.click('#nManual');
    await page.waitForFunction(() => S.view === 'song' && S.tapping);
    await page.keyboard.press('Escape');
    await page.fill('#rows .row[data-i="1"] [data-f=text]', 'two edited');
    await page.waitForFunction(() => !S.dirty && document.getElementById('saved').textContent === 'נשמר ✓');

    await page.reload();
    await page.waitForFunction(() => S.songs.length === 1);
    await page.click('#songs .songRow');
    await page.waitForFunction(() => S.view === 'song');
    assert.strictEqual(await page.inputValue('#sTitle'), title);
    assert.strictEqual(await page.inputValue('#rows .row[data-i="1"] [data-f=text]'), 'two edited');

    await page.click('#eTxt');
    const bar = await waitToast(page, /^נשמר: /);
    const file = bar.text.match(/^נשמר: (.*\.txt)$/);   // a lyrics sheet leaves out no line
    assert.ok(file && title.startsWith(file[1].slice(0, -4)), bar.text);
    assert.match(fs.readFileSync(path.join(folder, file[1]), 'utf8'), /two edited/);
  } finally {
    await s.close();
  }
});

// The players that sound, each with whether it is on screen.
function playing(page) {
  return page.evaluate(() => [...document.querySelectorAll('audio, video')]
    .filter(m => !m.paused).map(m => m.checkVisibility()));
}

test('leaving the form in any way pauses its player, and no hidden player sounds', async () => {
  const s = await launch({ key: KEY, env: MOCK });
  const { page } = s;
  const LONG = wav(20);
  try {
    // A transcribed song for the ways that go to another song or come back.
    await pick(page, 'done.wav', LONG);
    await page.click('#nGo');
    await page.waitForFunction(() => S.view === 'song');

    // Each way out starts from the form with its player sounding.
    const listed = '#songs .songRow:has-text("done")';
    const fresh = async () => {
      await page.click('#newBtn');
      await pick(page, 'form.wav', LONG);
    };
    const again = async () => {
      await page.click(listed);
      await page.waitForFunction(() => S.view === 'song');
      await page.click('#sAgain');
    };
    const ways = [
      ['transcribe', fresh, () => page.click('#nGo')],
      ['manual synchronisation', fresh, async () => {
        await page.click('#lyr summary');
        await page.fill('#nLyrics', 'שורה אחת\nשורה שתיים');
        await page.click('#nManual');
      }],
      ['the new-song button', fresh, () => page.click('#newBtn')],
      ['a song in the list', fresh, () => page.click(listed)],
      ['× back to the song', again, () => page.click('#nX')],
      ['× and delete', fresh, async () => { await page.click('#nX'); await page.click('#askYes'); }],
    ];
    for (const [way, open, leave] of ways) {
      await open();
      await page.waitForFunction(() => S.view === 'new');
      await page.evaluate(() => {
        const m = document.querySelector('#nMedia > audio');
        m.loop = true;
        return m.play();
      });
      assert.deepStrictEqual(await playing(page), [true], way + ': the form plays');
      await leave();
      await page.waitForFunction(() => S.view !== 'new');
      assert.deepStrictEqual(await playing(page), [], way);
      await page.waitForFunction(() => S.view !== 'work');   // a transcription ends in its song
    }

    // Two players on the page: starting one pauses the other.
    await again();
    const both = await page.evaluate(async () => {
      const [form, song] = [document.querySelector('#nMedia > audio'), document.querySelector('#sMediaWrap > audio')];
      form.loop = song.loop = true;
      await form.play();
      await song.play();
      return [form.paused, song.paused];
    });
    assert.deepStrictEqual(both, [true, false]);
  } finally {
    await s.close();
  }
});
