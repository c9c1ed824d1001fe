#!/usr/bin/env python3
"""Runs the client program the way a player or developer would and checks how it ends.

Usage: ProgramRuns.py <scenario> <path of Pavo> <leak suppressions>

Every run gets a fresh run folder (under the working directory, named after the scenario) that
is also its home: the data, configuration and cache folders point into it, so every file the
program writes lands there. The universe is a developer universe on loopback only: the internet
check probes 127.0.0.1, bug reports go to a closed port, and the login page is served by a small
HTTP server of this script on 127.0.0.1. The display is the caller's (the tests run this under
xvfb-run).

Scenarios:
  sigint, sigterm   the login window is open on the local page; the signal ends the program
  quit              the local page calls user.quit()
  password          runs with -password and with -passwordfile at the most verbose log level;
                    the password's bytes are in no file of the run folder
  splash            screenshots of the splash window (xwd) are not all black

Each run must end with exit code 0 through the orderly shutdown: the lines of the start, the
closedown of every start-up list in order and the end are in the client log, no failed check is,
and "MBD.txt" holds the two sections of the bucket report with the rounding rules kept.
"""
import fcntl
import http.server
import os
import re
import shutil
import signal
import socketserver
import struct
import subprocess
import sys
import threading
import time

PASSWORD = "pw-Zq7#kX2!vN9"
BROWSER_TSAN_SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "WebBrowser", "Tests",
                                         "GLibTsan.supp")
START_TIMEOUT = 90.0
END_TIMEOUT = 90.0

LOGIN_PAGE = b"""<html><body><p>Local login page</p></body></html>"""
QUIT_PAGE = b"""<html><body><script>
setTimeout(function () { user.quit(); }, 1500);
</script></body></html>"""

# Lines every run logs, in this order (each a piece of one line).
START_LINES = [
    "Not there yet in this build (stand-ins run instead): ",
    "Pavo starting",
    "PreRenderingPlatform: Initialized",
    "RenderingAll: Initialized",
    "PostRenderingShutdownDummy: Initialized",
]
# The closedown: the post-rendering list, the rendering list, then the pre-rendering list, each
# newest first.
CLOSEDOWN_LINES = [
    "PostRenderingShutdownDummy: Closedown",
    "PostRenderingCore: Closedown",
    "FlowControlModule_t: Closedown",
    "Display2: Closedown",
    "RenderingAll: Closedown",
    "Rendering: Closedown",
    "PreRenderingShutdownDummy: Closedown",
    "PreRenderingEngine13: Closedown",
    "ProjectConfiguration: Closedown",
    "JobManager: Closedown",
    "PreRenderingCore: Closedown",
    "PreRenderingPlatform: Closedown",
    "Pavo ending with exit code 0",
]
FORBIDDEN = ["Generating bugreport", "Assertion failed", "Could not load the default hotkeyfile"]


class Failure(Exception):
    pass


def check(condition, text):
    if not condition:
        raise Failure(text)


