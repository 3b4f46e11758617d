// Runs every browser test file, several at once, each in a network of its own
// (scripts/own-network), so that each has the program's fixed port to itself.
// Prints one line per file as it ends, and the whole output of a file that
// failed; fails when any file fails.
//
//   node run.js [FILE...]      default: every tests/*.test.js
//   LYRAFON_E2E_JOBS=N         files at once (default: one a core and one
//                              more, at most eight; 1 where the machine
//                              allows no namespace)
'use strict';
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const OWN_NETWORK = path.resolve(__dirname, '../../scripts/own-network');
const named = process.argv.slice(2);
const files = named.length ? named
  : fs.readdirSync(path.join(__dirname, 'tests')).filter(f => f.endsWith('.test.js')).sort()
    .map(f => path.join('tests', f));

// The longest files start first, so that the run does not end waiting on one
// long file started last: by the times of the last run where there was one
// (kept beside the build), else by their size.
const TIMES = path.resolve(__dirname, '../../build/e2e-times.json');
let lastTimes = {};
try { lastTimes = JSON.parse(fs.readFileSync(TIMES, 'utf8')); } catch { /* first run */ }
const weight = f => lastTimes[f] ?? fs.statSync(path.join(__dirname, f)).size / 1000;
if (!named.length) files.sort((a, b) => weight(b) - weight(a));

// Each file runs a program and a Chromium, and waits now and then on media
// played in real time: two files keep two cores four-fifths busy, three keep
// them busy. One file a core and one more, at most eight.
const namespaced = spawnSync(OWN_NETWORK, ['--probe']).status === 0;
const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
const jobs = Number(process.env.LYRAFON_E2E_JOBS) ||
  (namespaced ? Math.min(8, cores + 1) : 1);
if (!namespaced) {
  console.log('no network namespace allowed here: the files take turns on port 47826');
}

// A test that hangs fails by name after this long, rather than holding the
// whole run until the machine's own limit (the slowest test takes about a
// minute on two busy cores).
const TEST_TIMEOUT_MS = 5 * 60 * 1000;

function runFile(file) {
  return new Promise(resolve => {
    const started = Date.now();
    const child = spawn(OWN_NETWORK, [process.execPath, '--test', '--test-reporter=spec',
      `--test-timeout=${TEST_TIMEOUT_MS}`, file], {
      cwd: __dirname, env: { ...process.env, LYRAFON_PORT_NOTED: '1' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    child.stdout.on('data', d => { out += d; });
    child.stderr.on('data', d => { out += d; });
    child.on('close', code => resolve({ file, code, out, seconds: (Date.now() - started) / 1000 }));
  });
}

async function main() {
  const started = Date.now();
  const queue = [...files];
  const failed = [];
  const took = {};
  const worker = async () => {
    for (let file; (file = queue.shift()) !== undefined;) {
      const r = await runFile(file);
      console.log(`${r.code === 0 ? 'ok    ' : 'FAILED'} ${r.file} (${r.seconds.toFixed(1)} s)`);
      took[r.file] = Math.round(r.seconds * 10) / 10;
      if (r.code !== 0) {
        failed.push(r.file);
        process.stdout.write(r.out.replace(/^/gm, '    ') + '\n');
      }
    }
  };
  const width = Math.min(jobs, files.length);
  await Promise.all(Array.from({ length: width }, worker));
  const total = ((Date.now() - started) / 1000).toFixed(1);
  console.log(`${files.length - failed.length} of ${files.length} files passed in ${total} s, ${width} at once`);
  if (fs.existsSync(path.dirname(TIMES))) {
    fs.writeFileSync(TIMES, JSON.stringify({ ...lastTimes, ...took }, null, 1) + '\n');
  }
  if (failed.length) {
    console.log('failed: ' + failed.join(' '));
    process.exitCode = 1;
  }
}

main();
