
/* ===== Song view: the rows of the line editor =====
   A windowed list. Every line has a slot of its height in the rows box, so
   the box scrolls as if every row were there, but only the rows near the
   box's visible part are in the document, with the rows the view points at:
   the current line, the line being tapped or reviewed, and the row that
   holds the keyboard's place (grid.js). Opening a song of 2,000 lines thus
   costs about what one of 60 does. Rows are placed in their slots and kept
   in line order in the document.
   What a row shows besides its fields is drawn by the ROW_DECORATIONS, from
   the state, whenever the row is drawn and again through refreshRow: a
   feature that marks rows adds one entry there. */
const ROW_OVERSCAN = 8;    // rows drawn beyond each edge of the box's view
const ROW_GUESS = 58;      // a row's height in px until one is measured
const STANZA_GUESS = 22;   // what a stanza's gap adds, until measured

// Each gets (row, line, i) for every row drawn; it sets what it owns on the
// row from the state, both ways (a row element may be drawn again later).
const ROW_DECORATIONS = [rowMarks, stanzaMark, voiceMark, doubtMark, wordsMark, endField, flashMark];

// The rows box's layout, this file's own: the row element of each line in
// the document (a sparse list), those lines' indices in order, and the
// slots' heights and tops. Other files read `rows` and `drawn` only.
const rowBox = {
  rows: [],
  drawn: [],
  list: null,     // the element that holds the rows
  pattern: null,  // the empty row that rows are cloned from
  heights: null,  // measured height of each row's slot, 0 while not measured
  tops: null,
  rowH: 0,        // a plain row's slot and what a stanza's gap adds, as measured
  gapH: 0,
};

function decorateRow(row, line, i) {
  for (const d of ROW_DECORATIONS) d(row, line, i);
}

// The marks that follow the view's own state: the current line, the line
// being tapped, the line under review.
const ROW_MARKS = ['cur', 'tap', 'rev'];

function rowMarks(row, line, i) {
  for (const m of ROW_MARKS) row.classList.toggle(m, S.marks[m] === i);
}

// Moves mark `m` to row i (-1: to none), drawing that row when it is not in
// the document.
function moveMark(m, i) {
  const was = S.marks[m];
  if (was === i) return;
  S.marks[m] = i;
  if (rowBox.rows[was]) rowBox.rows[was].classList.remove(m);
  if (i < 0 || i >= S.lines.length) return;
  if (!rowBox.rows[i]) drawWindow();
  if (rowBox.rows[i]) rowBox.rows[i].classList.add(m);
}

/* ----- Building rows ----- */
// The buttons of each row; the rows box passes clicks on to `run`.
const ROW_ACTIONS = {
  play: { label: '▶', tip: 'השמעה מהשורה הזאת', aria: 'השמעה מהשורה ', run: playFrom },
  now: { label: '⏱', tip: 'השורה מתחילה עכשיו (לפי הנגן)', aria: 'סימון זמן נוכחי לשורה ', run: startsNow },
  add: { label: '＋', tip: 'הוספת שורה מתחת', aria: 'הוספת שורה אחרי שורה ', run: addBelow },
  del: { label: '🗑', tip: 'מחיקת השורה', aria: 'מחיקת שורה ', run: deleteLine },
  sync: { label: '⏩', tip: 'סנכרון מכאן: הקשות מהשורה הזאת והלאה (S)', aria: 'סנכרון מכאן, משורה ', run: syncFrom },
  redo: { label: '↻', tip: 'השורה מחדש: מקשיבים ולוחצים רווח כשהיא מתחילה (R)', aria: 'תזמון מחדש של שורה ',
    run: redoLine },
  words: { label: '♫', tip: 'זמן לכל מילה, לפי אורך המילים', aria: 'זמן לכל מילה בשורה ', run: estimateLine },
  stanza: { label: '¶', tip: 'בית חדש מתחיל בשורה הזאת (רווח מעליה)', aria: 'בית חדש בשורה ', toggle: true,
    run: toggleStanza },
  voice: { label: '👥', tip: 'מי שר את השורה', aria: 'הקול ששר את שורה ', toggle: true, run: cycleVoice },
};