class PageServer:
    """Serves the two pages on 127.0.0.1 and records which were asked for."""

    def __init__(self):
        requested = self.requested = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = self.path.split("?")[0]
                requested.append(path)
                body = {"/login.html": LOGIN_PAGE, "/quit.html": QUIT_PAGE}.get(path)
                self.send_response(200 if body else 404)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body or b"")))
                self.end_headers()
                self.wfile.write(body or b"")

            def log_message(self, *arguments):
                pass

        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def make_run_folder(name):
    folder = os.path.join(os.getcwd(), name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    return folder


def write_config(folder, login_url, verbose, extra=""):
    settings = extra + (
        "<BugserverAddr>127.0.0.1:9</BugserverAddr>"
        "<IsDeveloperUniverse>true</IsDeveloperUniverse>"
        "<InternetCheckHost>127.0.0.1</InternetCheckHost>"
        "<LocalAddressProbeHost>127.0.0.1</LocalAddressProbeHost>"
    )
    if login_url:
        settings += "<Universe><Client><LoginURL>%s</LoginURL></Client></Universe>" % login_url
    with open(os.path.join(folder, "LocalConfig.xml"), "w") as out:
        out.write("<Config>%s</Config>" % settings)
    if verbose:
        with open(os.path.join(folder, "dbDebug.conf"), "w") as out:
            out.write("DebugLevel=0\n")


def environment(folder, suppressions):
    env = dict(os.environ)
    home = os.path.join(folder, "home")
    os.makedirs(home, exist_ok=True)
    env.update(
        HOME=home,
        XDG_DATA_HOME=os.path.join(home, "data"),
        XDG_CONFIG_HOME=os.path.join(home, "config"),
        XDG_CACHE_HOME=os.path.join(home, "cache"),
        SDL_AUDIODRIVER="dummy",
        LSAN_OPTIONS="suppressions=" + suppressions,
        # ThreadSanitizer cannot see the synchronisation inside GLib, GTK and WebKit.
        TSAN_OPTIONS=" ".join(
            filter(None, [os.environ.get("TSAN_OPTIONS", ""), "suppressions=" + BROWSER_TSAN_SUPPRESSIONS])),
    )
    env.pop("PAVO_PASSWORD", None)
    return env


def read_log(folder):
    try:
        with open(os.path.join(folder, "ClientLog.txt"), "rb") as log:
            return log.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return ""


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


def expect_in_order(text, pieces, what):
    position = 0
    for piece in pieces:
        found = text.find(piece, position)
        check(found >= 0, "%s: '%s' missing (or out of order)" % (what, piece))
        position = found + len(piece)


def parse_bucket_report(path):
    """Parses "MBD.txt": two sections of 8 lines of 8 numbers, each line closed by the block
    sizes it covers; the recommended numbers are the raw peaks rounded up to 64 and capped at
    65536."""
    check(os.path.exists(path), "MBD.txt was not written")
    with open(path) as report:
        lines = report.read().split("\n")
    headings = [
        "Recommended memory bucket sizes based on this session:",
        "Raw, unrounded, uncapped numbers (don't use these!):",
    ]
    check(len(lines) == 20 and lines[9] == "" and lines[19] == "",
          "MBD.txt: %d lines, not two sections of 8 apart" % len(lines))
    check(lines[0] == headings[0] and lines[10] == headings[1], "MBD.txt: section headings differ")
    sections = []
    for first, width in ((1, 6), (11, 8)):
        numbers = []
        for row in range(8):
            line = lines[first + row]
            pattern = r"^((?: [ \d]{%d}\d,){8}) // ([ \d]{2}\d)-([ \d]{2}\d)$" % (width - 1)
            match = re.match(pattern, line)
            check(match is not None, "MBD.txt: line '%s' is malformed" % line)
            # A line ends with the block sizes of its last class k: 4 (k - 6) to 4 (k + 1).
            last = 8 * row + 7
            check((int(match.group(2)), int(match.group(3))) == (4 * (last - 6), 4 * (last + 1)),
                  "MBD.txt: line '%s' names the wrong block sizes" % line)
            numbers += [int(n) for n in match.group(1).split(",")[:8]]
        sections.append(numbers)
    recommended, raw = sections
    check(any(raw), "MBD.txt: no size class was ever used")
    for k, (rounded, peak) in enumerate(zip(recommended, raw)):
        expected = min((peak + 63) // 64 * 64, 65536)
        check(rounded == expected, "MBD.txt: class %d recommends %d for a peak of %d" % (k, rounded, peak))


def check_clean_end(folder, code, extra_lines):
    log = read_log(folder)
    check(code == 0, "exit code %d, not 0\n%s" % (code, log[-3000:]))
    expect_in_order(log, START_LINES, "start")
    expect_in_order(log, extra_lines + CLOSEDOWN_LINES, "end")
    for text in FORBIDDEN:
        check(text not in log, "the log holds '%s'" % text)
    parse_bucket_report(os.path.join(folder, "MBD.txt"))


def start(pavo, folder, suppressions, arguments=()):
    stderr = open(os.path.join(folder, "runner-stderr.txt"), "wb")
    return subprocess.Popen([pavo, *arguments], cwd=folder, env=environment(folder, suppressions),
                            stdout=subprocess.DEVNULL, stderr=stderr)


def finish(process):
    try:
        return process.wait(END_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise Failure("the program did not end within %d s" % END_TIMEOUT)


def run_login(pavo, suppressions, scenario):
    pages = PageServer()
    try:
        page = "/quit.html" if scenario == "quit" else "/login.html"
        folder = make_run_folder(scenario)
        write_config(folder, "http://127.0.0.1:%d%s" % (pages.port, page), False)
        process = start(pavo, folder, suppressions)
        try:
            wait_for(lambda: page in pages.requested or process.poll() is not None, START_TIMEOUT,
                     "the login page to be asked for")
            check(page in pages.requested, "the program ended before it opened the login page")
            if scenario == "quit":
                expected = ["The login page asked to quit (user.quit)", "Platform_c::Terminate"]
            else:
                # Some time on the page: the browser's processes and threads are all up.
                time.sleep(2.0)
                process.send_signal(signal.SIGINT if scenario == "sigint" else signal.SIGTERM)
                request = "Interruption request (SIGINT)." if scenario == "sigint" else "Termination request (SIGTERM)."
                expected = [request, "Platform_c::Terminate"]
            code = finish(process)
        finally:
            if process.poll() is None:
                process.kill()
        check_clean_end(folder, code, expected)
    finally:
        pages.close()


def files_holding(folder, secret):
    found = []
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            try:
                with open(path, "rb") as data:
                    if secret in data.read():
                        found.append(path)
            except OSError:
                pass
    return found


def run_password(pavo, suppressions):
    for variant in ("password", "passwordfile"):
        folder = make_run_folder("password-" + variant)
        write_config(folder, "", True)
        arguments = ["-username", "tester"]
        if variant == "password":
            arguments += ["-password", PASSWORD]
        else:
            # The file lies outside the run folder, readable by its owner only.
            secret_file = os.path.join(os.getcwd(), "password-secret.txt")
            with open(os.open(secret_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as out:
                out.write(PASSWORD + "\n")
            os.chmod(secret_file, 0o600)
            arguments += ["-passwordfile", secret_file]
        process = start(pavo, folder, suppressions, arguments)
        try:
            wait_for(lambda: "PostRenderingShutdownDummy: Initialized" in read_log(folder) or process.poll() is not None,
                     START_TIMEOUT, "the start-up to finish")
            time.sleep(1.0)
            process.send_signal(signal.SIGINT)
            code = finish(process)
        finally:
            if process.poll() is None:
                process.kill()
        check_clean_end(folder, code, ["Interruption request (SIGINT).", "Platform_c::Terminate"])
        if variant == "password":
            check("CommandLine::SetArg(password, (hidden))" in read_log(folder),
                  "the most verbose log does not name the option")
        holding = files_holding(folder, PASSWORD.encode())
        check(not holding, "the password is in " + ", ".join(holding))


def splash_capture_coloured():
    """Captures the screen with xwd; the share of the pixels in the centred 640 x 360 rectangle
    of the splash window that have a colour (not black, white or grey, which is all the empty
    screen and an empty window show). None when no capture could be taken."""
    result = subprocess.run(["xwd", "-silent", "-root"], capture_output=True)
    data = result.stdout
    if result.returncode != 0 or len(data) < 100:
        return None
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    bits_per_pixel, bytes_per_line, ncolors = fields[11], fields[12], fields[19]
    pixels = data[header_size + 12 * ncolors:]
    if bits_per_pixel not in (24, 32) or len(pixels) < height * bytes_per_line or width < 640 or height < 360:
        return None
    # Pixels of depth 24 come as blue, green, red (least significant byte first), three bytes
    # each or four, whatever the header says (xwd is not consistent there): both are read.
    left, top = (width - 640) // 2, (height - 360) // 2
    best = 0.0
    for size in (3, 4):
        coloured = total = 0
        for y in range(top, top + 360, 6):
            line = y * bytes_per_line
            for x in range(left, left + 640, 6):
                a, b, c = pixels[line + size * x], pixels[line + size * x + 1], pixels[line + size * x + 2]
                total += 1
                coloured += 1 if (a != b or b != c) else 0
        best = max(best, coloured / float(total))
    return best


def run_splash(pavo, suppressions):
    """The splash is up while the pre-rendering list runs, a fraction of a second. To hold it for
    the screenshots, this script holds the installation lock "Lock2.txt" that the first step of
    a patched installation takes (ten tries one second apart, the splash shown throughout), and
    lets it go once the splash is captured: the start-up then goes on as usual."""
    check(shutil.which("xwd") is not None, "xwd is not installed (x11-apps)")
    folder = make_run_folder("splash")
    write_config(folder, "", False, "<HttpPatchAddr>http://127.0.0.1:9/patch/</HttpPatchAddr>")
    lock = open(os.path.join(folder, "Lock2.txt"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    process = start(pavo, folder, suppressions)
    best = None
    try:
        deadline = time.monotonic() + 8.0
        while time.monotonic() < deadline and process.poll() is None:
            share = splash_capture_coloured()
            if share is not None:
                best = max(best or 0.0, share)
                if best > 0.5:
                    break
            time.sleep(0.05)
        lock.close()
        wait_for(lambda: "PostRenderingShutdownDummy: Initialized" in read_log(folder) or process.poll() is not None,
                 START_TIMEOUT, "the start-up to finish")
        # The frames run for a moment before the interruption, as in the other runs.
        time.sleep(1.0)
        process.send_signal(signal.SIGINT)
        code = finish(process)
    finally:
        lock.close()
        if process.poll() is None:
            process.kill()
    check(best is not None, "no screenshot was taken")
    check(best > 0.5, "the splash window shows no picture (%.0f%% coloured)" % (100 * best))
    check_clean_end(folder, code, ["Interruption request (SIGINT)."])


def main():
    scenario, pavo, suppressions = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    try:
        if scenario in ("sigint", "sigterm", "quit"):
            run_login(pavo, suppressions, scenario)
        elif scenario == "password":
            run_password(pavo, suppressions)
        elif scenario == "splash":
            run_splash(pavo, suppressions)
        else:
            raise Failure("unknown scenario " + scenario)
    except Failure as failure:
        print("FAILED:", failure)
        return 1
    print("passed:", scenario)
    return 0


if __name__ == "__main__":
    sys.exit(main())
