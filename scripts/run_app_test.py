#!/usr/bin/env python3
"""The terminal of make run: the Makefile and scripts/run-app of this tree in a small tree of their own, whose
build makes stand-ins for kivo-peers and kivo that write what the real ones write: what the peers say as they
start (their addresses) on standard output and what they log to the log run-app names (--log); the application's log lines
and the page's address on standard output, and on standard error why it stops when it cannot run. The
terminal shows make run's one line about the build, the peers' addresses, run-app's own lines, the page's
address and what the application says went wrong, and nothing either program logs nor what the build says
when it succeeds (with work to do or none); a failed build shows why it failed. Ctrl-C pressed twice tells the application to end once, and
the run still closes with its last lines.

usage: run_app_test.py SOURCE_DIR
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PEERS = """#!/bin/sh
[ "$1" = "--write-authority" ] && [ "$3" = "--log" ] || exit 2
trap 'exit 0' TERM
echo "kivo-peers: http on http://127.0.0.1:18080"
echo "INFO [Audio Module:100] sps_size len 10" > "$4"
echo "INFO [Audio Module:100] enc w = 320 h = 240" >> "$4"
echo "kivo-peers: frontend on 127.0.0.1:18000,18001"
echo "certificate" > "$2"
while :; do sleep 0.05; done
"""

# The application as it runs, or, with the file cannot-listen beside it, as it stops when its page's port is
# taken.
KIVO = """#!/bin/sh
echo "2026-01-01 08:00:00.000 [0x1] [2] -------application start-------"
if [ -e "$(dirname "$0")/cannot-listen" ]; then
  echo "kivo: the display cannot listen (see the log)" >&2
  exit 1