// A cell of the grid around one control; it makes no box of its own.
function cell(control) {
  const c = el('span', 'gc');
  c.setAttribute('role', 'gridcell');
  c.append(control);
  return c;
}

function rowButton(name) {
  const a = ROW_ACTIONS[name];
  const b = el('button', 'rbtn', a.label);
  b.type = 'button';
  b.tabIndex = -1;
  b.dataset.a = name;
  b.title = a.tip;
  if (a.toggle) b.setAttribute('aria-pressed', 'false');
  return cell(b);
}

function field(f, max) {
  const input = el('input');
  input.type = 'text';
  input.tabIndex = -1;
  input.dataset.f = f;
  if (max) input.maxLength = max;
  return input;
}

// An empty row, cloned for every row drawn. Only the grid's one stop takes
// Tab (grid.js); every control starts out of the Tab order.
function rowPattern(trc, ends) {
  const row = el('div', (trc ? 'row trc' : 'row') + (ends ? ' ends' : ''));
  row.setAttribute('role', 'row');
  const time = el('div', 'tcell');
  const start = field('start', 0);
  start.className = 'tIn';
  start.dir = 'ltr';
  start.title = 'דקות:שניות';
  time.append(rowButton('play'), cell(start));
  if (ends) {
    const end = field('end', 0);
    end.className = 'tIn eIn';
    end.dir = 'ltr';
    end.title = 'סוף השורה, דקות:שניות (ריק: לפי השורה הבאה)';
    time.append(cell(end));
  }
  const text = field('text', SERVER.maxText);
  text.dir = 'auto';
  let trans = el('span');
  if (trc) {
    const input = field('trans', SERVER.maxText);
    // Its own direction, like the text's: an English translation of a Hebrew
    // song keeps its punctuation on its side (editor.css keeps the empty
    // field's Hebrew placeholder to the right).
    input.dir = 'auto';
    input.placeholder = 'תרגום';
    trans = cell(input);
  }
  const acts = el('div', 'racts');
  acts.append(rowButton('now'), rowButton('redo'), rowButton('sync'), rowButton('words'), rowButton('stanza'), rowButton('voice'), rowButton('add'), rowButton('del'));
  row.append(time, cell(text), trans, acts);
  return row;
}

function makeRow(i) {
  const line = S.lines[i];
  const n = i + 1;
  const row = rowBox.pattern.cloneNode(true);
  row.dataset.i = i;
  row.setAttribute('aria-rowindex', i + 2);
  const [start, text, trans, end] = ['start', 'text', 'trans', 'end'].map(f => row.querySelector(`[data-f=${f}]`));
  start.value = mmss(line.start);
  if (end) end.setAttribute('aria-label', 'זמן הסוף של שורה ' + n);
  start.setAttribute('aria-label', 'זמן התחלה של שורה ' + n);
  text.value = line.text;
  text.setAttribute('aria-label', 'שורה ' + n);
  if (trans) {
    trans.value = line.trans;
    trans.setAttribute('aria-label', 'תרגום שורה ' + n);
  }
  for (const b of row.getElementsByTagName('button')) b.setAttribute('aria-label', ROW_ACTIONS[b.dataset.a].aria + n);
  if (i === S.stop.i) {
    // A stop on a control this row lacks (the translation column gone, the
    // first row's stanza button) moves to the row's text.
    let stop = controlIn(row, S.stop.key);
    if (!stop || (i === 0 && S.stop.key === 'stanza')) {
      S.stop.key = 'text';
      stop = controlIn(row, 'text');
    }
    stop.tabIndex = 0;
  }
  decorateRow(row, line, i);
  return row;
}

