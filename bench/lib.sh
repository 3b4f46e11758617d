# Shared by the benchmark scripts (sourced, not run).
#
# A figure script prints its figures as result lines on stdout:
#   result<TAB>figure<TAB>ours<TAB>reference<TAB>reference's name
# and everything else on stderr. `bench/run` gathers the result lines into
# its table; run alone, a script's result lines are its report.

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$bench_dir/.." && pwd)
build=${LYRAFON_BENCH_BUILD:-$root/build-bench}
bin=${LYRAFON_BIN:-$build/lyrafon}
fetch=$build/bench/bench_fetch
port=47826
base=http://127.0.0.1:$port

say() { echo "$*" >&2; }

# Prints one result line: figure, ours, reference, reference's name.
result() { printf 'result\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4"; }

# The median of the numbers on stdin, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { print "nan"; exit }
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Arithmetic with a fixed number of decimals: calc 2 '1 / 3'.
calc() { awk "BEGIN { printf \"%.$1f\", $2 }"; }

# Re-runs the calling script under the port lock that every program start on
# this machine shares, unless it already holds it.
take_port_lock() {
  if [[ -z "${LYRAFON_PORT_LOCKED:-}" ]]; then
    exec env LYRAFON_PORT_LOCKED=1 flock /tmp/lyrafon-port-47826.lock "$0" "$@"
  fi
}

# Makes the script's scratch folder `work`; it and everything registered in
# `cleanups` go when the script ends. Call it after `take_port_lock`.
begin() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/lyrafon-bench-XXXXXX")
  cleanups=()
  trap cleanup EXIT
}
cleanup() {
  local i
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
  rm -rf "$work"
}

# Stand-ins for the browser and the opener on PATH, so that no window opens.
# A headless print (the PDF export) goes on to the real Chromium.
make_stand_ins() {
  local dir=$1
  mkdir -p "$dir"
  cat >"$dir/chromium" <<'EOF'
#!/bin/sh
for a in "$@"; do
  case "$a" in --print-to-pdf=*) exec /usr/bin/chromium "$@" ;; esac
done
exit 0
EOF
  printf '#!/bin/sh\nexit 0\n' >"$dir/xdg-open"
  chmod +x "$dir/chromium" "$dir/xdg-open"
}

# The environment the program runs in, as a command prefix in the array
# penv: a home of its own and the stand-ins.
program_env() {  # home
  make_stand_ins "$1/stand-in-bin"
  penv=(env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_DOCUMENTS_DIR -u TRANSCRIBE_MOCK
    HOME="$1" PATH="$1/stand-in-bin:$PATH")
}

# Starts the program over a fresh home, with the environment changed further
# by the VAR=value arguments; sets prog_pid, prog_home and token.
start_program() {
  prog_home=$(mktemp -d "$work/home-XXXXXX")
  program_env "$prog_home"
  "${penv[@]}" "$@" "$bin" </dev/null >/dev/null 2>&1 &
  prog_pid=$!
  cleanups+=("stop_program $prog_pid")
  local i
  for i in $(seq 200); do
    curl -s -o /dev/null "$base/" && break
    sleep 0.05
  done
  # The page whole first: a reader that stops at the first match would cut
  # curl off, and the pipe would fail under pipefail.
  local page
  page=$(curl -s "$base/" || true)
  token=$(grep -o -m1 '[0-9a-f]\{48\}' <<<"$page" || true)
  [[ -n "$token" ]] || { say "the program did not start"; exit 1; }
  # The heartbeat of an open page: without it the program ends itself 45 s
  # after the last API call.
  while sleep 10; do api /api/ping '{}' >/dev/null || true; done &
  heartbeat_pid=$!
  cleanups+=("kill $heartbeat_pid 2>/dev/null")
}

stop_program() {  # pid
  kill "$1" 2>/dev/null && wait "$1" 2>/dev/null
  return 0
}

# A POST to an API route with the token, as the page makes it.
api() {  # route body
  curl -s -f -X POST -H "X-Token: $token" --data-binary "$2" "$base$1"
}