fi
echo "display: http://127.0.0.1:18091/?token=0123456789abcdef0123456789abcdef"
# One screen pictured, in the folder of --screenshot.
while [ $# -gt 0 ]; do
  [ "$1" = "--screenshot" ] && : > "$2/001-Screen.png"
  shift
done
echo "2026-01-01 08:00:00.000 [0x1] [2] isNew: 1"
echo "2026-01-01 08:00:00.000 [0x1] [2] -------application stop-------"
"""

# Runs until it is sent SIGTERM; its ending then lasts until the test has pressed Ctrl-C a second time. It
# keeps a line for every SIGTERM it is sent.
KIVO_UNTIL_INTERRUPTED = """#!/usr/bin/python3
import os, signal, time
home = os.environ["KIVO_HOME"]
def taken(signum, frame):
    with open(os.path.join(home, "sigterms"), "a") as f:
        f.write("SIGTERM\\n")
signal.signal(signal.SIGTERM, taken)
print("2026-01-01 08:00:00.000 [0x1] [2] -------application start-------", flush=True)
print("display: http://127.0.0.1:18091/?token=0123456789abcdef0123456789abcdef", flush=True)
while not os.path.exists(os.path.join(home, "sigterms")):
    time.sleep(0.01)
while not os.path.exists(os.path.join(home, "interrupted twice")):
    time.sleep(0.01)
# The page's reader is gone by now: as the application does, it drops a line that cannot be written.
try:
    print("2026-01-01 08:00:00.000 [0x1] [2] -------application stop-------", flush=True)
except BrokenPipeError:
    pass
"""


# A build with a globbed source folder (ninja re-checks it at every build) that copies the stand-ins into
# place, and fails as a compiler does while the file broken lies in the sources.
CMAKE = """cmake_minimum_required(VERSION 3.25)
project(stand-ins NONE)
file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/stand-ins/*)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/app/kivo ${CMAKE_BINARY_DIR}/testing/kivo-peers/kivo-peers
  COMMAND sh ${CMAKE_SOURCE_DIR}/stand-ins/build.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
  DEPENDS ${sources})
add_custom_target(stand-ins ALL DEPENDS ${CMAKE_BINARY_DIR}/app/kivo)
"""

BUILD = """set -e
if [ -e "$1/stand-ins/broken" ]; then
  echo "stand-ins/broken:1:1: error: expected ';' before '}' token" >&2
  exit 1
fi
mkdir -p "$2/app" "$2/testing/kivo-peers"
cp "$1/stand-ins/kivo" "$2/app/kivo"
cp "$1/stand-ins/kivo-peers" "$2/testing/kivo-peers/kivo-peers"
"""

PRESETS = """{"version": 6, "configurePresets": [{"name": "dev", "generator": "Ninja",
  "binaryDir": "${sourceDir}/build/dev"}], "buildPresets": [{"name": "dev", "configurePreset": "dev"}]}
"""


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def make_run(tree, env):
    """make run's exit status and its terminal's lines (one pipe for both streams, as a terminal takes both)."""
    run = subprocess.run(["make", "run", "RUN_SECONDS=1"], cwd=tree, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    terminal = run.stdout.decode(errors="replace").splitlines()
    for line in terminal:
        print("terminal: " + line)
    return run.returncode, terminal


def expect(terminal, expected, what):
    """Each expected line is a string, or a compiled pattern the whole line matches."""
    same = len(terminal) == len(expected) and all(
        want.fullmatch(line) if isinstance(want, re.Pattern) else line == want
        for line, want in zip(terminal, expected))
    if not same:
        raise SystemExit("%s: the terminal is not what the README lists:\n  %s\nexpected:\n  %s"
                         % (what, "\n  ".join(terminal),
                            "\n  ".join(w.pattern if isinstance(w, re.Pattern) else w for w in expected)))


def wait_for(what, check, seconds=30):
    deadline = time.time() + seconds
    while not check():
        if time.time() > deadline:
            raise SystemExit("%s never came in %d s" % (what, seconds))
        time.sleep(0.01)


def interrupted_twice(run_app, work):
    """Ctrl-C pressed twice on the terminal (SIGINT to run-app's process group): the application is told to
    end once, and its ending and run-app's own go on to the end, with the lines that close the run."""
    build = os.path.join(work, "interrupted-build")
    home = os.path.join(work, "interrupted-home")
    os.makedirs(home)
    write(os.path.join(build, "testing", "kivo-peers", "kivo-peers"), PEERS, 0o755)
    write(os.path.join(build, "app", "kivo"), KIVO_UNTIL_INTERRUPTED, 0o755)
    env = dict(os.environ, KIVO_HOME=home, RUN_SECONDS="0")
    env.pop("KIVO_CONFIG", None)
    # A process group of its own, as the terminal's foreground job.
    run = subprocess.Popen([run_app, build], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, start_new_session=True)
    try:
        terminal = []
        for line in run.stdout:
            terminal.append(line.decode(errors="replace").rstrip("\n"))
            if terminal[-1].startswith("display: "):
                break
        sigterms = os.path.join(home, "sigterms")
        os.killpg(run.pid, signal.SIGINT)
        wait_for("the application's SIGTERM", lambda: os.path.exists(sigterms))
        os.killpg(run.pid, signal.SIGINT)
        open(os.path.join(home, "interrupted twice"), "w").close()
        terminal += run.stdout.read().decode(errors="replace").splitlines()
        status = run.wait(60)
    finally:
        if run.poll() is None:
            os.killpg(run.pid, signal.SIGKILL)
            run.wait()
    for line in terminal:
        print("terminal, interrupted twice: " + line)
    if status != 0:
        raise SystemExit("run-app interrupted twice ended with %d" % status)
    with open(sigterms) as f:
        told = f.read().splitlines()
    if len(told) != 1:
        raise SystemExit("the application was sent %d SIGTERMs" % len(told))
    screens = os.path.join(build, "run-screens")
    closing = ["run-app: 0 screenshots in %s (listed with their texts in screens.txt)" % screens,
               "run-app: the day's log is " + os.path.join(home, "Library", "Caches", "logs")]
    if len(terminal) < 2 or terminal[-2] != closing[0] or not terminal[-1].startswith(closing[1] + "/"):
        raise SystemExit("the run interrupted twice does not end with the lines that close it")


def main():
    source = sys.argv[1]
    work = tempfile.mkdtemp(prefix="run-app-test-")
    try:
        interrupted_twice(os.path.join(source, "scripts", "run-app"), work)
        tree = os.path.join(work, "tree")
        home = os.path.join(work, "home")
        os.makedirs(home)
        os.makedirs(os.path.join(tree, "scripts"))
        shutil.copy(os.path.join(source, "Makefile"), tree)
        shutil.copy(os.path.join(source, "scripts", "run-app"), os.path.join(tree, "scripts"))
        write(os.path.join(tree, "scripts", "install-deps"), "#!/bin/sh\n", 0o755)
        write(os.path.join(tree, "CMakeLists.txt"), CMAKE)
        write(os.path.join(tree, "CMakePresets.json"), PRESETS)
        write(os.path.join(tree, "stand-ins", "build.sh"), BUILD)
        write(os.path.join(tree, "stand-ins", "kivo-peers"), PEERS, 0o755)
        write(os.path.join(tree, "stand-ins", "kivo"), KIVO, 0o755)
        # make run as a user starts it: not from another make, with the app home of its own.
        # Nor with the variables of the make that runs this test (make test PRESET=ci puts PRESET in the
        # environment): the Makefile's own defaults hold.
        makes = ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "KIVO_CONFIG", "PRESET", "BUILD", "JOBS", "RUN_ARGS", "RUN_SECONDS",
                 "CHANNEL", "SCREENS")
        env = {k: v for k, v in os.environ.items() if k not in makes}
        env["KIVO_HOME"] = home
        build = os.path.join(tree, "build", "dev")
        screens = os.path.join(build, "run-screens")
        peers_log = os.path.join(build, "kivo-peers.log")
        day_log = re.escape(os.path.join(home, "Library", "Caches", "logs") + "/") + r"\d{4}-\d{2}-\d{2}\.log"

        def run_lines(display, screenshots):
            return [
                "make run: bringing the build up to date (its output is in build/dev/build.log)",
                "kivo-peers: http on http://127.0.0.1:18080",
                "kivo-peers: frontend on 127.0.0.1:18000,18001",
                "run-app: the loopback peers log to " + peers_log,
                re.compile(re.escape("run-app: the application runs for 1 s; screens go to %s, its log to " % screens)
                           + day_log + re.escape(" (tail -f it to follow)")),
                display,
                "run-app: %s in %s (listed with their texts in screens.txt)" % (screenshots, screens),
                re.compile(re.escape("run-app: the day's log is ") + day_log),
            ]

        page = "display: http://127.0.0.1:18091/?token=0123456789abcdef0123456789abcdef"
        # The first run builds the stand-ins, the second has nothing to build: neither says so.
        for what in ("with a build", "with nothing to build"):
            status, terminal = make_run(tree, env)
            if status != 0:
                raise SystemExit("%s: make run ended with %d" % (what, status))
            expect(terminal, run_lines(page, "1 screenshot"), what)
            with open(peers_log) as f:
                logged = f.read().splitlines()
            if logged != ["INFO [Audio Module:100] sps_size len 10", "INFO [Audio Module:100] enc w = 320 h = 240"]:
                raise SystemExit("%s: the peers' log holds %r" % (what, logged))

        # The application cannot run: why, from its standard error, among the run's lines, and make fails.
        write(os.path.join(build, "app", "cannot-listen"), "")
        status, terminal = make_run(tree, env)
        if status == 0:
            raise SystemExit("make run ended well although the application could not run")
        lines = run_lines("kivo: the display cannot listen (see the log)", "0 screenshots")
        expect(terminal, lines + [re.compile(r"make: \*\*\* \[Makefile:\d+: run\] Error 1")], "cannot listen")
        os.remove(os.path.join(build, "app", "cannot-listen"))

        # A build that fails shows why, and nothing runs.
        write(os.path.join(tree, "stand-ins", "broken"), "")
        status, terminal = make_run(tree, env)
        if status == 0:
            raise SystemExit("make run ended well although its build failed")
        if "stand-ins/broken:1:1: error: expected ';' before '}' token" not in terminal:
            raise SystemExit("the build's error is not on the terminal")
        if any(line.startswith(("run-app:", "kivo-peers:")) or re.match(r"\[\d+/\d+\] ", line) for line in terminal):
            raise SystemExit("a failed build shows ninja's progress or runs the application")
        if not any(line.startswith("make run: the build failed") for line in terminal):
            raise SystemExit("a failed build does not say where its output is")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
