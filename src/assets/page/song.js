
/* ===== Song view =====
   For now a read-only view of the song's lines. The player, the karaoke
   panel, the line editor with its saving and tap synchronisation take
   these functions over; the rest of the page calls only them:
   showSong(project), flushSave(), stopMedia(), startTap(index). */
function showSong(project) {
  S.cur = project;
  view('song');
  $('sTitle').textContent = project.title || '';
  const list = $('sLines');
  list.replaceChildren();
  const lines = project.lines || [];
  if (!lines.length) list.append(el('li', 'empty', 'אין שורות.'));
  for (const line of lines) {
    const li = el('li');
    const text = el('span', null, line.text);
    text.dir = 'auto';
    li.append(el('span', 't', mmss(line.start)), text);
    list.append(li);
  }
}

// Nothing is edited in this view yet, so there is nothing to save or stop.
function flushSave() {}
function stopMedia() {}
function startTap() {}