# Makes the benchmark song (or its first `count` lines) a project of the
# running program: uploads `media` (default: a few random bytes as an .mp3),
# then writes the lines into its record (`load_lines`). Sets id.
load_song() {  # [media] [count]
  local media=${1:-}
  if [[ -z $media ]]; then
    media=$work/tiny.mp3
    head -c 4096 /dev/urandom >"$media"
  fi
  id=$(curl -s -f -X POST -T "$media" -H "X-Token: $token" -H "X-Name: ${media##*/}" \
    -H "Expect:" "$base/api/upload" | grep -o '"id":"[0-9a-f]*"' | cut -d'"' -f4)
  [[ -n $id ]] || { say "the upload failed"; exit 1; }
  load_lines "$id" "${2:-2000}"
}

# Writes the benchmark song's title and lines (the first `count`) into the
# record of project `id` on disk. The page could not save a song this size
# itself ("/api/project/save" takes at most 2 MiB), but a transcription can
# store one.
load_lines() {  # id [count]
  node -e '
    const fs = require("fs");
    const { benchLines, TITLE } = require(process.argv[1]);
    const file = process.argv[2];
    const p = JSON.parse(fs.readFileSync(file, "utf8"));
    p.title = TITLE;
    p.translate = true;
    p.lines = benchLines(Number(process.argv[3]));
    fs.writeFileSync(file, JSON.stringify(p, null, 2));
  ' "$bench_dir/song.js" "$prog_home/.local/share/Lyrafon/projects/$1/project.json" "${2:-2000}"
}

# Resident memory of a process, in KiB (VmRSS or VmHWM).
proc_kib() { awk -v k="$2:" '$1 == k { print $2 }' "/proc/$1/status"; }

# CPU time (user and system) of a process, in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

# The CPU milliseconds that the processes `pids` (comma-separated) use over
# the next `seconds`: perf's task-clock where perf may watch them (every
# thread, to the microsecond), else the kernel's tick counts (10 ms steps).
cpu_ms_over() {  # pids seconds
  local out=$work/perf-$RANDOM t0=0 t1=0 p
  if command -v perf >/dev/null &&
    perf stat -e task-clock -x, -o "$out" -p "$1" -- sleep "$2" 2>/dev/null &&
    grep -q '^[0-9.]*,msec,task-clock' "$out"; then
    awk -F, '$3 == "task-clock" { printf "%.1f", $1 }' "$out"
    return
  fi
  if [[ -s $out ]] && grep -q 'not counted' "$out"; then echo 0; return; fi
  for p in ${1//,/ }; do t0=$((t0 + $(cpu_ticks "$p"))); done
  sleep "$2"
  for p in ${1//,/ }; do t1=$((t1 + $(cpu_ticks "$p"))); done
  calc 1 "($t1 - $t0) * 1000 / $(getconf CLK_TCK)"
}

# A minimal nginx configuration under `prefix`: one worker, every path of its
# own (no system folder), serving the folder `docroot` on `nport`, with
# sendfile as any real setup has it. Not tcp_nopush: with kept-alive range
# requests it holds each reply back until the client's delayed ACK (~40 ms).
nginx_conf() {  # prefix docroot nport [extra server directives]
  local prefix=$1
  mkdir -p "$prefix/logs" "$prefix/tmp"
  {
    [[ $(id -u) -eq 0 ]] && echo "user root root;"
    cat <<EOF
worker_processes 1;
pid $prefix/nginx.pid;
error_log $prefix/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 100000;
  default_type application/octet-stream;
  client_body_temp_path $prefix/tmp/body;
  proxy_temp_path $prefix/tmp/proxy;
  fastcgi_temp_path $prefix/tmp/fastcgi;
  uwsgi_temp_path $prefix/tmp/uwsgi;
  scgi_temp_path $prefix/tmp/scgi;
  server {
    listen 127.0.0.1:$3;
    root $2;
    ${4:-}
  }
}
EOF
  } >"$prefix/nginx.conf"
}

# The command that runs that nginx in the foreground, into the array nginx.
nginx_command() {  # prefix
  nginx=(/usr/sbin/nginx -p "$1" -c "$1/nginx.conf" -e "$1/logs/error.log" -g 'daemon off;')
}

# A free TCP port on the loopback address.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits until `url` answers 200.
wait_200() {  # url
  local i
  for i in $(seq 200); do
    [[ $(curl -s -o /dev/null -w '%{http_code}' "$1") == 200 ]] && return 0
    sleep 0.05
  done
  say "no answer from $1"
  return 1
}
