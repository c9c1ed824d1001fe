#!/bin/sh
# Runs the client program against one installation folder.
#   patched:   with "HttpPatchAddr" set, a second client of the folder fails after ten logged
#              tries and shows the already-running box; once the first has ended, the next one
#              takes the lock.
#   unpatched: without the setting two clients of the folder both start.
# Arguments: the program, the leak suppressions, the case.
set -u
pavo=$1
export LSAN_OPTIONS="suppressions=$2"
export SDL_AUDIODRIVER=dummy
mode=$3
rm -rf "run-$mode" && mkdir "run-$mode" && cd "run-$mode" || exit 1

fail() { echo "FAILED: $*"; for f in *.out; do echo "== $f"; tail -n 40 "$f"; done; exit 1; }
configure() {
    printf '<Config><BugserverAddr>127.0.0.1:9</BugserverAddr><IsDeveloperUniverse>true</IsDeveloperUniverse>%s</Config>' "$1" > LocalConfig.xml
}
# The step after the lock's step has started.
passed_lock() { grep -a -q 'PreRenderingCore: Initialized' "$1"; }

if [ "$mode" = patched ]; then
    configure '<HttpPatchAddr>http://127.0.0.1:9/patch/</HttpPatchAddr>'
    # The first client, under a display; its timeout process takes the pid of the shell, so an
    # interruption sent there ends the client through its orderly shutdown.
    xvfb-run -a sh -c 'echo $$ > first.pid; exec timeout --foreground --preserve-status -s INT 60 "$0"' "$pavo" > first.out 2>&1 &
    first=$!
    tries=0
    until [ -e Lock2.txt ] && ! flock -n Lock2.txt true; do
        tries=$((tries + 1)); [ $tries -le 300 ] || fail "the first client never took the lock"; sleep 0.1
    done
    # The second one needs no display: it ends before any window.
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 40 "$pavo" > second.out 2>&1
    for n in 1 2 3 4 5 6 7 8 9 10; do
        grep -a -q "Failed to lock Lock2.txt, try $n\$" second.out || fail "try $n not logged"
    done
    [ "$(grep -a -c 'Failed to lock Lock2.txt, try' second.out)" -eq 10 ] || fail "not exactly ten tries"
    grep -a -q 'This install of the Pavo Tovikins client is already running.' second.out || fail "no already-running box"
    passed_lock second.out && fail "the second client went on"
    kill -INT "$(cat first.pid)"
    wait $first
    passed_lock first.out || fail "the first client did not start"
    grep -a -q 'Failed to lock' first.out && fail "the first client waited"
    # The next client of the folder takes the lock at once and starts.
    xvfb-run -a timeout --foreground --preserve-status -s INT 5 "$pavo" > third.out 2>&1
    grep -a -q 'Failed to lock' third.out && fail "the next client found the lock held"
    passed_lock third.out || fail "the next client did not pass the lock"
    grep -a -q 'PostRenderingShutdownDummy: Initialized' third.out || fail "the next client did not finish its start-up"
    exit 0
fi

configure ''
xvfb-run -a timeout --foreground --preserve-status -s INT 6 "$pavo" > one.out 2>&1 &
one=$!
xvfb-run -a timeout --foreground --preserve-status -s INT 6 "$pavo" > two.out 2>&1
wait $one
for f in one.out two.out; do
    passed_lock $f || fail "$f did not start"
    grep -a -q 'PostRenderingShutdownDummy: Initialized' $f || fail "$f did not finish its start-up"
    grep -a -q 'Failed to lock' $f && fail "$f looked for the lock"
done
[ -e Lock2.txt ] && fail "an unpatched installation made a lock file"
exit 0
