#!/usr/bin/env python3
"""The terminal of scripts/run-app (make run), with stand-ins for kivo-peers and kivo in a build folder of
its own that write what the real ones write: what the peers say as they start (their addresses) on standard
output and what they log on standard error, the application's log lines and the page's address on standard
output. The terminal shows the peers' addresses, run-app's own lines and the page's address, and nothing
either program logs; the peers' log is in their own file.

usage: run_app_test.py RUN_APP
"""
import os
import shutil
import subprocess
import sys
import tempfile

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


def stand_in(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def main():
    run_app = sys.argv[1]
    work = tempfile.mkdtemp(prefix="run-app-test-")
    try:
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
