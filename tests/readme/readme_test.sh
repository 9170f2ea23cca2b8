#!/usr/bin/env bash
# Types the README's commands as a newcomer would and checks what they do.
# Every command run as "shown" must stand in README.md word for word, so the
# text and the programs cannot drift apart. Paths the README gives as
# build/release/ are this configuration's build folder.
# Usage: readme_test.sh SOURCE_DIR BUILD_DIR
set -u
src=$1
build=$2
readme=$src/README.md
work=$(mktemp -d /tmp/readme_test.XXXXXX)
run_pid=
xvfb_pid=
stop() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$1" 2>/dev/null
  fi
}
cleanup() {
  stop "$run_pid"
  stop "$xvfb_pid" # a client still running on it ends with its display
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
# ended_with_this CMD...: runs CMD (in place of the shell it is started in)
# so that it gets SIGTERM when this script ends, even by SIGKILL where no
# trap runs: a display or server it started never outlives it.
ended_with_this() {
  if command -v setpriv > /dev/null; then exec setpriv --pdeathsig TERM "$@"; else exec "$@"; fi
}
fail() { echo "FAIL: $*"; exit 1; }
export BKM_IP_SERVICE_HOST=off

# shown CMD: the README shows CMD as typed.
shown() { grep -qF -- "$1" "$readme" || fail "the README does not show: $1"; }
# try STATUS CMD: runs CMD in the current folder, output in $work/out; its
# status must be STATUS.
try() {
  local want=$1 cmd=$2 rc
  bash -c "${cmd//build\/release\//$build/}" > "$work/out" 2>&1
  rc=$?
  [ "$rc" = "$want" ] || { cat "$work/out"; fail "\"$cmd\" exited $rc, not $want"; }
}
# typed STATUS CMD: a command the README shows, run as typed.
typed() { shown "$2"; try "$1" "$2"; }
says() { grep -qF -- "$1" "$work/out" || { cat "$work/out"; fail "no \"$1\" in the output"; }; }
# wait_for SECONDS CMD: polls CMD until it holds; false at the time limit.
wait_for() {
  local end=$((SECONDS + $1))
  while ! eval "$2"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# ---- Every ctest command shown, typed in the project folder, finds tests
# (listed with -N, not run): a command without the build folder would find
# none and still end with status 0. The project folder is stood in for by
# one whose build/release is this build (ctest leaves a Testing folder where
# it finds nothing).
proj=$work/project
mkdir -p "$proj/build"
ln -s "$build" "$proj/build/release"
cp "$src"/CTestTestfile.cmake "$proj/" 2> /dev/null
while read -r cmd; do
  dir=$(sed -n 's/.*--test-dir \([^ ]*\).*/\1/p' <<< "$cmd")
  if [ -n "$dir" ] && [ ! -e "$proj/$dir" ]; then
    [ -d "$src/$dir" ] || continue # another configuration, not built here
    ln -s "$src/$dir" "$proj/$dir"
  fi
  (cd "$proj" && bash -c "$cmd -N") > "$work/out" 2>&1 || { cat "$work/out"; fail "\"$cmd\" failed"; }
  grep -q "^Total Tests: [1-9]" "$work/out" || { cat "$work/out"; fail "\"$cmd\" finds no test in the project folder"; }
done < <({
  grep -o '`ctest [^`]*`' "$readme" | tr -d '`'
  sed -n 's/^    \(ctest [^#]*\).*/\1/p' "$readme"
} | sed 's/[[:space:]]*$//' | sort -u)

cd "$work" || exit 1

# ---- maptool: each verb, z counted down from 0 at the top.
typed 0 "build/release/tools/maptool/maptool flat flat.vxl 30"
typed 0 "build/release/tools/maptool/maptool check --strict flat.vxl"
# Ground at z 30 fills z 30..63 of every one of the 512 x 512 columns.
says "solid voxels: $((512 * 512 * (64 - 30)))"
says "ground z: 30..30"
typed 0 "build/release/tools/maptool/maptool gen 7 gen7.vxl"
typed 0 "build/release/tools/maptool/maptool floating gen7.vxl"
typed 0 "build/release/tools/maptool/maptool hills hills.vxl 3"
typed 0 "build/release/tools/maptool/maptool pillars pillars.vxl 3 100"
typed 0 "build/release/tools/maptool/maptool random random.vxl 3 500"
for m in gen7 hills pillars random; do
  try 0 "build/release/tools/maptool/maptool check $m.vxl"
  says "valid"
done
# What each verb does not take is refused by name, and nothing is written.
typed 2 "build/release/tools/maptool/maptool flat x.vxl abc"
says 'GROUND must be a whole number from 0 to 63, not "abc"'
while IFS='|' read -r cmd what; do
  try 2 "build/release/tools/maptool/maptool $cmd"
  says "$what"
done <<'EOF'
flat x.vxl 64|GROUND must be a whole number from 0 to 63, not "64"
flat x.vxl -1|GROUND must be a whole number from 0 to 63, not "-1"
hills x.vxl abc|SEED must be a whole number
hills x.vxl 4294967296|SEED must be a whole number
pillars x.vxl 1 -5|COUNT must be a whole number from 0 to
pillars x.vxl 1 5x|COUNT must be a whole number from 0 to
random x.vxl 1 2e3|EDITS must be a whole number from 0 to
random x.vxl q 10|SEED must be a whole number
gen abc x.vxl|SEED must be a whole number
flat x.vxl 30 40|usage: maptool
check|usage: maptool
floating a.vxl b.vxl|usage: maptool
EOF
[ ! -e x.vxl ] || fail "a refused maptool command wrote x.vxl"

# ---- assetsheet: one part, and a part that does not exist.
typed 0 "build/release/tools/assetgen/assetsheet build/release/dist models.png models"
# The PNG's header holds its width and height (big-endian), both non-zero.
read -r w h < <(od -An -tu1 -j16 -N8 models.png | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
[ "${w:-0}" -gt 0 ] && [ "${h:-0}" -gt 0 ] || fail "models.png is ${w}x${h}"
try 2 "build/release/tools/assetgen/assetsheet build/release/dist bogus.png bogus"
says '"bogus" is not a part'
[ ! -e bogus.png ] || fail "assetsheet wrote a picture for a part that does not exist"

# ---- bench_renderer's loop (without --speed) and a view it does not have.
if [ -x "$build/bench/renderer/bench_renderer" ]; then
  shown "build/release/bench/renderer/bench_renderer --loop level0,ref0,down30 800x600 50"
  try 0 "build/release/bench/renderer/bench_renderer --loop level0,ref0,down30 320x240 2"
  for v in level0 ref0 down30; do says "$v 320x240:"; done
  try 2 "build/release/bench/renderer/bench_renderer --loop level0,level8 320x240 2"
  says '"level8" is not a view'
  grep -q "level0 320x240" "$work/out" && fail "bench_renderer drew before refusing a view"
fi

# ---- The one number the client takes for an address: bytes reversed.
typed 0 'IFS=. read -r a b c d <<< 192.168.1.20; echo $(( d << 24 | c << 16 | b << 8 | a ))'
[ "$(cat out)" = $((20 * 16777216 + 1 * 65536 + 168 * 256 + 192)) ] || fail "address number $(cat out)"
try 0 'IFS=. read -r a b c d <<< 127.0.0.1; echo $(( d << 24 | c << 16 | b << 8 | a ))'
[ "$(cat out)" = 16777343 ] || fail "127.0.0.1 is $(cat out), not the README's 16777343"

# ---- scripts/run.sh in a copy of the tree whose build is already done: the
# build step only records what it was asked to build.
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build/release"
cp "$src/scripts/run.sh" "$tree/scripts/"
printf '#!/bin/sh\n' > "$tree/scripts/deps.sh"
printf '#!/bin/sh\necho "$@" >> "%s"\n' "$work/built" > "$tree/scripts/build.sh"
chmod +x "$tree/scripts/"*.sh
mkdir "$tree/build/release/dist"
for f in "$build"/dist/*; do
  case "${f##*/}" in vxl | logs) ;; *) cp -r "$f" "$tree/build/release/dist/" ;; esac
done
cd "$tree" || exit 1
dist=$tree/build/release/dist
# stand_in_client: the client becomes a script that records being started;
# real_client puts the program back.
stand_in_client() {
  mv "$dist/client" "$work/client.real"
  printf '#!/bin/sh\necho "$@" >> "%s"\n' "$work/client.started" > "$dist/client"
  chmod +x "$dist/client"
}
real_client() { mv -f "$work/client.real" "$dist/client"; }

# A free UDP port for the server.
port=
for _ in $(seq 1 50); do
  p=$((20000 + RANDOM % 30000))
  if ! ss -Hlun "sport = :$p" 2>/dev/null | grep -q .; then port=$p; break; fi
done
[ -n "$port" ] || fail "no free port"
shown "cp game/server/server_config.example.ini my.ini"
cp "$src/game/server/server_config.example.ini" my.ini
sed -i "s/^\(\s*port\s*=\).*/\1 $port/" my.ini
grep -q "^port = $port\$" my.ini || fail "the example settings have no port line"
sed "s/^\(\s*port\s*=\).*/\1 abc/" my.ini > bad.ini

# A settings file that is not there: a message naming it, nothing built.
typed 1 "scripts/run.sh nosuch.ini"
says "run.sh: the settings file nosuch.ini does not exist or cannot be read."
[ ! -e "$work/built" ] || fail "run.sh built before checking its settings file"

# A relative settings file, no display: the server alone on that file's port,
# after building only what the game needs; "quit" on its console stops it.
shown "scripts/run.sh my.ini"
mkfifo "$work/console"
(ended_with_this env -u DISPLAY -u WAYLAND_DISPLAY scripts/run.sh my.ini) < "$work/console" > "$work/run.out" 2>&1 &
run_pid=$!
exec 3> "$work/console"
wait_for 120 "grep -q 'The server is running' '$work/run.out' || ! kill -0 $run_pid 2>/dev/null" ||
  { cat "$work/run.out"; fail "the server did not start within 120 s"; }
grep -q "Server started on port $port\." "$work/run.out" || { cat "$work/run.out"; fail "not on port $port"; }
grep -q "no display" "$work/run.out" || fail "run.sh did not say it starts the server alone"
[ "$(cat "$work/built")" = "release server client client_assets" ] || fail "run.sh built: $(cat "$work/built")"

# A second run.sh while that server holds the port, with a display named:
# its own server stops on the taken port (status 255) and run.sh with it,
# and no client is started (it would have joined the other game). The
# client is a stand-in here that records being started.
stand_in_client
DISPLAY=:bkm-none timeout 120 bash -c 'scripts/run.sh my.ini < /dev/null 2>&1 | cat > "$0"; exit ${PIPESTATUS[0]}' "$work/out"
rc=$?
[ "$rc" = 255 ] || { cat "$work/out"; fail "run.sh beside another server on its port exited $rc, not 255"; }
says "Could not create the server host on port $port: Address already in use."
[ ! -e "$work/client.started" ] || fail "run.sh started a client against another program's server: $(cat "$work/client.started")"
real_client
echo quit >&3
exec 3>&-
wait_for 60 "! kill -0 $run_pid 2>/dev/null" || fail "the server did not quit"
wait "$run_pid"
rc=$?
run_pid=
[ "$rc" = 0 ] || { cat "$work/run.out"; fail "run.sh exited $rc after quit"; }

# With a display: the client starts once the server listens and joins it; a
# missing sound device is one line of the client's own, not the audio
# libraries' screenful.
if command -v Xvfb >/dev/null; then
  display=
  for n in $(seq $((300 + $$ % 50)) 399); do
    # Taken while its lock names a running server; a lock left by a server
    # that was killed is taken over by the next.
    if [ -e "/tmp/.X$n-lock" ]; then
      holder=$(tr -d ' ' < "/tmp/.X$n-lock" 2>/dev/null)
      { [ -z "$holder" ] || kill -0 "$holder" 2>/dev/null; } && continue
    fi
    (ended_with_this Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp -noreset) > /dev/null 2>&1 &
    xvfb_pid=$!
    # Ours once the lock names it and it answers (not another test's server
    # that took the number a moment before, nor a socket a killed one left).
    if wait_for 30 "! kill -0 $xvfb_pid 2>/dev/null || { [ \"\$(tr -d ' ' < /tmp/.X$n-lock 2>/dev/null)\" = $xvfb_pid ] && xdpyinfo -display :$n > /dev/null 2>&1; }" &&
      kill -0 "$xvfb_pid" 2>/dev/null; then
      display=:$n
      break
    fi
    stop "$xvfb_pid"
    xvfb_pid=
  done
  [ -n "$display" ] || fail "no free display for Xvfb"
  rm -f "$work/console"
  mkfifo "$work/console" "$work/output"
  # The output pipe stays open until the server and the client have both ended.
  (DISPLAY=$display BKM_MESSAGEBOX=log BKM_PLATFORM_LOG=$work/platform.log ended_with_this scripts/run.sh my.ini) \
    < "$work/console" > "$work/output" 2>&1 &
  run_pid=$!
  cat "$work/output" > "$work/run.out" &
  pipe_pid=$!
  exec 3> "$work/console"
  wait_for 120 "grep -q 'connected from 127.0.0.1' '$work/run.out' || ! kill -0 $pipe_pid 2>/dev/null" ||
    { cat "$work/run.out"; fail "no client joined within 120 s"; }
  # Without a sound device (as on a test machine) the client logs "sound off"
  # once it has tried to open one; with a device there is nothing to see.
  wait_for 30 "grep -q 'sound off' '$work/platform.log' 2>/dev/null" &&
    { wait_for 10 "grep -q 'No sound device: sound is off.' '$work/run.out'" || fail "no line of the client's own"; }
  echo quit >&3
  exec 3>&-
  # A server that quits does not say goodbye: the client would notice only
  # when the connection times out, so its display ends it here.
  wait_for 60 "grep -q 'Tick statistics' '$work/run.out'" || { cat "$work/run.out"; fail "the server did not quit"; }
  stop "$xvfb_pid"
  xvfb_pid=
  wait_for 60 "! kill -0 $pipe_pid 2>/dev/null" || { cat "$work/run.out"; fail "the client did not end"; }
  wait "$run_pid"
  run_pid=
  cp "$work/run.out" "$work/out"
  says "run.sh: starting the server, then the client against 127.0.0.1:$port once that server holds the port."
  if grep -E "^(ALSA lib|AL lib)" "$work/out"; then fail "the audio libraries' own lines were printed"; fi
fi

# A port the server refuses, with a display named: the server's status
# (255), and the loop that would start the client ends with the server, so
# the output closes at once and nothing comes later.
shown "scripts/run.sh bad.ini"
stand_in_client
start=$SECONDS
DISPLAY=:bkm-none timeout 60 bash -c 'scripts/run.sh bad.ini 2>&1 | cat > "$0"; exit ${PIPESTATUS[0]}' "$work/out"
rc=$?
[ "$rc" = 255 ] || { cat "$work/out"; fail "run.sh with a bad port exited $rc, not 255"; }
[ $((SECONDS - start)) -lt 30 ] || fail "run.sh's client loop outlived the server by $((SECONDS - start)) s"
says 'server:port = "abc" is not a port'
[ ! -e "$work/client.started" ] || fail "run.sh started a client for a server that refused its port"
real_client

# ---- scripts/test.sh in a copy of the tree whose builds and ctest are
# stand-ins: a failed test in the first configuration and a failed build in
# the second hide nothing; the third is still built and tested, each one's
# counts are printed, and the status says that something failed.
shown "scripts/test.sh"
ttree=$work/test-tree
mkdir -p "$ttree/scripts" "$ttree/bin"
cp "$src/scripts/test.sh" "$ttree/scripts/"
printf '#!/bin/sh\n' > "$ttree/scripts/deps.sh"
printf '#!/bin/sh\necho "build $1" >> "%s"\n[ "$1" != asan ]\n' "$work/steps" > "$ttree/scripts/build.sh"
cat > "$ttree/bin/ctest" <<END
#!/bin/sh
echo "ctest \$2" >> "$work/steps"
case "\$2" in
  build/release) printf '95%% tests passed, 1 tests failed out of 20\n\nThe following tests FAILED:\n\t  7 - Some.Test (Failed)\n'; exit 8 ;;
  *) echo "100% tests passed, 0 tests failed out of 3" ;;
esac
END
chmod +x "$ttree/scripts/"*.sh "$ttree/bin/ctest"
PATH=$ttree/bin:$PATH "$ttree/scripts/test.sh" > "$work/out" 2>&1
rc=$?
[ "$rc" = 1 ] || { cat "$work/out"; fail "test.sh with failures exited $rc, not 1"; }
[ "$(tr '\n' ' ' < "$work/steps")" = "build release ctest build/release build asan build tsan ctest build/tsan " ] ||
  fail "test.sh ran: $(cat "$work/steps")"
says "release: 20 tests, 1 failed"
says "  7 - Some.Test (Failed)"
says "asan: the build failed, no test was run"
says "tsan: 3 tests, 0 failed"
rm "$work/steps"
PATH=$ttree/bin:$PATH "$ttree/scripts/test.sh" tsan > "$work/out" 2>&1 || { cat "$work/out"; fail "test.sh tsan failed"; }
says "tsan: 3 tests, 0 failed"
echo ok
