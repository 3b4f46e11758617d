
/* ===== Karaoke video: the frames =====
   What the karaoke video shows at a moment, drawn on a 2D canvas: a title
   card, then the line being sung large with the next line of its stanza
   dimmed under it and its translation between them, filling word by word
   as the karaoke panel does (karaoke_rules.js); a stanza clears the screen,
   and three dots count down the last seconds of a long instrumental gap.
   Runs in the video's worker (video_worker.js) and has no page state. */
const VIDEO_TITLE_MAX = 5;    // seconds the title card shows at most
const VIDEO_COUNT_GAP = 5;    // a gap before a line longer than this is counted down...
const VIDEO_COUNT = 3;        // ...over its last seconds, one dot a second
const VIDEO_TEXT_WIDTH = 0.88;   // of the frame's width
const VIDEO_MIN_SHRINK = 0.7;    // a long line shrinks this far before it wraps

/* ----- What a line shows -----
   Each of these is the one place its property comes from; `opts` is the
   whole job (video.js: startVideo), the user's choices and the look. */
// When the line shows as the current one: `shown`, its start less the
// lead-in the user chose (video.js: videoLines), else its start.
function videoLineStart(line, opts) {
  return Number.isFinite(line.shown) ? line.shown : line.start;
}

// The colour of the line's lit part: its voice's (`lit`), else gold.
function videoLitColour(line, opts) {
  return line.lit || opts.look.gold;
}

// The text the line shows, as the page prepared it (without points when
// the user asked for that).
function videoLineText(line, opts) {
  return line.text;
}

/* ----- The scene: what the whole video knows before its first frame ----- */
function videoScene(lines, opts) {
  const timed = timedLines(lines);
  const startOf = line => videoLineStart(line, opts);
  const order = lineOrderOf(lines, startOf);
  const next = new Int32Array(lines.length).fill(-1);   // the next timed line after each
  const countFrom = new Float64Array(lines.length).fill(Infinity);   // the countdown's start
  let first = -1;
  let after = -1;
  let prevEnd = 0;
  for (let k = 0; k < lines.length; k++) {
    if (!timed[k]) continue;
    if (first < 0) first = k;
    if (after >= 0) next[after] = k;
    const start = startOf(lines[k]);
    if (start - prevEnd > VIDEO_COUNT_GAP) countFrom[k] = start - VIDEO_COUNT;
    prevEnd = Math.max(prevEnd, lines[k].end);
    after = k;
  }
  const firstStart = first >= 0 ? startOf(lines[first]) : Infinity;
  const titleEnd = firstStart > VIDEO_COUNT_GAP ? Math.min(VIDEO_TITLE_MAX, firstStart - VIDEO_COUNT)
    : Math.max(0, Math.min(VIDEO_TITLE_MAX, firstStart - 0.3));
  return { lines, order, next, countFrom, first, titleEnd, startOf, opts,
    title: opts.title, credit: opts.credit, trans: opts.trans };
}

// A line begins a new screen: a stanza, or the end of a counted gap.
function opensScreen(scene, k) {
  return !!scene.lines[k].stanza || scene.countFrom[k] < Infinity;
}

// What the screen holds at t: the line in the large place (k, -1 for none),
// whether it is being sung, the dimmed line under it, and the countdown's
// dots left (0 for none).
function videoShot(scene, t) {
  const { lines, next, countFrom } = scene;
  const shot = { title: t < scene.titleEnd, cur: -1, sung: false, under: -1, dots: 0 };
  if (shot.title) return shot;
  const i = lineAt(scene.order, t);
  // A line coming next: shown unlit once its screen is there, with the dots
  // over it while a long gap is counted down.
  const coming = k => {
    if (k < 0) return;
    if (countFrom[k] < Infinity && t < countFrom[k]) return;   // still the instrumental
    shot.cur = k;
    if (countFrom[k] < Infinity) shot.dots = Math.max(1, Math.min(VIDEO_COUNT, Math.ceil(scene.startOf(lines[k]) - t)));
  };
  if (i < 0) {
    coming(scene.first);
  } else if (t < lines[i].end + LEAD) {
    shot.cur = i;
    shot.sung = true;
  } else if (next[i] >= 0 && !opensScreen(scene, next[i])) {
    shot.cur = i;   // sung, waiting for the next line of its stanza
  } else {
    coming(next[i]);   // a new screen, once the gap before it is counted down
  }
  if (shot.cur >= 0 && next[shot.cur] >= 0 && !opensScreen(scene, next[shot.cur])) shot.under = next[shot.cur];
  return shot;
}

/* ----- Drawing ----- */
// The sizes of the frame's texts, from its shorter side.
function videoSizes(W, H) {
  const u = Math.min(W, H);
  return { cur: Math.round(u * 0.085), under: Math.round(u * 0.05), trans: Math.round(u * 0.05),
    title: Math.round(u * 0.1), credit: Math.round(u * 0.035), dot: Math.round(u * 0.018) };
}

