
/* ===== Export panel: the karaoke video =====
   "🎬 סרטון קריוקי" opens a dialog of the video's shape, size, background
   and translation; "יצירה" reserves the file's name with the program, and a
   worker (video_worker.js) makes the video and sends it there in pieces
   while the page goes on. A bar shows how far it is and the time left; its
   "ביטול" stops the worker and the program removes what it had. */
const VIDEO_SHAPES = { '16:9': [16, 9], '9:16': [9, 16], '1:1': [1, 1] };
const VIDEO_HEIGHTS = ['720', '1080'];          // the shorter side, in pixels
const VIDEO_BITS_PER_PIXEL = 0.1;               // of each frame, at 30 frames a second
const VIDEO_AUDIO_BITRATE = 160000;
const VIDEO_SIZE_ROOM = 4;                      // the size announced: this many times the bitrates...
const VIDEO_SIZE_EXTRA = 32 << 20;              // ...and this many bytes more
// The containers, each with the codecs it takes, in the order they are tried.
const VIDEO_FORMATS = [
  { container: 'mp4', label: 'MP4 (H.264 ו-AAC)', video: 'avc', audio: 'aac' },
  { container: 'webm', label: 'WebM (VP9 ו-Opus)', video: 'vp9', audio: 'opus' },
];

// The video being made, and the dialog's state; the choices live in S.opts.video.
const video = { worker: null, stream: '', song: null, began: 0, progress: 0, picture: null, pictureName: '',
  format: null, asked: 0 };

// The choices as they apply to the open song: a video song is shown under
// its lines unless the user chose otherwise; a song without pictures falls
// back to the dark background (the choice itself stays remembered).
function videoOpts() {
  const o = Object.assign({ shape: '16:9', height: '720', bg: 'own', trans: true }, S.opts.video || {});
  if (!VIDEO_SHAPES[o.shape]) o.shape = '16:9';
  if (!VIDEO_HEIGHTS.includes(o.height)) o.height = '720';
  if (o.bg === 'own' && !songIsVideo()) o.bg = 'page';
  return o;
}

function setVideoOpt(key, value) {
  S.opts.video = Object.assign({}, S.opts.video || {}, { [key]: value });
  saveOpts();
  drawVideoDialog();
}

// Whether the song on screen can make a video: a line with a time.
function videoOffered() {
  return timedLines(S.lines).some(Boolean);
}

function songIsVideo() {
  return !!S.cur && String(S.cur.mime || '').startsWith('video');
}

// The frame's width and height: even numbers, the shorter side as chosen.
function videoFrameSize(o) {
  const [a, b] = VIDEO_SHAPES[o.shape];
  const short = Number(o.height);
  const long = Math.round(short * Math.max(a, b) / Math.min(a, b) / 2) * 2;
  return a >= b ? { W: long, H: short } : { W: short, H: long };
}

// The first container whose codecs this browser encodes at the size, with
// the codec strings it takes (H.264 High at the lowest level that fits).
async function videoFormat(W, H) {
  const bitrate = Math.round(W * H * 30 * VIDEO_BITS_PER_PIXEL);
  const videoOK = async codec => {
    try {
      return (await VideoEncoder.isConfigSupported({ codec, width: W, height: H, bitrate, framerate: 30 })).supported;
    } catch {
      return false;
    }
  };
  const audioOK = async codec => {
    try {
      const c = { codec, sampleRate: 48000, numberOfChannels: 2, bitrate: VIDEO_AUDIO_BITRATE };
      return (await AudioEncoder.isConfigSupported(c)).supported;
    } catch {
      return false;
    }
  };
  if (typeof VideoEncoder === 'undefined' || typeof AudioEncoder === 'undefined') return null;
  const full = {
    avc: ['avc1.64001f', 'avc1.640028', 'avc1.64002a', 'avc1.640032', 'avc1.640033'],
    vp9: ['vp09.00.31.08', 'vp09.00.40.08', 'vp09.00.41.08', 'vp09.00.50.08'],
  };
  const audio = { aac: 'mp4a.40.2', opus: 'opus' };
  for (const f of VIDEO_FORMATS) {
    if (!(await audioOK(audio[f.audio]))) continue;
    for (const codec of full[f.video]) {
      if (await videoOK(codec)) {
        return { ...f, videoCodec: { codec: f.video, full: codec, bitrate },
          audioCodec: { codec: f.audio, bitrate: VIDEO_AUDIO_BITRATE } };
      }
    }
  }
  return null;
}