// Draws the rows box afresh: when the song opens and on structural changes
// (lines added, removed or moved). A keyboard place inside the rows stays
// where it was, on the row now at that index.
function drawRows() {
  const box = $('rows');
  const n = S.lines.length;
  const trc = transColumn();
  const hadFocus = editingRows();

  const head = el('div', (trc ? 'rowHead trc' : 'rowHead') + (S.ends ? ' ends' : ''));
  head.setAttribute('role', 'row');
  head.setAttribute('aria-rowindex', '1');
  const heading = (text, span) => {
    const h = el('span', null, text);
    h.setAttribute('role', 'columnheader');
    if (span) h.setAttribute('aria-colspan', span);
    return h;
  };
  const acts = heading('', 4);
  acts.append(el('span', 'sr', 'פעולות'));
  head.append(heading(S.ends ? 'זמן וסוף' : 'זמן', S.ends ? 3 : 2), heading('המילים'), trc ? heading('תרגום') : el('span'), acts);
  const list = el('div', 'rowList');
  list.setAttribute('role', 'rowgroup');
  const parts = [head, list];
  if (!n) {
    const none = el('div', 'noRow');
    none.setAttribute('role', 'row');
    const p = el('p', 'noRows', 'אין שורות. אפשר להוסיף שורה, או לתמלל מחדש.');
    p.setAttribute('role', 'gridcell');
    none.append(p);
    parts.push(none);
  }
  box.setAttribute('aria-rowcount', String(n + 1));
  box.replaceChildren(...parts);

  rowBox.list = list;
  rowBox.pattern = rowPattern(trc, S.ends);
  rowBox.rows = [];
  rowBox.drawn = [];
  rowBox.heights = new Float64Array(n);   // 0: not measured yet
  S.marks = {
    cur: S.curIdx >= 0 ? S.curIdx : -1,
    tap: S.tapping ? S.tapIdx : -1,
    rev: S.reviewing ? S.revIdx : -1,
  };
  S.stop.i = Math.max(0, Math.min(S.stop.i, n - 1));
  song.order = null;
  drawDoubts();
  layoutRows();
  drawWindow();
  if (hadFocus && n) focusCell(S.stop.i, S.stop.key);
  drawReview();
  drawExport();
}

/* ----- The window ----- */
// Slot tops (px from the top of the list, one more for the end), from the
// measured heights and, for rows not drawn yet, a guess.
function layoutRows() {
  const n = S.lines.length;
  const tops = new Float64Array(n + 1);
  for (let i = 0; i < n; i++) {
    let h = rowBox.heights[i];
    if (!h) h = (rowBox.rowH || ROW_GUESS) + (i > 0 && S.lines[i].stanza ? rowBox.gapH || STANZA_GUESS : 0);
    tops[i + 1] = tops[i] + h;
  }
  rowBox.tops = tops;
  rowBox.list.style.height = tops[n] + 'px';
  for (const i of rowBox.drawn) rowBox.rows[i].style.top = tops[i] + 'px';
}