// The words of `text` laid out in rows that fit `maxW`, in the line's own
// direction: each word with its x (left edge), width, row and direction.
function layoutWords(ctx, text, size, font, maxW) {
  const words = lineWords(text);
  const dir = lineDir(text);
  let px = size;
  let widths;
  let space;
  const measure = () => {
    ctx.font = `700 ${px}px ${font}`;
    widths = words.map(w => ctx.measureText(w).width);
    space = ctx.measureText(' ').width;
  };
  measure();
  const total = widths.reduce((a, b) => a + b, 0) + space * Math.max(0, words.length - 1);
  if (total > maxW) {
    px = Math.max(Math.round(size * VIDEO_MIN_SHRINK), Math.floor(size * maxW / total));
    measure();
  }
  const rows = [[]];
  let rowW = 0;
  words.forEach((w, k) => {
    const add = (rows[rows.length - 1].length ? space : 0) + widths[k];
    if (rowW + add > maxW && rows[rows.length - 1].length) {
      rows.push([]);
      rowW = 0;
    }
    rowW += (rows[rows.length - 1].length ? space : 0) + widths[k];
    rows[rows.length - 1].push(k);
  });
  const placed = [];
  rows.forEach((row, r) => {
    const width = row.reduce((a, k) => a + widths[k], 0) + space * (row.length - 1);
    let x = dir === 'rtl' ? (ctx.canvas.width + width) / 2 : (ctx.canvas.width - width) / 2;
    for (const k of row) {
      const left = dir === 'rtl' ? x - widths[k] : x;
      placed[k] = { word: words[k], x: left, w: widths[k], row: r, dir: wordDir(words[k]) || dir };
      x = dir === 'rtl' ? x - widths[k] - space : x + widths[k] + space;
    }
  });
  return { placed, rows: rows.length, px };
}

// Draws `text` centred with its first row's middle at y, each word in the
// colour `colourOf(k)` gives, the filling word split at its fill; gives the
// height it took.
function drawWords(ctx, layout, y, font, colourOf, filling) {
  const lineH = layout.px * 1.3;
  ctx.font = `700 ${layout.px}px ${font}`;
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'left';
  layout.placed.forEach((p, k) => {
    const wy = y + p.row * lineH;
    ctx.direction = p.dir;
    ctx.fillStyle = colourOf(k);
    ctx.fillText(p.word, p.x, wy);
    if (filling && filling.k === k && filling.fill > 0) {
      // The lit part from the word's own start: its right side for Hebrew.
      const litW = p.w * filling.fill;
      const from = p.dir === 'rtl' ? p.x + p.w - litW : p.x;
      ctx.save();
      ctx.beginPath();
      ctx.rect(from, wy - lineH, litW, lineH * 2);
      ctx.clip();
      ctx.fillStyle = filling.colour;
      ctx.fillText(p.word, p.x, wy);
      ctx.restore();
    }
  });
  return layout.rows * lineH;
}

// One frame at t onto ctx, over `background` (a function drawing it).
function drawVideoFrame(ctx, scene, t, look, background) {
  const { width: W, height: H } = ctx.canvas;
  background(ctx);
  const sz = videoSizes(W, H);
  const maxW = W * VIDEO_TEXT_WIDTH;
  const shot = videoShot(scene, t);
  if (shot.title) {
    const title = layoutWords(ctx, scene.title, sz.title, look.serif, maxW);
    const h = title.rows * title.px * 1.3;
    drawWords(ctx, title, H / 2 - h / 2, look.serif, () => look.gold);
    if (scene.credit) {
      const credit = layoutWords(ctx, scene.credit, sz.credit, look.font, maxW);
      drawWords(ctx, credit, H / 2 + h / 2 + sz.credit * 1.2, look.font, () => look.mist);
    }
    return shot;
  }
  if (shot.cur < 0) return shot;
  const line = scene.lines[shot.cur];
  const text = videoLineText(line, scene.opts);
  const cur = layoutWords(ctx, text, sz.cur, look.serif, maxW);
  const curH = cur.rows * cur.px * 1.3;
  const lit = videoLitColour(line, scene.opts);
  const trans = scene.trans && line.trans ? layoutWords(ctx, line.trans, sz.trans, look.font, maxW) : null;
  const under = shot.under >= 0 ? layoutWords(ctx, videoLineText(scene.lines[shot.under], scene.opts), sz.under, look.serif, maxW) : null;
  const transH = trans ? trans.rows * trans.px * 1.3 + sz.trans * 0.3 : 0;
  const underH = under ? under.rows * under.px * 1.3 + sz.under * 0.6 : 0;
  let y = H / 2 - (curH + transH + underH) / 2 + cur.px * 0.65;

  if (shot.dots) {
    const gap = sz.dot * 3.2;
    for (let d = 0; d < VIDEO_COUNT; d++) {
      ctx.beginPath();
      ctx.arc(W / 2 + (d - 1) * gap, y - cur.px * 1.1, sz.dot, 0, Math.PI * 2);
      ctx.fillStyle = d < shot.dots ? lit : look.dim;
      ctx.fill();
    }
  }
  const started = shot.sung && t + LEAD >= videoLineStart(line, scene.opts);
  if (hasWordTimes(line)) {
    const w = wordProgress(line, line.end, t, cur.placed.length, started);
    drawWords(ctx, cur, y, look.serif, k => (k < w.lit && k !== w.now ? lit : look.ice),
      w.now >= 0 ? { k: w.now, fill: w.fill, colour: lit } : null);
  } else {
    drawWords(ctx, cur, y, look.serif, () => (started ? lit : look.ice));
  }
  y += curH - cur.px * 0.65;
  if (trans) {
    y += sz.trans * 0.3 + trans.px * 0.65;
    drawWords(ctx, trans, y, look.font, () => look.pale);
    y += trans.rows * trans.px * 1.3 - trans.px * 0.65;
  }
  if (under) {
    y += sz.under * 0.6 + under.px * 0.65;
    drawWords(ctx, under, y, look.serif, () => look.dim);
  }
  return shot;
}