/* ----- The dialog ----- */
function openVideo() {
  if (video.worker) {
    toast('כבר נוצר סרטון. אפשר לבטל אותו ולהתחיל מחדש.', true);
    return;
  }
  // A picture is dropped anew for each video.
  if (videoOpts().bg === 'picture' && !video.picture) S.opts.video.bg = 'page';
  rememberFocus('video');
  S.dlg.video = true;
  drawDialogs();
  drawVideoDialog();
  $('vGo').focus();
}

function closeVideo() {
  S.dlg.video = false;
  drawDialogs();
  restoreFocus('video');
}

function drawVideoDialog() {
  const o = videoOpts();
  for (const r of document.querySelectorAll('#videoDlg input[type=radio]')) r.checked = o[r.name.slice(1).toLowerCase()] === r.value;
  $('vBgOwnWrap').hidden = !songIsVideo();
  $('vDrop').hidden = o.bg !== 'picture';
  $('vDropTxt').textContent = video.pictureName ? '🖼️ ' + video.pictureName : 'גררו לכאן תמונה, או לחצו לבחירה';
  $('vTransWrap').hidden = !hasTrans();
  $('vTrans').checked = o.trans !== false;
  const { W, H } = videoFrameSize(o);
  const asked = ++video.asked;
  // The size isolated left to right, or the paragraph would show it as 720×1280.
  const size = '\u2066' + W + '×' + H + '\u2069 · 30 תמונות בשנייה';
  $('vKind').textContent = size;
  $('vGo').disabled = true;
  videoFormat(W, H).then(f => {
    if (asked !== video.asked) return;
    video.format = f;
    $('vKind').textContent = f ? 'ייכתב קובץ ' + f.label + ' · ' + size : 'הדפדפן הזה לא יודע ליצור סרטון בגודל הזה.';
    $('vGo').disabled = !f || (o.bg === 'picture' && !video.picture);
  });
}

async function pickVideoPicture(file) {
  if (!file) return;
  try {
    video.picture = await createImageBitmap(file);
    video.pictureName = file.name;
  } catch {
    toast('אי אפשר לקרוא את התמונה הזו', true);
    return;
  }
  setVideoOpt('bg', 'picture');
}

/* ----- Making it ----- */
// The page's design tokens the frames are drawn with.
function videoLook() {
  const st = getComputedStyle(document.documentElement);
  const v = name => st.getPropertyValue(name).trim();
  return { night: v('--night'), gold: v('--gold'), pale: v('--pale'), ice: '#ffffff', mist: v('--mist'),
    dim: 'rgba(195,205,230,.55)', glow: 'rgba(26,79,196,.35)', veil: 'rgba(7,19,49,.45)',
    font: v('--font'), serif: v('--serif') };
}

async function startVideo() {
  const p = S.cur;
  const f = video.format;
  if (!p || !p.id || !f || video.worker) return;
  const o = videoOpts();
  const { W, H } = videoFrameSize(o);
  $('vGo').disabled = true;
  let started;
  try {
    await settle();
    const length = song.media && Number.isFinite(song.media.duration) ? song.media.duration : 3600;
    const bytes = length * (f.videoCodec.bitrate + f.audioCodec.bitrate) / 8;
    started = await call('/api/export/video/start', {
      id: p.id, ext: f.container, size: Math.ceil(bytes * VIDEO_SIZE_ROOM + VIDEO_SIZE_EXTRA),
      replace: S.opts.eReplace === true,
    });
  } catch (e) {
    $('vGo').disabled = false;
    fail(e);
    return;
  }
  closeVideo();
  const job = {
    origin: location.origin, token: TOKEN, stream: started.stream,
    media: '/media?k=' + TOKEN + '&id=' + encodeURIComponent(p.id),
    W, H, container: f.container, video: f.videoCodec, audio: f.audioCodec,
    useVideo: o.bg === 'own' && songIsVideo(), picture: o.bg === 'picture' ? video.picture : null,
    lines: videoLines(), title: videoText(S.title || p.title || ''), credit: SERVER.credit,
    trans: o.trans !== false && hasTrans(), look: videoLook(),
  };
  Object.assign(video, { stream: started.stream, song: p, began: performance.now(), progress: 0 });
  video.worker = await videoWorker(msg => onVideoMessage(p, msg));
  video.worker.post(job);
  drawVideoProgress();
}

