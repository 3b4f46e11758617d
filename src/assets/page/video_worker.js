
/* ===== Karaoke video: making the file =====
   The worker's side of the karaoke video (video.js starts it): decodes the
   song's sound and, for a video song, its pictures in a stream; draws each
   frame (video_draw.js) on an OffscreenCanvas; encodes both with WebCodecs
   and muxes them with Mediabunny; and sends the file to the program in
   ordered pieces as it grows. Nothing holds the whole file, the whole sound
   or more than a few frames.
   The sound is read with a sample sink and written through a sample source
   rather than with Mediabunny's Conversion: the output's video track is drawn
   here, frame by frame, and the two tracks must be fed in step so that the
   muxer holds no more than a second of either. */
const VIDEO_FPS = 30;
const PIECE_BYTES = 1 << 20;       // what one piece sends at most
const HEAD_BYTES = 64 * 1024;      // the file's start, kept to be written again at the end
const AUDIO_AHEAD = 1;             // seconds of sound fed ahead of the pictures
const PROGRESS_EVERY = 15;         // frames between two reports
const READ_CACHE = 16 << 20;       // bytes of the song's file kept while it is read
// A read of the song's file that fails is tried again three times, then
// given up (the program is gone); the library's own default tries for ever.
const readRetry = attempts => (attempts < 3 ? 0.5 * 2 ** attempts : null);

// The file in ordered pieces: bytes that follow the last ones go out in
// pieces of PIECE_BYTES; the muxer's later writes over the file's start
// (its sizes and duration, known only at the end) land in a copy of the
// head, which the finish sends.
function pieceWriter(job) {
  const head = new Uint8Array(HEAD_BYTES);
  let headLen = 0;
  let sent = 0;            // bytes the program holds
  let buf = new Uint8Array(PIECE_BYTES);
  let bufLen = 0;          // bytes after `sent` waiting to go
  const headers = { 'X-Token': job.token, 'Content-Type': 'application/octet-stream' };
  const post = async (route, bytes) => {
    const r = await fetch(job.origin + route, { method: 'POST', headers, body: bytes });
    const text = await r.text();
    if (!r.ok) throw new Error(text.trim() || 'שגיאה');
    return JSON.parse(text);
  };
  const flush = async () => {
    if (!bufLen) return;
    const bytes = buf.slice(0, bufLen);
    await post('/api/export/video/piece?s=' + job.stream + '&at=' + sent, bytes);
    sent += bufLen;
    bufLen = 0;
  };
  const write = async (data, at) => {
    const end = sent + bufLen;
    if (at < end) {
      // A write over bytes already made: in the head, or in the waiting bytes.
      const over = Math.min(data.length, end - at);
      for (let k = 0; k < over; k++) {
        const p = at + k;
        if (p < headLen) head[p] = data[k];
        if (p >= sent) buf[p - sent] = data[k];
        else if (p >= headLen) throw new Error('הסרטון נכתב שלא לפי הסדר');
      }
      if (over === data.length) return;
      data = data.subarray(over);
      at += over;
    }
    if (at > end) throw new Error('הסרטון נכתב שלא לפי הסדר');
    while (data.length) {
      const room = PIECE_BYTES - bufLen;
      const take = Math.min(room, data.length);
      buf.set(data.subarray(0, take), bufLen);
      // The head as made, to be written again with the muxer's later changes.
      for (let k = 0; k < take && sent + bufLen + k < HEAD_BYTES; k++) head[sent + bufLen + k] = data[k];
      headLen = Math.max(headLen, Math.min(HEAD_BYTES, sent + bufLen + take));
      bufLen += take;
      data = data.subarray(take);
      if (bufLen === PIECE_BYTES) await flush();
    }
  };
  return {
    stream: new WritableStream({ write: chunk => write(chunk.data, chunk.position) }),
    async finish() {
      await flush();
      return post('/api/export/video/finish?s=' + job.stream, head.slice(0, Math.min(headLen, sent)));
    },
  };
}

// A canvas to draw on: off screen where the browser has one, else an
// element of the page (the page runs this file itself then).
function makeCanvas(W, H) {
  if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(W, H);
  const c = document.createElement('canvas');
  c.width = W;
  c.height = H;
  return c;
}

// The background drawn under every frame: the page's dark one, or a
// picture covering the frame, dimmed so that the lines read over it.
function backdrop(W, H, look, picture) {
  const c = makeCanvas(W, H);
  const g = c.getContext('2d');
  g.fillStyle = look.night;
  g.fillRect(0, 0, W, H);
  if (picture) {
    coverDraw(g, picture, picture.width, picture.height, W, H);
    g.fillStyle = look.veil;
    g.fillRect(0, 0, W, H);
  } else {
    const r = Math.max(W, H) * 0.7;
    const glow = g.createRadialGradient(W / 2, H * 0.45, 0, W / 2, H * 0.45, r);
    glow.addColorStop(0, look.glow);
    glow.addColorStop(1, 'rgba(26,79,196,0)');
    g.fillStyle = glow;
    g.fillRect(0, 0, W, H);
  }
  return c;
}

