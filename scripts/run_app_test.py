#!/usr/bin/env python3
"""The terminal of scripts/run-app (make run), with stand-ins for kivo-peers and kivo in a build folder of
its own that write what the real ones write: what the peers say as they start (their addresses) on standard
output and what they log on standard error, the application's log lines and the page's address on standard
output. The terminal shows the peers' addresses, run-app's own lines and the page's address, and nothing
either program logs; the peers' log is in their own file. Ctrl-C pressed twice tells the application to end
once, and the run still closes with its last lines.

usage: run_app_test.py RUN_APP
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PEERS = """#!/bin/sh
[ "$1" = "--write-authority" ] || exit 2
trap 'exit 0' TERM
echo "kivo-peers: http on http://127.0.0.1:18080"
echo "INFO [Audio Module:100] sps_size len 10" >&2
echo "INFO [Audio Module:100] enc w = 320 h = 240" >&2
echo "kivo-peers: frontend on 127.0.0.1:18000,18001"
echo "certificate" > "$2"
while :; do sleep 0.05; done
"""

KIVO = """#!/bin/sh
echo "2026-01-01 08:00:00.000 [0x1] [2] -------application start-------"
echo "display: http://127.0.0.1:18091/?token=0123456789abcdef0123456789abcdef"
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


def stand_in(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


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
    stand_in(os.path.join(build, "testing", "kivo-peers", "kivo-peers"), PEERS)
    stand_in(os.path.join(build, "app", "kivo"), KIVO_UNTIL_INTERRUPTED)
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
    run_app = sys.argv[1]
    work = tempfile.mkdtemp(prefix="run-app-test-")
    try:
        interrupted_twice(run_app, work)
        build = os.path.join(work, "build")
        home = os.path.join(work, "home")
        os.makedirs(home)
        stand_in(os.path.join(build, "testing", "kivo-peers", "kivo-peers"), PEERS)
        stand_in(os.path.join(build, "app", "kivo"), KIVO)
        env = dict(os.environ, KIVO_HOME=home, RUN_SECONDS="1")
        env.pop("KIVO_CONFIG", None)
        # One pipe for both, as a terminal takes both.
        run = subprocess.run([run_app, build], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=60)
        terminal = run.stdout.decode(errors="replace").splitlines()
        for line in terminal:
            print("terminal: " + line)
        if run.returncode != 0:
            raise SystemExit("run-app ended with %d" % run.returncode)
        log = os.path.join(home, "Library", "Caches", "logs")
        day = [line for line in terminal if line.startswith("run-app: the day's log is ")]
        if len(day) != 1 or not day[0].startswith("run-app: the day's log is " + log + "/"):
            raise SystemExit("no day's log named: %r" % day)
        day_log = day[0][len("run-app: the day's log is "):]
        screens = os.path.join(build, "run-screens")
        peers_log = os.path.join(build, "kivo-peers.log")
        expected = [
            "kivo-peers: http on http://127.0.0.1:18080",
            "kivo-peers: frontend on 127.0.0.1:18000,18001",
            "run-app: the loopback peers log to " + peers_log,
            "run-app: the application runs for 1 s; screens go to %s, its log to %s (tail -f it to follow)"
            % (screens, day_log),
            "display: http://127.0.0.1:18091/?token=0123456789abcdef0123456789abcdef",
            "run-app: 0 screenshots in %s (listed with their texts in screens.txt)" % screens,
            "run-app: the day's log is " + day_log,
        ]
        if terminal != expected:
            raise SystemExit("the terminal is not what the README lists:\n  %s\nexpected:\n  %s"
                             % ("\n  ".join(terminal), "\n  ".join(expected)))
        with open(peers_log) as f:
            logged = f.read().splitlines()
        if logged != ["INFO [Audio Module:100] sps_size len 10", "INFO [Audio Module:100] enc w = 320 h = 240"]:
            raise SystemExit("the peers' log holds %r" % logged)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
