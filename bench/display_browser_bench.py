#!/usr/bin/python3
"""Taps on the display's page in headless Chromium beside a raw server answering the same tap with a ready
frame, and the page's traffic in a room that plays video.

usage: display_browser_bench.py TAP_SCREEN READY_FRAME_SERVER KIVO_PEERS KIVO [TAPS]

Every tap is Chromium's own click (pressed and released at once, as its input pipeline sends them) and is
timed in the page from the press to the first drawing on the screen's canvas that changes the part the tap
changes. Project and raw taps alternate, each page in a Chromium of its own; the raw server (cpp-httplib)
has a page that sends the same posts and answers the release with the bytes of the project's first update
after the press, drawn at its place. Prints project_ms and raw_ms (medians) and their ratio.

BM_BrowserTapToFrameBesideReadyFrame: the tap screen (a label and a button that changes it, no animation).
BM_BrowserLiveHallTabBesideReadyFrame: the application itself against kivo-peers, logged in, on the live
hall (the bottom bar's 直播), tapping its 直播预告 tab (the tab's mark moves in an animation; 热门直播 is
tapped between the timed taps, untimed).
BM_BrowserRoomTraffic: the application in the stage channel 1101 (the singer's video playing, a count
ticking): the bytes a second the page receives for the screen (event stream and frames) and for the sound,
beside the bytes a second kivo-peers sends on its sockets (the source: the room's video, voice and
signalling, seen by strace), and the client's CPU per frame the page showed (the process's user and system
time from /proc).
"""
import base64
import json
import os
import statistics
import subprocess
import sys
import tempfile
import shutil
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testing", "display"))
import app_session  # noqa: E402

BUTTON = (80, 122)  # the tap screen's button's centre, in points
LABEL = (20, 40, 280, 30)  # the label it changes, in points
LIVE_TAB = (40, 455)  # the bottom bar's 直播
PREVIEW_TAB = (240, 82)  # the live hall's 直播预告
HOTTEST_TAB = (80, 82)  # the live hall's 热门直播
TABS = (0, 64, 320, 36)  # the live hall's tab row, which both change
ROOM_SECONDS = 10

# In the page: the press's time, and the first drawing on the screen's canvas after it that changes the
# watched part (any drawing when nothing is watched), with the bytes of the picture drawn.
PROBE = """
var screen = document.getElementById("screen"), pen = screen.getContext("2d");
var probe = window.kivoProbe = { down: 0, waiting: null, before: null, area: arguments[0], bytes: new WeakMap() };
window.addEventListener("pointerdown", function () { if (!probe.down) probe.down = performance.now(); }, true);
function areaPixels() {
  var a = probe.area, k = screen.width / screen.clientWidth;
  return pen.getImageData(a[0] * k, a[1] * k, a[2] * k, a[3] * k).data;
}
function same(a, b) {
  if (a.length !== b.length) return false;
  for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}
var decode = window.createImageBitmap;
window.createImageBitmap = function (blob) {
  return decode.apply(this, arguments).then(function (picture) { probe.bytes.set(picture, blob); return picture; });
};
var draw = CanvasRenderingContext2D.prototype.drawImage;
CanvasRenderingContext2D.prototype.drawImage = function (picture) {
  var blob = probe.bytes.get(picture), region = (window.kivoFrames || {}).region;
  var result = draw.apply(this, arguments);
  if (this === pen && probe.waiting && probe.down) {
    var at = performance.now();
    if (!probe.before || !same(probe.before, areaPixels())) {
      var done = probe.waiting;
      probe.waiting = null;
      probe.blob = blob;
      probe.region = region;
      done(at - probe.down);
    }
  }
  return result;
};
probe.arm = function (changes) {
  probe.down = 0;
  probe.blob = null;
  probe.before = changes ? areaPixels() : null;
  probe.result = new Promise(function (resolve) { probe.waiting = resolve; });
};
"""

# The bytes and place of the picture that made the first change.
DRAWN = """
var done = arguments[arguments.length - 1], probe = window.kivoProbe;
if (!probe.blob) { done(null); return; }
var reader = new FileReader();
reader.onload = function () { done({ region: probe.region, bytes: reader.result.split(",")[1] }); };
reader.readAsDataURL(probe.blob);
"""