// The lines as the video shows them: their ends as saved, their texts
// without points when the export panel asks for that, the moment each
// comes into view (the lead-in) and its voice's lit colour.
function videoLines() {
  const ends = shownEnds();
  return S.lines.map((l, i) => ({
    ...l, end: ends[i], text: videoText(l.text), trans: videoText(l.trans),
    shown: shownAt(l), lit: voiceColour(l),
  }));
}

function videoText(text) {
  return exportPlain() ? withoutPoints(text) : text;
}

// A worker that runs video_worker.js; where a worker cannot draw (no
// OffscreenCanvas there) the same code runs in the page.
async function videoWorker(onMessage) {
  const src = $('videoWorkerSrc').textContent;
  const url = URL.createObjectURL(new Blob([src], { type: 'text/javascript' }));
  if (typeof OffscreenCanvas !== 'undefined' && typeof Worker !== 'undefined') {
    const w = new Worker(url, { type: 'module' });
    w.onmessage = e => onMessage(e.data);
    w.onerror = e => onMessage({ error: e.message || 'שגיאה' });
    return { post: job => w.postMessage(job), stop: () => w.terminate() };
  }
  await import(url);
  let stopped = false;
  return {
    post: job => globalThis.makeKaraokeVideo(job, m => stopped || onMessage(m)).then(
      done => stopped || onMessage({ done }), err => stopped || onMessage({ error: String(err.message || err) })),
    stop: () => { stopped = true; },
  };
}

function endVideo() {
  if (video.worker) video.worker.stop();
  video.worker = null;
  drawVideoProgress();
}

function onVideoMessage(p, msg) {
  if (!video.worker) return;
  if (msg.progress !== undefined) {
    video.progress = msg.progress;
    drawVideoProgress();
  } else if (msg.done) {
    endVideo();
    exportToast(p, 'video-' + video.format.container, msg.done);
  } else if (msg.error) {
    const stream = video.stream;
    endVideo();
    call('/api/export/video/cancel', { stream }).catch(() => {});
    toast('הסרטון לא נוצר: ' + hebrewMessage(msg.error), true);
  }
}

function stopVideo() {
  if (!video.worker) return;
  const stream = video.stream;
  endVideo();
  call('/api/export/video/cancel', { stream }).catch(() => {});
  toast('הסרטון בוטל');
}

// Seconds as the bar says them: "12 שניות", "3:05 דקות".
function timeLeftText(s) {
  if (s < 60) return Math.max(1, Math.round(s)) + ' שניות';
  const m = Math.floor(s / 60);
  return m + ':' + String(Math.round(s % 60)).padStart(2, '0') + ' דקות';
}

function drawVideoProgress() {
  const on = !!video.worker;
  $('vProg').hidden = !on;
  if (!on) return;
  const p = video.progress;
  $('vBar').value = p;
  $('vProgTxt').textContent = '🎬 ' + (video.song.title || 'סרטון') + ': ' + Math.floor(p * 100) + '%';
  const spent = (performance.now() - video.began) / 1000;
  $('vLeft').textContent = p > 0.02 ? 'נשארו כ-' + timeLeftText(spent / p * (1 - p)) : 'מתחילים…';
}

function wireVideo() {
  for (const r of document.querySelectorAll('#videoDlg input[type=radio]')) {
    r.addEventListener('change', () => {
      if (r.value === 'picture' && !video.picture) $('vPicFile').click();
      setVideoOpt(r.name.slice(1).toLowerCase(), r.value);
    });
  }
  $('vTrans').addEventListener('change', () => setVideoOpt('trans', $('vTrans').checked));
  const drop = $('vDrop');
  drop.addEventListener('click', () => $('vPicFile').click());
  drop.addEventListener('keydown', e => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    $('vPicFile').click();
  });
  drop.addEventListener('dragover', e => e.preventDefault());
  drop.addEventListener('drop', e => {
    e.preventDefault();
    pickVideoPicture(e.dataTransfer && e.dataTransfer.files[0]);
  });
  $('vPicFile').addEventListener('change', () => pickVideoPicture($('vPicFile').files[0]));
  // A page that goes ends its video: the program removes what it had.
  addEventListener('pagehide', () => {
    if (video.worker) call('/api/export/video/cancel', { stream: video.stream }, { keepalive: true }).catch(() => {});
  });
}