// The last row whose slot begins at or above y (px in the list).
function rowAt(y) {
  const tops = rowBox.tops;
  let lo = 0;
  let hi = tops.length - 2;
  if (hi < 0) return -1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (tops[mid] <= y) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// The rows that belong in the document, in line order.
function wantedRows() {
  const n = S.lines.length;
  if (!n) return [];
  const box = $('rows');
  const top = box.scrollTop - rowBox.list.offsetTop;
  const a = Math.max(0, rowAt(top) - ROW_OVERSCAN);
  const b = Math.min(n - 1, rowAt(top + box.clientHeight) + ROW_OVERSCAN);
  const want = [];
  for (let i = a; i <= b; i++) want.push(i);
  const pins = [S.stop.i, focusedRow()];
  for (const m of ROW_MARKS) pins.push(S.marks[m]);
  for (const i of pins) if (i >= 0 && i < n && (i < a || i > b) && !want.includes(i)) want.push(i);
  return want.sort((x, y) => x - y);
}

// The row holding the keyboard focus, -1 when none does.
function focusedRow() {
  const f = document.activeElement;
  const row = f && f !== $('rows') && rowBox.list && rowBox.list.contains(f) ? f.closest('.row') : null;
  return row ? Number(row.dataset.i) : -1;
}

// Brings the document's rows in line with wantedRows: rows that left the
// window go, new ones are made, put in their slots and measured.
function drawWindow() {
  if (!rowBox.list) return;
  const want = wantedRows();
  const keep = new Set(want);
  for (const i of rowBox.drawn) {
    if (!keep.has(i)) {
      rowBox.rows[i].remove();
      rowBox.rows[i] = undefined;
    }
  }
  const fresh = [];
  let next = rowBox.list.firstChild;
  for (const i of want) {
    const row = rowBox.rows[i];
    if (row) {
      next = row.nextSibling;
      if (!rowBox.heights[i]) fresh.push(i);   // drawn while the view was hidden
      continue;
    }
    const made = makeRow(i);
    made.style.top = rowBox.tops[i] + 'px';
    rowBox.list.insertBefore(made, next);
    rowBox.rows[i] = made;
    fresh.push(i);
  }
  rowBox.drawn = want;
  if (fresh.length) measureRows(fresh);
}

// Reads the heights of rows just drawn or changed. When a slot was guessed
// wrong, the slots below move, and the box keeps the row at its top where it was.
function measureRows(list) {
  let moved = false;
  for (const i of list) {
    const row = rowBox.rows[i];
    if (!row || !row.offsetHeight) continue;   // the view is hidden: nothing to read
    const st = getComputedStyle(row);
    const top = parseFloat(st.marginTop) || 0;
    const h = top + row.offsetHeight + (parseFloat(st.marginBottom) || 0);
    if (!(i > 0 && S.lines[i].stanza)) rowBox.rowH = h;
    else if (top && rowBox.rowH) rowBox.gapH = h - rowBox.rowH;
    const slot = rowBox.tops[i + 1] - rowBox.tops[i];
    rowBox.heights[i] = h;
    if (Math.abs(slot - h) > 0.5) moved = true;
  }
  if (!moved) return;
  const box = $('rows');
  const view = box.scrollTop - rowBox.list.offsetTop;
  const anchor = rowAt(view);
  const off = anchor >= 0 ? view - rowBox.tops[anchor] : 0;
  layoutRows();
  if (box.scrollTop > 0 && anchor >= 0) box.scrollTop = rowBox.list.offsetTop + rowBox.tops[anchor] + off;
}

// Draws row i again from its line (when it is in the document).
function refreshRow(i) {
  const row = rowBox.rows[i];
  if (!row) return;
  decorateRow(row, S.lines[i], i);
  measureRows([i]);
}

/* ----- Scrolling ----- */
// Scrolls the rows box so that row i shows: by the least distance, or with
// the row in the middle; smoothly unless the user prefers reduced motion (or
// `instant`). In the middle (the row that a tap or the review asks for), and
// for the keyboard's moves (instant), the window follows too, so that the
// row is not left below the window's edge, under the footer or a message.
function scrollRow(i, how, instant) {
  if (!(i >= 0 && i < S.lines.length) || !rowBox.list) return;
  const box = $('rows');
  const head = rowBox.list.offsetTop;   // the column header stays on top of the rows
  const top = rowBox.tops[i];
  const h = rowBox.tops[i + 1] - top;
  const view = box.clientHeight - head;
  let to;
  if (how === 'center') to = top - (view - h) / 2;
  else if (top < box.scrollTop) to = top;
  else if (head + top + h > box.scrollTop + box.clientHeight) to = head + top + h - box.clientHeight;
  if (to !== undefined) {
    to = Math.max(0, Math.min(to, box.scrollHeight - box.clientHeight));
    box.scrollTo({ top: to, behavior: motion() && !instant ? 'smooth' : 'auto' });
  }
  if (how === 'center' || instant) {
    const at = box.getBoundingClientRect().top + box.clientTop + head + top - (to === undefined ? box.scrollTop : to);
    showInWindow(at, at + h);
  }
}

function wireRows() {
  const box = $('rows');
  box.addEventListener('scroll', drawWindow, { passive: true });
  // The box's height follows the window's, and it has none while hidden.
  new ResizeObserver(drawWindow).observe(box);
}