function coverDraw(g, img, w, h, W, H) {
  const s = Math.max(W / w, H / h);
  g.drawImage(img, (W - w * s) / 2, (H - h * s) / 2, w * s, h * s);
}

// Makes the video `job` describes (video.js: videoJob); `report` receives
// {progress} now and then. Resolves with the finish's answer.
async function makeVideo(job, report) {
  const M = await import(job.origin + '/lib/mediabunny.js');
  const { W, H } = job;
  const input = new M.Input({ source: new M.UrlSource(job.origin + job.media, { maxCacheSize: READ_CACHE, getRetryDelay: readRetry }), formats: M.ALL_FORMATS });
  const audioTrack = await input.getPrimaryAudioTrack();
  const videoTrack = job.useVideo ? await input.getPrimaryVideoTrack() : null;
  const duration = await input.computeDuration();
  if (!(duration > 0)) throw new Error('לא הצלחנו לקרוא את השיר');

  const writer = pieceWriter(job);
  const output = new M.Output({
    format: job.container === 'mp4' ? new M.Mp4OutputFormat({ fastStart: 'fragmented' }) : new M.WebMOutputFormat(),
    target: new M.StreamTarget(writer.stream),
  });
  const canvas = makeCanvas(W, H);
  const ctx = canvas.getContext('2d');
  const videoSource = new M.CanvasSource(canvas, {
    codec: job.video.codec, fullCodecString: job.video.full, bitrate: job.video.bitrate,
    keyFrameInterval: 2, latencyMode: 'realtime',
  });
  output.addVideoTrack(videoSource, { frameRate: VIDEO_FPS });
  let audioSource = null;
  if (audioTrack) {
    audioSource = new M.AudioSampleSource({
      codec: job.audio.codec, bitrate: job.audio.bitrate,
      transform: { sampleRate: 48000, numberOfChannels: 2 },
    });
    output.addAudioTrack(audioSource);
  }
  await output.start();

  const scene = videoScene(job.lines, job);
  const plain = backdrop(W, H, job.look, job.picture);
  const veiled = (g, frame) => {
    g.fillStyle = job.look.night;
    g.fillRect(0, 0, W, H);
    if (frame) g.drawImage(frame, 0, 0, W, H);
    g.fillStyle = job.look.veil;
    g.fillRect(0, 0, W, H);
  };

  const frames = Math.max(1, Math.ceil(duration * VIDEO_FPS - 1e-6));
  const sound = audioTrack ? new M.AudioSampleSink(audioTrack).samples(0, Infinity) : null;
  let soundUntil = 0;
  let soundDone = !sound;
  const feedSound = async until => {
    while (!soundDone && soundUntil < until) {
      const r = await sound.next();
      if (r.done) {
        soundDone = true;
        break;
      }
      soundUntil = r.value.timestamp + r.value.duration;
      await audioSource.add(r.value);
      r.value.close();
    }
  };
  let pictures = null;
  if (videoTrack) {
    const sink = new M.CanvasSink(videoTrack, { width: W, height: H, fit: 'cover', poolSize: 2 });
    pictures = sink.canvasesAtTimestamps((function* () {
      for (let f = 0; f < frames; f++) yield f / VIDEO_FPS;
    })());
  }

  try {
    for (let f = 0; f < frames; f++) {
      const t = f / VIDEO_FPS;
      await feedSound(t + AUDIO_AHEAD);
      if (pictures) {
        const r = await pictures.next();
        const frame = r.done ? null : r.value;
        drawVideoFrame(ctx, scene, t, job.look, g => veiled(g, frame && frame.canvas));
      } else {
        drawVideoFrame(ctx, scene, t, job.look, g => g.drawImage(plain, 0, 0));
      }
      await videoSource.add(t, 1 / VIDEO_FPS);
      if (f % PROGRESS_EVERY === 0) report({ progress: f / frames });
    }
    await feedSound(Infinity);
    if (pictures) await pictures.return();
    videoSource.close();
    if (audioSource) audioSource.close();
    await output.finalize();
  } catch (e) {
    await output.cancel().catch(() => {});
    throw e;
  }
  report({ progress: 1 });
  return writer.finish();
}

// As the worker: one job a message. Without a worker (a browser that draws
// on no OffscreenCanvas there) the page imports this file and calls it.
if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
  self.onmessage = e => {
    makeVideo(e.data, m => postMessage(m)).then(
      done => postMessage({ done }),
      err => postMessage({ error: String((err && err.message) || err) }));
  };
} else {
  globalThis.makeKaraokeVideo = makeVideo;
}
