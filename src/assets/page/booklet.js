
/* ===== Songbook =====
   "📚 שירון" turns the song list into a choice: a box on each song. The
   panel above the list holds the chosen songs in the booklet's order (drag
   a song, or move it with its arrows or Alt+↑ and Alt+↓), the booklet's
   name, and makes it as PDF or Word, or prints it. The server lays it out:
   a cover, the contents, every song from a page of its own. */
const bookDay = new Intl.DateTimeFormat('he-IL', { dateStyle: 'long' });

function toggleBook() {
  S.book.on = !S.book.on;
  drawBook();
  drawSongs();
  if (S.book.on) $('bookName').focus();
}

function bookChosen(id) {
  return S.book.ids.includes(id);
}

function chooseSong(id) {
  const at = S.book.ids.indexOf(id);
  if (at >= 0) S.book.ids.splice(at, 1);
  else if (S.book.ids.length < SERVER.maxBooklet) S.book.ids.push(id);
  else toast('אפשר עד ' + SERVER.maxBooklet + ' שירים בשירון', true);
  // The row is drawn anew; a tick from the keyboard keeps its place.
  const row = document.activeElement && document.activeElement.closest('.songRow');
  drawBook();
  drawSongs();
  const again = songRows.get(id);
  if (row && again) again.b.focus();
}

// Moves the chosen song at `from` to `to` and keeps the focus on it.
function moveChosen(from, to, focusKey) {
  const ids = S.book.ids;
  if (to < 0 || to >= ids.length || from === to) return;
  const [id] = ids.splice(from, 1);
  ids.splice(to, 0, id);
  drawBook();
  const item = $('bookList').children[to];
  if (item) (item.querySelector(`[data-key="${focusKey}"]`) || item).focus();
}

// The chosen song whose item holds the focus, or -1.
function chosenAt(e) {
  const item = e.target.closest && e.target.closest('#bookList > li');
  return item ? [...$('bookList').children].indexOf(item) : -1;
}

function bookMoveKey(e) {
  return S.book.on && e.altKey && !e.ctrlKey && !e.metaKey && chosenAt(e) >= 0;
}

function bookMove(e, by) {
  const i = chosenAt(e);
  moveChosen(i, i + by, e.target.dataset.key || '');
}

function songTitle(id) {
  const s = S.songs.find(x => x.id === id);
  return s ? s.title : '';
}

function bookItem(id, i, count) {
  const li = el('li', 'bookItem');
  li.tabIndex = 0;
  li.draggable = true;
  li.dataset.id = id;
  const t = el('span', 'bT', songTitle(id));
  t.dir = 'auto';
  const arrow = (key, label, aria, to) => {
    const b = el('button', 'x bMove', label);
    b.type = 'button';
    b.dataset.key = key;
    b.setAttribute('aria-label', aria + ': ' + songTitle(id));
    b.disabled = to < 0 || to >= count;
    b.addEventListener('click', () => moveChosen(i, to, key));
    return b;
  };
  const out = el('button', 'x bMove', '×');
  out.type = 'button';
  out.setAttribute('aria-label', 'הוצאה מהשירון: ' + songTitle(id));
  out.addEventListener('click', () => chooseSong(id));
  li.append(el('span', 'bN', String(i + 1)), t, arrow('up', '▲', 'למעלה', i - 1),
    arrow('down', '▼', 'למטה', i + 1), out);
  li.addEventListener('dragstart', e => {
    e.dataTransfer.setData('text/plain', String(i));
    e.dataTransfer.effectAllowed = 'move';
  });
  li.addEventListener('dragover', e => e.preventDefault());
  li.addEventListener('drop', e => {
    e.preventDefault();
    const from = Number(e.dataTransfer.getData('text/plain'));
    if (Number.isInteger(from)) moveChosen(from, i, '');
  });
  return li;
}

function drawBook() {
  const b = S.book;
  // A song gone from the list leaves the booklet too.
  b.ids = b.ids.filter(id => S.songs.some(s => s.id === id));
  $('bookBtn').setAttribute('aria-pressed', String(b.on));
  $('bookBtn').classList.toggle('on', b.on);
  $('bookPanel').hidden = !b.on;
  document.querySelector('.side').classList.toggle('choosing', b.on);
  if (!b.on) return;
  const n = b.ids.length;
  const keys = el('bdi', null, 'Alt+↑ / Alt+↓');
  keys.dir = 'ltr';
  if (n) $('bookHint').replaceChildren((n === 1 ? 'שיר אחד בשירון' : n + ' שירים בשירון') + ' · גררו או הזיזו בחצים (', keys, ')');
  else $('bookHint').textContent = 'סמנו ברשימה את השירים לשירון';
  $('bookList').replaceChildren(...b.ids.map((id, i) => bookItem(id, i, n)));
  for (const id of ['bookPdf', 'bookWord', 'bookPrint']) $(id).disabled = !n;
  $('bookPlain').checked = exportPlain();
  $('bookDate').checked = b.date;
  if ($('bookName').value !== b.name) $('bookName').value = b.name;
}

function bookletBody() {
  const b = S.book;
  return {
    ids: b.ids, titles: b.ids.map(songTitle), name: b.name.trim() || 'שירון',
    date: b.date ? bookDay.format(new Date()) : '',
    trans: S.opts.eTrans !== false, plain: exportPlain(),
  };
}

async function makeBooklet(kind) {
  busy(kind === 'pdf' ? 'יוצרים PDF…' : 'שומרים…');
  let r;
  try {
    await settle();
    r = await call('/api/booklet', { ...bookletBody(), kind });
  } catch (e) {
    fail(e);
    refreshSongs();
    return;
  }
  busy('');
  toast('נשמר: ' + r.name, false, fileButtons(r));
}

async function printBooklet() {
  const btn = $('bookPrint');
  btn.disabled = true;
  try {
    await settle();
    const r = await call('/api/booklet/print', bookletBody());
    window.open(r.url, '_blank', 'width=900,height=900');
  } catch (e) {
    fail(e);
    refreshSongs();
  } finally {
    btn.disabled = !S.book.ids.length;
  }
}

function wireBook() {
  $('bookName').maxLength = SERVER.maxBookletName;
  $('bookName').addEventListener('input', () => { S.book.name = $('bookName').value; });
  $('bookDate').addEventListener('change', () => { S.book.date = $('bookDate').checked; });
  $('bookPlain').addEventListener('change', () => {
    S.opts.ePlain = $('bookPlain').checked;
    saveOpts();
    if ($('ePlain')) $('ePlain').checked = S.opts.ePlain;
  });
}
