
/* ===== Home: drop zone, drag and drop, upload ===== */
function mediaName(name) {
  const n = String(name || '').toLowerCase();
  return MEDIA_EXTS.some(ext => n.endsWith(ext));
}

function pickFile() {
  $('file').click();
}

function filePicked() {
  const input = $('file');
  const f = input.files && input.files[0];
  input.value = '';   // the same file may be chosen again
  upload(f);
}

function drawDrag() {
  document.body.classList.toggle('dragging', S.drag > 0);
}

function dragHasFiles(e) {
  const types = e.dataTransfer && e.dataTransfer.types;
  return !!types && Array.from(types).includes('Files');
}

function onDragEnter(e) {
  if (!dragHasFiles(e) || topLayer()) return;
  S.drag++;
  drawDrag();
}

function onDragLeave() {
  S.drag--;
  if (S.drag <= 0) S.drag = 0;
  drawDrag();
}

function onDragOver(e) {
  e.preventDefault();
}

function onDrop(e) {
  e.preventDefault();
  S.drag = 0;
  drawDrag();
  if (topLayer()) return;   // a dialog or the busy overlay is in the way
  const files = e.dataTransfer && e.dataTransfer.files;
  const file = files && files[0];
  if (!dropLyrics(file)) upload(file);
}

// Sends a media file as the raw body of /api/upload, showing the progress,
// and opens the new-song form for the project the server made of it.
function upload(file) {
  if (!file) return;
  if (!mediaName(file.name)) {
    toast(SERVER.unsupportedMedia, true);
    return;
  }
  if (file.size > MAX_UPLOAD) {
    toast(`הקובץ גדול מדי (עד ${MAX_UPLOAD / 1048576}MB)`, true);
    return;
  }
  flushSave();
  const label = 'טוענים את השיר… ';
  busy(label + '0%');
  const x = new XMLHttpRequest();
  x.open('POST', '/api/upload');
  x.setRequestHeader('X-Token', TOKEN);
  x.setRequestHeader('X-Name', encodeURIComponent(file.name));
  x.upload.onprogress = e => {
    if (e.lengthComputable && e.total > 0) busy(label + Math.round(e.loaded / e.total * 100) + '%');
  };
  x.onload = async () => {
    S.uploading = false;
    busy('');
    if (refusesToken(x.status, x.responseText)) linkLost();
    if (x.status !== 200) {
      toast(x.responseText.trim() ? hebrewMessage(x.responseText) : 'הטעינה נכשלה', true);
      return;
    }
    let project;
    try {
      project = JSON.parse(x.responseText);
    } catch (e) {
      fail(e);
      return;
    }
    S.cur = project;
    prepareSound(project, file);
    await refreshSongs();
    showNew(project);
  };
  x.onerror = x.onabort = x.ontimeout = () => {
    S.uploading = false;
    busy('');
    toast('הטעינה נכשלה', true);
    heartbeat();   // the program may be gone
  };
  S.uploading = true;
  x.send(file);
}
