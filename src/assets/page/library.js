
/* ===== Song library =====
   The song list in the side column, in the server's order (newest first). */
async function loadSongs() {
  S.songs = (await call('/api/projects')) || [];
  drawSongs();
}

// Reloads the list; a list that cannot be loaded stays as it was.
function refreshSongs() {
  return loadSongs().catch(() => {});
}

function songRunning(id) {
  return !!S.job && S.job.id === id && S.job.stage !== 'done' && S.job.stage !== 'error';
}

// The day a song was made, as the Hebrew (Israel) locale writes it: 5.3.2025.
function songDate(created) {
  return new Date(created * 1000).toLocaleDateString('he-IL');
}

function songRow(song) {
  const running = songRunning(song.id);
  const b = el('button', 'songRow');
  b.type = 'button';
  const icon = el('span', 'ico', running ? '⏳' : String(song.mime || '').startsWith('video') ? '🎬' : '🎵');
  icon.setAttribute('aria-hidden', 'true');
  const title = el('span', 'sT', song.title);
  title.dir = 'auto';
  const about = running ? 'מתמללים עכשיו…'
    : song.count > 0 ? song.count + ' שורות · ' + songDate(song.created) : 'עדיין לא תומלל';
  b.append(icon, title, el('span', 'sS', about));
  if (S.view !== 'home' && S.cur && S.cur.id === song.id) b.setAttribute('aria-current', 'true');
  b.addEventListener('click', () => openSong(song.id));
  return b;
}

function drawSongs() {
  const box = $('songs');
  if (!S.songs.length) {
    box.replaceChildren(el('p', 'empty', 'עדיין אין שירים. גררו שיר כדי להתחיל.'));
    return;
  }
  box.replaceChildren(...S.songs.map(songRow));
}

async function openSong(id) {
  flushSave();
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
  S.cur = null;
  view('home');
}
