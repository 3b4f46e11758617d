// Starts the real program for a browser test: a temporary HOME, a stand-in
// "browser" on PATH (so no window of its own opens; the test's Chromium is the
// window), and the page opened in headless Chromium.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { refuseAsyncWaits } = require('./wait');

const ROOT = path.resolve(__dirname, '../../..');
const BIN = process.env.LYRAFON_BIN || path.join(ROOT, 'build/lyrafon');
const PORT = 47826;
const BASE = `http://127.0.0.1:${PORT}`;

function sleep(ms) { return new Promise(r => setTimeout(r, ms)); }

async function waitForServer(limitMs = 10000) {
  const end = Date.now() + limitMs;
  while (Date.now() < end) {
    try { await fetch(BASE + '/'); return; } catch { await sleep(50); }
  }
  throw new Error('the program did not start serving');
}

// Waits until the port can be bound: a connection of an earlier test of the
// same file that used it as its own end can hold it in TIME_WAIT for a
// minute, and the program would then hand over to nobody. (Each file has the
// port to itself: run.js starts it in a network of its own.)
async function waitForFreePort(limitMs = 75000) {
  const end = Date.now() + limitMs;
  for (;;) {
    const free = await new Promise(resolve => {
      const probe = net.createServer();
      probe.once('error', () => resolve(false));
      probe.listen(PORT, '127.0.0.1', () => probe.close(() => resolve(true)));
    });
    if (free) return;
    if (Date.now() > end) throw new Error(`port ${PORT} stays taken`);
    await sleep(100);
  }
}

// True when process `pid` holds the socket listening on 127.0.0.1:PORT, so
// the tests never drive someone else's program.
function holdsListener(pid) {
  const local = `0100007F:${PORT.toString(16).toUpperCase()}`;
  const row = fs.readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)
    .map(l => l.trim().split(/\s+/)).find(f => f[1] === local && f[3] === '0A');
  if (!row) return false;
  const want = `socket:[${row[9]}]`;
  const dir = `/proc/${pid}/fd`;
  try {
    return fs.readdirSync(dir).some(fd => { try { return fs.readlinkSync(`${dir}/${fd}`) === want; } catch { return false; } });
  } catch { return false; }
}

// Folders this file made in the temporary folder, removed when it ends: a
// test's home can hold hundreds of megabytes, and runs that left theirs
// behind filled the disk.
const madeFolders = [];
function tempFolder(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  madeFolders.push(dir);
  return dir;
}
process.on('exit', () => {
  for (const dir of madeFolders) fs.rmSync(dir, { recursive: true, force: true });
});

// How many programs this file started that have not ended yet.
let running = 0;

// Refuses to block this process while a program runs: Node's fetch keeps a
// connection to the program open between requests, the program closes one
// left idle for 5 s, and a request sent after a longer block goes out on the
// closed connection and fails ("other side closed"). `what` names the work.
function refuseToBlock(what) {
  if (running > 0) {
    throw new Error(`${what} blocks this process: make it before the program starts (at the file's top)`);
  }
}

// Starts the program. `env` adds variables (e.g. TRANSCRIBE_MOCK: '1',
// GOOGLE_GEMINI_BASE_URL). `home` reuses a home folder (for restarts).
async function startApp({ env = {}, home } = {}) {
  home = home || tempFolder('lyrafon-e2e-');
  const bin = path.join(home, 'stand-in-bin');
  fs.mkdirSync(bin, { recursive: true });
  for (const name of ['chromium', 'xdg-open']) {
    const script = path.join(bin, name);
    fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${home}/${name}.log'\n`);
    fs.chmodSync(script, 0o755);
  }
  const childEnv = { ...process.env, HOME: home, PATH: `${bin}:${process.env.PATH}`, ...env };
  delete childEnv.XDG_DATA_HOME;
  delete childEnv.XDG_CONFIG_HOME;
  if (!('TRANSCRIBE_MOCK' in env)) delete childEnv.TRANSCRIBE_MOCK;
  await waitForFreePort();
  const child = spawn(BIN, [], { env: childEnv, stdio: 'ignore' });
  running++;
  child.once('exit', () => { running--; });
  await waitForServer();
  if (child.exitCode !== null || child.signalCode !== null || !holdsListener(child.pid)) {
    child.kill('SIGKILL');
    throw new Error('another program answers on the port');
  }
  const html = await (await fetch(BASE + '/')).text();
  const token = (html.match(/[0-9a-f]{48}/) || [])[0];
  return {
    home, child, token, base: BASE,
    // A POST to an API route with the token, as the page makes it.
    async api(route, body = {}) {
      const r = await fetch(BASE + route, {
        method: 'POST', headers: { 'X-Token': token }, body: JSON.stringify(body),
      });
      const text = await r.text();
      return { status: r.status, text, json: r.ok ? JSON.parse(text) : undefined };
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {   // not stopped before
        child.kill('SIGKILL');
        await new Promise(r => child.once('exit', r));
      }
    },
  };
}

// Lets headless printing (the PDF export) through the stand-in browser to
// the real Chromium; the app window stays a stand-in.
function realHeadless(home) {
  const script = path.join(home, 'stand-in-bin', 'chromium');
  fs.writeFileSync(script, '#!/bin/sh\ncase "$*" in *--headless*) exec /usr/bin/chromium "$@";; esac\n' +
    `printf '%s\\n' "$@" >> '${home}/chromium.log'\n`);
}

// Headless Chromium from Debian, never a downloaded browser.
async function launchBrowser() {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
}

// Waits until the page loaded (or reloaded) has started: its script runs
// before it has the program's state, and the home view it then shows would
// replace a song a test opened meanwhile.
async function started(page) {
  await page.evaluate(() => Promise.race([booted, new Promise((_, fail) => setTimeout(() =>
    fail(new Error('the page did not start within 20 s')), 20000))]));
}

// One Chromium for all the tests of a file, closed after the last: each test
// opens a context of its own (its own storage and cache, as a fresh profile
// has), which costs half of what starting the browser again does.
let shared = null;
function sharedBrowser() {
  if (!shared) {
    shared = launchBrowser().then(browser => {
      browser.on('disconnected', () => { shared = null; });
      return browser;
    }, e => { shared = null; throw e; });
  }
  return shared;
}
async function closeShared() {
  if (shared) await (await shared).close();
}
// Under node --test the browser ends with the file; a benchmark's ends with
// its session.
const underTestRunner = !!process.env.NODE_TEST_CONTEXT;
if (underTestRunner) require('node:test').after(closeShared);

// Program plus a page at 1280 by 860 opened on it; `ready(app)` runs before
// the page opens (to set the program up as a test needs it).
async function openApp({ ready, ...opts } = {}) {
  const app = await startApp(opts);
  let context;
  try {
    if (ready) await ready(app);
    context = await (await sharedBrowser()).newContext({ viewport: { width: 1280, height: 860 } });
  } catch (e) {
    await app.stop();
    throw e;
  }
  context.on('page', refuseAsyncWaits);
  const page = await context.newPage();
  await page.goto(BASE + '/');
  await started(page);
  return {
    app, context, page,
    async close() {
      await context.close();
      await app.stop();
      if (!underTestRunner) await closeShared();
    },
  };
}

module.exports = { ROOT, BASE, PORT, tempFolder, startApp, refuseToBlock, realHeadless, launchBrowser, openApp, started, sleep };