# Counts the generations the page shows.
COUNT_SHOWN = """
var screen = document.getElementById("screen");
window.kivoShown = 0;
new MutationObserver(function () { window.kivoShown += 1; }).observe(screen, { attributes: true,
    attributeFilter: ["data-generation"] });
"""


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def start(command, prefix):
    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline().strip()
    if not line.startswith(prefix):
        proc.kill()
        fail("%s printed %r" % (command[0], line))
    return proc, line[len(prefix):]


def stop(proc):
    if proc and proc.poll() is None:
        proc.stdin.close()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()


def chromium(work, name, network=False):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=900,900", "--user-data-dir=" + os.path.join(work, name + "-chromium")):
        options.add_argument(argument)
    if network:
        options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_page_load_timeout(20)
    driver.set_script_timeout(10)
    return driver


def open_display(driver, address, area):
    driver.get(address)
    deadline = time.time() + 20
    while driver.execute_script("return (window.kivoFrames || {}).whole || 0;") == 0:
        if time.time() > deadline:
            fail("the display's page showed no frame")
        time.sleep(0.05)
    driver.execute_script(PROBE, list(area))
    settle(driver)


def press(driver, point):
    """Chromium's click at a point of the screen's canvas: pressed and released at once."""
    x, y = driver.execute_script(
        "var r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top];")
    at = {"x": x + point[0], "y": y + point[1], "button": "left", "clickCount": 1}
    driver.execute_cdp_cmd("Input.dispatchMouseEvent", dict(at, type="mousePressed"))
    driver.execute_cdp_cmd("Input.dispatchMouseEvent", dict(at, type="mouseReleased"))


def click(driver, point, changes):
    """A click, timed: the milliseconds from the press to the drawing that changes the watched part."""
    driver.execute_script("kivoProbe.arm(arguments[0]);", changes)
    press(driver, point)
    return driver.execute_async_script("var done = arguments[arguments.length - 1]; kivoProbe.result.then(done);")


def settle(driver, quiet=0.0):
    """Waits until the page has drawn every frame it was told of and, for `quiet` seconds, was told of none."""
    deadline = time.time() + 10
    last, since = None, time.time()
    while time.time() < deadline:
        state = driver.execute_script(
            "var f = window.kivoFrames || {}; var g = document.getElementById('screen').dataset.generation || '0';"
            "return [String(f.ready), g];")
        if state != last:
            last, since = state, time.time()
        if state[0] == state[1] and time.time() - since >= quiet:
            return
        time.sleep(0.02)


def raw_page(work, ready_frame, frame, region):
    with open(os.path.join(work, "frame"), "wb") as out:
        out.write(frame)
    return start([ready_frame, os.path.join(work, "frame"), str(region[0]), str(region[1]), "640", "960"], "raw: ")


def first_drawn(driver):
    drawn = driver.execute_async_script(DRAWN)
    if not drawn or not drawn["region"]:
        fail("the page's first change came as no picture")
    return base64.b64decode(drawn["bytes"]), drawn["region"]


def report(name, project, raw, frame, extra=""):
    p, r = statistics.median(project), statistics.median(raw)
    print("%s  project_ms=%.2f raw_ms=%.2f ratio=%.2f taps=%d frame_bytes=%d%s"
          % (name, p, r, p / r if r else 0, len(project), len(frame), extra))
    print("  project_ms by tap: " + " ".join("%.1f" % t for t in project))
    print("  raw_ms by tap:     " + " ".join("%.1f" % t for t in raw))


def alternate(project_driver, raw_driver, taps, project_tap, area):
    project, raw = [], []
    click(raw_driver, area, False)  # the raw page's first answer is not timed
    for _ in range(taps):
        project.append(project_tap())
        raw.append(click(raw_driver, (area[0], area[1]), False))
    return project, raw


