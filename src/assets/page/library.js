
/* ===== Song library =====
   The song list in the side column, in the server's order (newest first). */
async function loadSongs() {
  S.songs = (await call('/api/projects')) || [];
  drawSongs();
  drawBook();
}

// Reloads the list; a list that cannot be loaded stays as it was.
function refreshSongs() {
  return loadSongs().catch(() => {});
}

function songRunning(id) {
  return !!S.job && S.job.id === id && S.job.stage !== 'done' && S.job.stage !== 'error';
}

// The day a song was made, as the Hebrew (Israel) locale writes it: 5.3.2025.
// One formatter for the list: making one per row is slow in a long list.
const songDay = new Intl.DateTimeFormat('he-IL');

function songDate(created) {
  return songDay.format(new Date(created * 1000));
}

// What tells apart songs of the same name: the time of day each was made
// and its media's size.
const songHour = new Intl.DateTimeFormat('he-IL', { hour: '2-digit', minute: '2-digit' });

function songTell(song) {
  return songHour.format(new Date(song.created * 1000)) + ' · ' + size(song.size);
}

// How many songs of the list carry each name.
function titleCounts() {
  const n = new Map();
  for (const s of S.songs) n.set(s.title, (n.get(s.title) || 0) + 1);
  return n;
}

function hasTwin(song) {
  return S.songs.some(s => s.title === song.title && s.id !== song.id);
}

function songRow(song, twin) {
  const running = songRunning(song.id);
  const b = el('button', 'songRow');
  b.type = 'button';
  let icon = el('span', 'ico', running ? '⏳' : String(song.mime || '').startsWith('video') ? '🎬' : '🎵');
  // Choosing songs for the songbook: the row is a box to tick.
  if (S.book.on) {
    const chosen = bookChosen(song.id);
    b.setAttribute('role', 'checkbox');
    b.setAttribute('aria-checked', String(chosen));
    icon = el('span', 'box', chosen ? '☑' : '☐');
  }
  icon.setAttribute('aria-hidden', 'true');
  const title = el('span', 'sT', song.title);
  title.dir = 'auto';
  const about = running ? 'מתמללים עכשיו…'
    : song.count > 0 ? countLines(song.count) + ' · ' + songDate(song.created) : 'עדיין לא תומלל';
  const line = el('span', 'sS', about);
  if (twin && !running) {
    const tell = el('span', 'sTell');
    tell.append(el('bdi', null, songHour.format(new Date(song.created * 1000))), ' · ', el('bdi', null, size(song.size)));
    line.append(tell);
  }
  b.append(icon, title, line);
  b.addEventListener('click', () => (S.book.on ? chooseSong(song.id) : openSong(song.id)));
  return b;
}

// The list's buttons by song id, each with what it was drawn from, so that
// drawing the list again (at every change of view) makes only the rows that
// changed, and moves none when the order stays. A long list is made a batch
// at a time: the first batch, far more than the list shows, in the frame
// that shows it, each further batch after a frame, appended below.
const songRows = new Map();
const SONGS_BATCH = 200;
let songsDrawn = 0;   // counts the drawings; a later batch belongs to the latest

function drawSongs() {
  const drawing = ++songsDrawn;
  const box = $('songs');
  if (!S.songs.length) {
    songRows.clear();
    box.replaceChildren(el('p', 'empty', 'עדיין אין שירים. גררו שיר כדי להתחיל.'));
    return;
  }
  const open = S.view !== 'home' && S.cur ? S.cur.id : null;
  const rows = [];
  let made = 0;
  const names = titleCounts();
  for (const s of S.songs) {
    const twin = names.get(s.title) > 1;
    const from = [songRunning(s.id), s.title, s.count, s.created, s.mime, s.size, twin,
      S.book.on && bookChosen(s.id), S.book.on].join('\n');
    let r = songRows.get(s.id);
    if (!r || r.from !== from) {
      if (made === SONGS_BATCH) break;
      made++;
      r = { from, b: songRow(s, twin) };
      songRows.set(s.id, r);
    }
    if (s.id === open) r.b.setAttribute('aria-current', 'true');
    else r.b.removeAttribute('aria-current');
    rows.push(r.b);
  }
  if (songRows.size > S.songs.length) {
    const listed = new Set(S.songs.map(s => s.id));
    for (const id of songRows.keys()) if (!listed.has(id)) songRows.delete(id);
  }
  const shown = box.children;
  let same = 0;
  while (same < shown.length && same < rows.length && shown[same] === rows[same]) same++;
  if (same === shown.length) box.append(...rows.slice(same));
  else box.replaceChildren(...rows);
  if (rows.length < S.songs.length) {
    requestAnimationFrame(() => setTimeout(() => { if (drawing === songsDrawn) drawSongs(); }, 0));
  }
}

async function openSong(id) {
  flushSave();
  leaveSongToast(id);
  if (songRunning(id)) {
    S.cur = { id };
    startWork();
    return;
  }
  try {
    const p = await call('/api/project', { id });
    if (p.lines && p.lines.length) {
      showSong(p);
      offerDraft(p);
    } else {
      showNew(p);
    }
  } catch (e) {
    fail(e);
  }
}

function newSong() {
  flushSave();
  leaveSongToast(null);
  S.cur = null;
  view('home');
}
