// Floods of hostile connections against the running program: its resident
// memory and threads at the peak of each flood, and the latency of the
// page's ping (a fresh connection each time) during it, beside the same
// figures idle. Prints result lines (see lib.sh).
//   node bench/flood.js PID TOKEN [SECONDS_PER_FLOOD]
'use strict';
const fs = require('fs');
const net = require('net');
const http = require('http');

const [pid, token] = process.argv.slice(2, 4);
const seconds = Number(process.argv[4] || 5);
const port = 47826;
const host = `127.0.0.1:${port}`;

function status() {
  const text = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (k) => Number(new RegExp(`^${k}:\\s+(\\d+)`, 'm').exec(text)[1]);
  return { rssKiB: field('VmRSS'), threads: field('Threads') };
}

function ping() {
  return new Promise((resolve) => {
    const start = process.hrtime.bigint();
    const req = http.request({ host: '127.0.0.1', port, path: '/api/ping', method: 'POST', agent: false,
      headers: { 'X-Token': token, 'Content-Type': 'application/json', 'Content-Length': 2 } }, (res) => {
      res.resume();
      res.on('end', () => resolve({ ok: res.statusCode === 200, why: res.statusCode, ms: Number(process.hrtime.bigint() - start) / 1e6 }));
    });
    req.on('error', (e) => resolve({ ok: false, why: e.code, ms: Number(process.hrtime.bigint() - start) / 1e6 }));
    req.end('{}');
  });
}

// Keeps `count` connections open, each made by `open`, reopening any that
// the server closes, until `stop()` is called.
function hold(count, open) {
  let stopped = false;
  const sockets = new Set();
  const one = () => {
    if (stopped) return;
    const s = net.connect(port, '127.0.0.1');
    sockets.add(s);
    s.on('error', () => {});
    s.on('close', () => { sockets.delete(s); setTimeout(one, 5); });
    s.on('connect', () => open(s));
  };
  for (let i = 0; i < count; i++) one();
  return () => { stopped = true; for (const s of sockets) s.destroy(); };
}

const floods = {
  'idle connections (2,000)': () => hold(2000, () => {}),
  'slow heads, a byte every 0.5 s (2,000)': () => hold(2000, (s) => {
    s.write('GET / HTTP/1.1\r\nX-Slow: ');
    const t = setInterval(() => s.writable ? s.write('a') : clearInterval(t), 500);
    s.on('close', () => clearInterval(t));
  }),
  'a 70 KiB field, again and again (64)': () => hold(64, (s) => {
    s.write(`GET / HTTP/1.1\r\nHost: ${host}\r\nX-Big: ${'a'.repeat(70000)}\r\n\r\n`);
  }),
  'a chunk-size line that never ends (64)': () => hold(64, (s) => {
    s.write(`POST /api/upload HTTP/1.1\r\nHost: ${host}\r\nX-Token: ${token}\r\nX-Name: a.mp3\r\n` +
      'Transfer-Encoding: chunked\r\n\r\n');
    const junk = 'f'.repeat(65536);
    const more = () => { while (s.writable && s.write(junk)) {} };
    s.on('drain', more);
    more();
  }),
  'clients that never read (64)': () => hold(64, (s) => {
    s.pause();
    s.write(`GET / HTTP/1.1\r\nHost: ${host}\r\n\r\n`.repeat(200));
  }),
};

async function measure(seconds, start) {
  const stop = start ? start() : null;
  const end = Date.now() + seconds * 1000;
  let peak = status();
  const sampler = setInterval(() => {
    const now = status();
    peak = { rssKiB: Math.max(peak.rssKiB, now.rssKiB), threads: Math.max(peak.threads, now.threads) };
  }, 20);
  const times = [];
  let failed = 0;
  const why = {};
  while (Date.now() < end) {
    const r = await ping();
    if (r.ok) times.push(r.ms); else { failed++; why[r.why] = (why[r.why] || 0) + 1; }
    await new Promise((res) => setTimeout(res, 20));
  }
  clearInterval(sampler);
  if (stop) stop();
  times.sort((a, b) => a - b);
  return { ...peak, median: times[Math.floor(times.length / 2)], slowest: times[times.length - 1], failed, why };
}

function result(figure, ours, reference) {
  process.stdout.write(`result\t${figure}\t${ours}\t${reference}\tidle\n`);
}

(async () => {
  const idle = await measure(seconds, null);
  process.stderr.write(`flood: idle ${JSON.stringify(idle)}\n`);
  for (const [name, start] of Object.entries(floods)) {
    const f = await measure(seconds, start);
    process.stderr.write(`flood: ${name} ${JSON.stringify(f)}\n`);
    result(`flood, ${name}: peak resident memory (MiB)`, (f.rssKiB / 1024).toFixed(1), (idle.rssKiB / 1024).toFixed(1));
    result(`flood, ${name}: peak threads`, f.threads, idle.threads);
    result(`flood, ${name}: ping median (ms)`, f.median.toFixed(2), idle.median.toFixed(2));
    result(`flood, ${name}: slowest ping (ms)`, f.slowest.toFixed(2), idle.slowest.toFixed(2));
    result(`flood, ${name}: pings not answered`, f.failed, idle.failed);
    await new Promise((res) => setTimeout(res, 1000));  // the flood's connections end
  }
})();
