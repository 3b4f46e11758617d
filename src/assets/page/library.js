
/* ===== Song library =====
   The song list in the side column. drawSongs is a plain list for now; the
   library (icons, line counts, dates, the running mark, the current row)
   and the export panel (which labels its folder button with
   folderLabel(S.folder)) build on loadSongs, drawSongs and openSong. */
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

function drawSongs() {
  const box = $('songs');
  box.replaceChildren();
  if (!S.songs.length) {
    box.append(el('p', 'empty', 'עדיין אין שירים. גררו שיר כדי להתחיל.'));
    return;
  }
  for (const song of S.songs) {
    const b = el('button', 'songRow', song.title);
    b.type = 'button';
    b.dir = 'auto';
    if (S.view !== 'home' && S.cur && S.cur.id === song.id) b.setAttribute('aria-current', 'true');
    b.addEventListener('click', () => openSong(song.id));
    box.append(b);
  }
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
    if (p.lines && p.lines.length) showSong(p);
    else showNew(p);
  } catch (e) {
    fail(e);
  }
}

function newSong() {
  flushSave();
  S.cur = null;
  view('home');
}