def tap_screen_bench(work, tap_screen, ready_frame, taps):
    screen = raw = driver = raw_driver = None
    try:
        screen, address = start([tap_screen], "display: ")
        driver = chromium(work, "project")
        open_display(driver, address, LABEL)
        click(driver, BUTTON, True)
        frame, region = first_drawn(driver)
        settle(driver)
        raw, raw_address = raw_page(work, ready_frame, frame, region)
        raw_driver = chromium(work, "raw")
        raw_driver.get(raw_address)
        raw_driver.execute_script(PROBE, list(LABEL))

        def project_tap():
            ms = click(driver, BUTTON, True)
            settle(driver)
            return ms
        project, raw_times = alternate(driver, raw_driver, taps, project_tap, BUTTON)
        report("BM_BrowserTapToFrameBesideReadyFrame", project, raw_times, frame)
    finally:
        for d in (driver, raw_driver):
            if d:
                d.quit()
        stop(screen)
        stop(raw)


def logged_in_app(work, peers_executable, kivo, run=0, open_link=None):
    """kivo-peers and kivo with demo logged in (through the page, once); kivo started again when it is to
    open a link."""
    peers, config = app_session.start_peers(peers_executable, work)
    app = app_session.App(kivo, work, "demo", config)
    page = app_session.Page(work, "demo", app.address)
    try:
        app_session.log_in(app, page, "demo", "demo")
    finally:
        page.quit()
    if open_link:
        app.stop()
        app = app_session.App(kivo, work, "demo", config, open_link=open_link, run=run + 1)
    return peers, app


def live_hall_bench(work, peers_executable, kivo, ready_frame, taps):
    peers = app = raw = driver = raw_driver = None
    try:
        peers, app = logged_in_app(work, peers_executable, kivo)
        driver = chromium(work, "live")
        open_display(driver, app.address, TABS)
        page = Clicks(driver)
        app_session.tap_for(app, page, LIVE_TAB[0], LIVE_TAB[1], "直播预告")
        settle(driver, 0.5)

        def project_tap():
            ms = click(driver, PREVIEW_TAB, True)
            settle(driver, 0.3)
            click(driver, HOTTEST_TAB, True)
            settle(driver, 0.3)
            return ms
        project_tap()
        click(driver, PREVIEW_TAB, True)
        frame, region = first_drawn(driver)
        settle(driver, 0.3)
        click(driver, HOTTEST_TAB, True)
        settle(driver, 0.3)
        raw, raw_address = raw_page(work, ready_frame, frame, region)
        raw_driver = chromium(work, "live-raw")
        raw_driver.get(raw_address)
        raw_driver.execute_script(PROBE, list(TABS))
        project, raw_times = alternate(driver, raw_driver, taps, project_tap, PREVIEW_TAB)
        report("BM_BrowserLiveHallTabBesideReadyFrame", project, raw_times, frame,
               " region=%s" % ",".join(str(v) for v in region))
    except app_session.Failure as failure:
        app_session.report_failure(failure, {"demo": app} if app else {})
        fail("the live hall bench could not run")
    finally:
        for d in (driver, raw_driver):
            if d:
                d.quit()
        stop(raw)
        if app:
            app.stop()
        if peers:
            peers.stop()


class Clicks:
    """What app_session's taps need of a page: settle and tap, here with Chromium's click."""

    def __init__(self, driver):
        self.driver = driver

    def settle(self):
        settle(self.driver, 0.6)

    def tap(self, x, y):
        press(self.driver, (x, y))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class SentBytes:
    """The bytes a process sends on its sockets (sendto and sendmsg, as strace sees them) while it is watched."""

    def __init__(self, pid, path):
        self.path = path
        self.strace = subprocess.Popen(["strace", "-f", "-qq", "-ttt", "-e", "trace=sendto,sendmsg", "-e",
                                        "signal=none", "-s", "0", "-o", path, "-p", str(pid)],
                                       stderr=subprocess.DEVNULL)

    def stop(self, start_at, end_at):
        """The bytes sent between two times (seconds of the epoch)."""
        self.strace.terminate()
        self.strace.wait(10)
        total = 0
        with open(self.path, errors="replace") as f:
            for line in f:
                fields, end = line.split(), line.rstrip().rsplit("= ", 1)
                if len(fields) < 3 or len(end) != 2 or not end[1].isdigit():
                    continue
                try:
                    at = float(fields[1])
                except ValueError:
                    continue
                if start_at <= at <= end_at:
                    total += int(end[1])
        return total


