#!/usr/bin/python3
"""A tap on the display's page in headless Chromium, beside a raw server answering the same tap with a ready frame.

usage: display_browser_bench.py TAP_SCREEN READY_FRAME_SERVER [TAPS]

BM_BrowserTapToFrameBesideReadyFrame: the page of the tap screen (a label and a button that changes it) is
tapped on the button, pressed and released as a person taps; timed in the page from the release to the
drawing of the frame that shows the changed label (the display's page is told by its event stream that the
frame is ready, then fetches it). Beside it, a raw cpp-httplib server whose page sends the same posts, the
up answered with the same frame bytes, timed from the release to that frame's drawing. Prints project_ms,
raw_ms (medians), their ratio and the frame's size.
"""
import base64
import os
import statistics
import subprocess
import sys
import tempfile
import shutil
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

BUTTON = (80, 122)  # the button's centre, in points
LABEL = (20, 40, 280, 30)  # the label, in points

# In the page: the release's time, every drawing on the screen's canvas after it, and (on the display's page)
# the bytes and region of the frame that brought the change.
PROBE = """
var screen = document.getElementById("screen"), pen = screen.getContext("2d");
var probe = window.kivoProbe = { up: 0, waiting: null, before: null, label: arguments[0], keep: false, kept: null };
window.addEventListener("pointerup", function () { probe.up = performance.now(); }, true);
function labelPixels() {
  var l = probe.label;
  return pen.getImageData(l[0] * 2, l[1] * 2, l[2] * 2, l[3] * 2).data;
}
function same(a, b) {
  if (a.length !== b.length) return false;
  for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}
var draw = CanvasRenderingContext2D.prototype.drawImage;
CanvasRenderingContext2D.prototype.drawImage = function () {
  var result = draw.apply(this, arguments);
  if (this === pen && probe.waiting && probe.up) {
    var at = performance.now();
    if (!probe.before || !same(probe.before, labelPixels())) {
      var done = probe.waiting;
      probe.waiting = null;
      done(at - probe.up);
    }
  }
  return result;
};
var get = window.fetch;
window.fetch = function (url, options) {
  var answer = get(url, options);
  if (probe.keep && String(url).indexOf("/frame.png") >= 0) {
    answer.then(function (r) {
      var region = r.headers.get("X-Frame-Region");
      r.clone().arrayBuffer().then(function (bytes) {
        var text = "", view = new Uint8Array(bytes);
        for (var i = 0; i < view.length; i++) text += String.fromCharCode(view[i]);
        probe.kept = { region: region, bytes: btoa(text) };
      });
    });
  }
  return answer;
};
probe.arm = function (changes) {
  probe.up = 0;
  probe.before = changes ? labelPixels() : null;
  probe.result = new Promise(function (resolve) { probe.waiting = resolve; });
};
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


def tap(driver, changes):
    """One tap on the button: pressed, released as a person's finger lifts, until the change is drawn."""
    x, y = driver.execute_script(
        "var r = document.getElementById('screen').getBoundingClientRect(); return [r.left, r.top];")
    driver.execute_script("kivoProbe.arm(arguments[0]);", changes)
    point = {"x": x + BUTTON[0], "y": y + BUTTON[1], "button": "left", "clickCount": 1}
    driver.execute_cdp_cmd("Input.dispatchMouseEvent", dict(point, type="mousePressed"))
    time.sleep(0.05)  # a finger rests on the glass before it lifts
    driver.execute_cdp_cmd("Input.dispatchMouseEvent", dict(point, type="mouseReleased"))
    return driver.execute_async_script("var done = arguments[arguments.length - 1]; kivoProbe.result.then(done);")


def settle(driver):
    """Waits until the page has drawn every frame it was told of (a person's taps are apart)."""
    deadline = time.time() + 5
    while time.time() < deadline:
        if driver.execute_script(
                "var f = window.kivoFrames; return !f || String(f.ready) === "
                "(document.getElementById('screen').dataset.generation || '0');"):
            return
        time.sleep(0.02)


def main():
    if len(sys.argv) not in (3, 4):
        fail("usage: display_browser_bench.py TAP_SCREEN READY_FRAME_SERVER [TAPS]")
    taps = int(sys.argv[3]) if len(sys.argv) == 4 else 30
    work = tempfile.mkdtemp(prefix="kivo-browser-bench-")
    screen = raw = driver = None
    try:
        env_home = os.path.join(work, "home")
        os.makedirs(env_home)
        os.environ["KIVO_HOME"] = env_home
        os.environ.pop("KIVO_CONFIG", None)
        screen, address = start([sys.argv[1]], "display: ")
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=900,900", "--user-data-dir=" + os.path.join(work, "chromium")):
            options.add_argument(argument)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.set_page_load_timeout(20)
        driver.set_script_timeout(10)
        driver.get(address)
        deadline = time.time() + 20
        while driver.execute_script("return (window.kivoFrames || {}).whole || 0;") == 0:
            if time.time() > deadline:
                fail("the display's page showed no frame")
            time.sleep(0.05)
        driver.execute_script(PROBE, list(LABEL))
        settle(driver)

        # The frame a tap brings the page, kept for the raw server.
        driver.execute_script("kivoProbe.keep = true;")
        tap(driver, True)
        settle(driver)
        kept = driver.execute_script("return kivoProbe.kept;")
        driver.execute_script("kivoProbe.keep = false;")
        if not kept or not kept["region"]:
            fail("the page kept no frame")
        frame = base64.b64decode(kept["bytes"])
        with open(os.path.join(work, "frame"), "wb") as out:
            out.write(frame)

        project = []
        for _ in range(taps):
            project.append(tap(driver, True))
            settle(driver)

        region = kept["region"].split(",")
        raw, raw_address = start([sys.argv[2], os.path.join(work, "frame"), region[0], region[1], "640", "960"],
                                 "raw: ")
        driver.get(raw_address)
        driver.execute_script(PROBE, list(LABEL))
        tap(driver, False)
        raw_times = [tap(driver, False) for _ in range(taps)]

        p, r = statistics.median(project), statistics.median(raw_times)
        print("BM_BrowserTapToFrameBesideReadyFrame  project_ms=%.2f raw_ms=%.2f ratio=%.2f taps=%d frame_bytes=%d"
              % (p, r, p / r if r else 0, taps, len(frame)))
        print("  project_ms by tap: " + " ".join("%.1f" % t for t in project))
        print("  raw_ms by tap:     " + " ".join("%.1f" % t for t in raw_times))
    finally:
        if driver:
            driver.quit()
        stop(screen)
        stop(raw)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
