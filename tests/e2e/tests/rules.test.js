// The rules that the page and the server both apply, case by case from the
// tables under tests/fixtures/words that the C++ tests read too: the end
// rule, word-time validity, the doubt marks, text without points and the
// stanza pause (the last on the print page, which draws the sheet from the
// stored lines).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { launch } = require('../lib/ui');
const { tone, addSong } = require('../lib/songs');

const table = name => JSON.parse(fs.readFileSync(path.join(__dirname, '../../fixtures/words', name), 'utf8'));
const ENDS = table('end_rule.json');
const WORDS = table('word_times_valid.json');
const DOUBTS = table('doubt_marks.json');
const TONE = tone(20);
const STANZAS = table('stanza_pause.json');
const POINTS = table('without_points.json');

test('the end rule, word-time validity and the doubt marks, as the server applies them', async () => {
  const s = await launch();
  try {
    const ends = await s.page.evaluate(cases => cases.map(c => {
      const lines = c.lines.map(l => (Array.isArray(l) ? { start: l[0], end: l[1] } : { ...l }));
      fixEnds(lines);
      return { ends: lines.map(l => l.end), given: lines.map(l => l.endSet === true) };
    }), ENDS.cases);
    ENDS.cases.forEach((c, i) => {
      assert.deepStrictEqual(ends[i].ends, c.ends, c.what);
      if (c.endSet) assert.deepStrictEqual(ends[i].given, c.endSet, c.what);
    });

    // A valid set of times is saved as it is; any other is held to the line
    // (the C++ test checks that the server takes what is saved).
    const words = await s.page.evaluate(cases => cases.map(c => ({
      limit: wordLimit(c.lines, 0),
      saved: fittedWords(c.lines, 0) || null,
    })), WORDS.cases);
    WORDS.cases.forEach((c, i) => {
      assert.strictEqual(words[i].limit, c.limit, c.what);
      assert.deepStrictEqual(words[i].saved, c.saved, c.what);
      if (c.valid) assert.deepStrictEqual(words[i].saved, c.lines[0].words || null, `${c.what}: kept as it is`);
      else assert.notDeepStrictEqual(words[i].saved, c.lines[0].words, `${c.what}: not kept as it is`);
    });

    // A case's "sound" stands in for the song's stored waveform (10 ms buckets).
    const why = await s.page.evaluate(cases => cases.map(c => {
      wave.peaks = null;
      if (c.sound) {
        const quiet = c.sound.quiet || [];
        wave.peaks = new Int8Array(c.sound.seconds * 200);
        for (let b = 0; b < c.sound.seconds * 100; b++) {
          const t = Math.floor(b / 100);
          const h = quiet.some(([from, to]) => t >= from && t < to) ? 2 : 80;
          wave.peaks[2 * b] = -h;
          wave.peaks[2 * b + 1] = h;
        }
        wave.bucket = 0.01;
      }
      return doubts(c.lines, c.length || NaN);
    }), DOUBTS.cases);
    const reason = r => {
      const [key, value] = r.split(' ');
      return DOUBTS.reasons[key].replace('%s', value);
    };
    DOUBTS.cases.forEach((c, i) =>
      assert.deepStrictEqual(why[i], c.page.map(r => r.map(reason).join(' · ')), c.what));
  } finally {
    await s.close();
  }
});

test('text without points, as the server writes it', async () => {
  const s = await launch();
  try {
    const got = await s.page.evaluate(cases => cases.map(c => withoutPoints(c.text)), POINTS.cases);
    POINTS.cases.forEach((c, i) => assert.strictEqual(got[i], c.plain, c.what));
  } finally {
    await s.close();
  }
});

test('the print page begins stanzas where the server does', async () => {
  const s = await launch();
  const { app, page } = s;
  try {
    for (const c of STANZAS.cases) {
      const lines = c.lines.map((l, k) => ({ ...l, text: 'שורה ' + k }));
      const p = await addSong(app, { bytes: TONE, lines, title: c.what });
      const r = await app.api('/api/print', { id: p.id });
      assert.strictEqual(r.status, 200, r.text);
      await page.goto(app.base + r.json.url.replace('&auto=1', ''));
      const got = await page.$$eval('#doc .st', sts => sts.map(st => [...st.querySelectorAll('.ln')].map(l => Number(l.textContent.split(' ')[1]))));
      assert.deepStrictEqual(got, c.stanzas, c.what);
    }
  } finally {
    await s.close();
  }
});