def received(driver, kinds, requests):
    """Adds the body bytes the page received since the last call to `kinds`, by what they were for."""
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        method, params = message.get("method"), message.get("params", {})
        if method == "Network.requestWillBeSent":
            requests[params["requestId"]] = params["request"]["url"].split("?")[0].rsplit("/", 1)[-1]
        elif method in ("Network.dataReceived", "Network.loadingFinished"):
            path = requests.get(params["requestId"], "")
            # The streams' bytes as they come, the frames' once each is whole (fetch reports no data as it
            # comes).
            streamed = path in ("events", "sound")
            if streamed != (method == "Network.dataReceived"):
                continue
            kind = "sound" if path == "sound" else "screen" if path in ("events", "frame.png") else "other"
            kinds[kind] = kinds.get(kind, 0) + params.get("dataLength" if streamed else "encodedDataLength", 0)


def room_bench(work, peers_executable, kivo):
    peers = app = driver = None
    try:
        peers, app = logged_in_app(work, peers_executable, kivo, open_link="kivo://channel/1101")
        app_session.wait_for("the stage channel", lambda: ("Kivo singer" in app.texts(), app.texts()), 30)
        driver = chromium(work, "room", network=True)
        driver.execute_cdp_cmd("Network.enable", {})
        open_display(driver, app.address, TABS)
        driver.find_element("id", "soundOn").click()
        press(driver, (160, 300))  # the channel's first-time hint dims the screen until a tap
        time.sleep(2)
        driver.execute_script(COUNT_SHOWN)
        pid = app.process.proc.pid
        source = SentBytes(peers.proc.pid, os.path.join(work, "peers-sent"))
        time.sleep(0.5)  # strace attached
        kinds, requests = {}, {}
        received(driver, kinds, requests)
        kinds.clear()
        driver.execute_script("window.kivoShown = 0;")
        cpu, start_at = cpu_seconds(pid), time.time()
        deadline = start_at + ROOM_SECONDS
        while time.time() < deadline:
            time.sleep(0.5)
            received(driver, kinds, requests)
        shown = driver.execute_script("return window.kivoShown;")
        end_at = time.time()
        elapsed = end_at - start_at
        cpu = cpu_seconds(pid) - cpu
        sent = source.stop(start_at, end_at)
        screen_kbps = kinds.get("screen", 0) / elapsed / 1000
        print("BM_BrowserRoomTraffic  page_screen_kBps=%.1f page_sound_kBps=%.1f source_kBps=%.1f "
              "shown_fps=%.1f cpu_ms_per_frame=%.2f seconds=%.1f"
              % (screen_kbps, kinds.get("sound", 0) / elapsed / 1000, sent / elapsed / 1000, shown / elapsed,
                 cpu * 1000 / shown if shown else 0, elapsed))
    except app_session.Failure as failure:
        app_session.report_failure(failure, {"demo": app} if app else {})
        fail("the room bench could not run")
    finally:
        if driver:
            driver.quit()
        if app:
            app.stop()
        if peers:
            peers.stop()


def main():
    if len(sys.argv) not in (5, 6):
        fail("usage: display_browser_bench.py TAP_SCREEN READY_FRAME_SERVER KIVO_PEERS KIVO [TAPS]")
    tap_screen, ready_frame, peers_executable, kivo = sys.argv[1:5]
    taps = int(sys.argv[5]) if len(sys.argv) == 6 else 30
    work = tempfile.mkdtemp(prefix="kivo-browser-bench-")
    try:
        os.environ["KIVO_HOME"] = os.path.join(work, "home")
        os.makedirs(os.environ["KIVO_HOME"])
        os.environ.pop("KIVO_CONFIG", None)
        tap_screen_bench(work, tap_screen, ready_frame, taps)
        # Each run of the application with its own peers and home.
        for name in ("live", "room"):
            os.makedirs(os.path.join(work, name))
        live_hall_bench(os.path.join(work, "live"), peers_executable, kivo, ready_frame, taps)
        room_bench(os.path.join(work, "room"), peers_executable, kivo)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
