
/* ===== Song view: the rows as one stop of the keyboard =====
   The rows box is a grid (the WAI-ARIA grid pattern): Tab enters it once,
   at the field or button used there last, and the next Tab leaves it; inside,
   the arrow keys move between rows and between fields (the keys are in the
   action table). In a text field ← and → move the caret, and go on to the
   next field only when they cannot move it, at the edge of the text on
   their side. Two skip links at the top of the page lead to the lines and
   to the export panel. */

// The controls of a row that can take the focus, in the row's order.
function rowControls(row) {
  return [...row.querySelectorAll('input, button')].filter(c => c.checkVisibility({ visibilityProperty: true }));
}

function controlKey(c) {
  return c.dataset.f || c.dataset.a || '';
}

function controlIn(row, key) {
  return row.querySelector(`[data-f="${key}"], [data-a="${key}"]`);
}

// Moves the grid's one Tab stop to control `key` of row i.
function setStop(i, key) {
  const old = rowBox.rows[S.stop.i];
  const was = old && controlIn(old, S.stop.key);
  if (was) was.tabIndex = -1;
  S.stop = { i, key };
  const row = rowBox.rows[i];
  const c = row && controlIn(row, key);
  if (c) c.tabIndex = 0;
}

// A control of the rows that takes the focus, by keyboard or pointer,
// becomes the stop.
function onGridFocus(e) {
  const c = e.target;
  const row = c.closest('.row');
  if (row && controlKey(c)) setStop(Number(row.dataset.i), controlKey(c));
}

// Puts the focus on control `key` of row i, or, when that row has no such
// control, on the one at place `at` in it; the row is drawn and scrolled into
// the box first, and the window follows the focus.
function focusCell(i, key, at) {
  const n = S.lines.length;
  if (!n) return;
  i = Math.max(0, Math.min(i, n - 1));
  setStop(i, key);
  drawWindow();
  const row = rowBox.rows[i];
  if (!row) return;
  scrollRow(i, 'nearest', true);
  let c = controlIn(row, key);
  if (!c || !c.checkVisibility({ visibilityProperty: true })) {
    const all = rowControls(row);
    c = all[Math.min(at || 0, all.length - 1)];
    if (!c) return;
    setStop(i, controlKey(c));
  }
  c.focus();
}

// Whether a key press is for the grid: the song view takes keys, the focus
// is on the rows box or on a control of a row, and Ctrl is held only when
// `ctrl` says so (no other modifier).
function gridKeys(e, ctrl) {
  if (S.view !== 'song' || anyDialog() || e.altKey || e.metaKey || e.shiftKey || e.isComposing) return false;
  if (!!e.ctrlKey !== !!ctrl) return false;
  const t = e.target;
  if (t === $('rows')) return true;
  return t instanceof HTMLElement && !!controlKey(t) && !!t.closest('#rows .row');
}

function onButton(e) {
  return e.target instanceof HTMLButtonElement;
}

// From the rows box itself, any move enters the grid at its stop.
function enterGrid(e) {
  if (e.target !== $('rows')) return false;
  focusCell(S.stop.i, S.stop.key);
  return true;
}

// The same field or button `by` rows down (up when negative), held within the song.
function gridRow(e, by) {
  if (enterGrid(e)) return;
  const row = e.target.closest('.row');
  const i = Number(row.dataset.i);
  const to = Math.max(0, Math.min(i + by, S.lines.length - 1));
  if (to !== i) focusCell(to, controlKey(e.target), rowControls(row).indexOf(e.target));
}

// The neighbour on the screen's left or right in the same row. In a text
// field the key first does its own work; when the caret and the selection
// stay as they were (the edge of the text: where that is in mixed
// directions only the browser knows), the focus moves on. A held key does
// not run on out of the field.
function gridSide(e, left) {
  const t = e.target;
  if (t instanceof HTMLInputElement) {
    if (e.repeat) return;
    const was = [t.selectionStart, t.selectionEnd];
    setTimeout(() => {
      if (document.activeElement === t && t.selectionStart === was[0] && t.selectionEnd === was[1]) stepSide(t, left);
    }, 0);
    return;
  }
  e.preventDefault();
  if (!enterGrid(e)) stepSide(t, left);
}

function stepSide(control, left) {
  const row = control.closest('.row');
  const all = rowControls(row);
  const rtl = getComputedStyle(row).direction === 'rtl';
  const c = all[all.indexOf(control) + (left === rtl ? 1 : -1)];
  if (!c) return;
  c.focus();
  // A field is entered at the edge the focus came in by (its right edge when
  // moving left), so that the next press walks through its text instead of
  // passing it by from wherever its caret was left.
  if (c instanceof HTMLInputElement) caretAtEdge(c, left);
}

// Puts field f's caret at its right edge (or its left): the start of a
// right-to-left text, the end of a left-to-right one.
function caretAtEdge(f, right) {
  const at = right === f.matches(':dir(rtl)') ? 0 : f.value.length;
  f.setSelectionRange(at, at);
}

// The first or the last control of the row.
function gridEnd(e, last) {
  if (enterGrid(e)) return;
  const all = rowControls(e.target.closest('.row'));
  const c = last ? all[all.length - 1] : all[0];
  if (c) c.focus();
}

// Rows in one screen of the rows box, less one kept in sight.
function pageRows() {
  const box = $('rows');
  const head = rowBox.list ? rowBox.list.offsetTop : 0;
  return Math.max(1, Math.floor((box.clientHeight - head) / (rowBox.rowH || ROW_GUESS)) - 1);
}

/* ----- Skip links ----- */
// The lines: the grid's stop. The export panel: its first control.
function skipTo(e, where) {
  e.preventDefault();
  if (where === 'rows') {
    if (S.lines.length) focusCell(S.stop.i, S.stop.key);
    else $('rows').focus();
    return;
  }
  const first = tabStops($('exp'))[0];
  if (first) first.focus();
}

function wireGrid() {
  $('rows').addEventListener('focusin', onGridFocus);
  $('skipRows').addEventListener('click', e => skipTo(e, 'rows'));
  $('skipExp').addEventListener('click', e => skipTo(e, 'exp'));
}
