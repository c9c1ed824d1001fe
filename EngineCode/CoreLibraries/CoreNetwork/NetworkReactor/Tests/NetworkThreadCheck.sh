#!/bin/sh
# Runs the client program under strace and checks that a thread named itself "Network" and
# that this thread ended before the program logged its end (the shutdown stopped it).
# Usage: NetworkThreadCheck.sh <program>
set -eu
program="$1"
trace="$(pwd)/network-thread.trace"
rm -f "$trace" MBD.txt ClientLog.txt
# The leak checker cannot run under ptrace; the program's own test covers leaks.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
export ASAN_OPTIONS
# A developer universe ends through the orderly shutdown; the program runs until interrupted,
# on a virtual display (only the program gets the signal: a second one would end it at once).
printf '<Config><BugserverAddr>127.0.0.1:9</BugserverAddr><IsDeveloperUniverse>true</IsDeveloperUniverse></Config>' > LocalConfig.xml
SDL_AUDIODRIVER=dummy xvfb-run -a strace -f -q -s 256 -e trace=prctl,write -e signal=none -o "$trace" \
    timeout --foreground --preserve-status -s INT 8 "$program" > /dev/null
tid=$(grep 'PR_SET_NAME, "Network"' "$trace" | head -n 1 | cut -d' ' -f1)
if [ -z "$tid" ]; then
    echo "no thread named Network"
    exit 1
fi
exit_line=$(grep -n "^$tid  *+++ exited" "$trace" | head -n 1 | cut -d: -f1)
end_line=$(grep -n 'Pavo ending with exit code' "$trace" | head -n 1 | cut -d: -f1)
if [ -z "$exit_line" ] || [ -z "$end_line" ] || [ "$exit_line" -gt "$end_line" ]; then
    echo "the Network thread ($tid) did not end before the program's end (lines '$exit_line' '$end_line')"
    exit 1
fi
echo "Network thread $tid started and stopped by the shutdown"
