#!/usr/bin/python3
"""The display's page in a real browser: headless Chromium, driven through chromedriver, on the sample screen.

usage: browser_test.py SAMPLE_EXECUTABLE

The page must show the screen (its size, a known colour), a click on the button must change the label and
the next frames must show it (read from the sample's own screen texts, printed per generation), each change
drawn as the region it changed over the frame before once the event stream said it was ready and the
picture staying the whole frame pixel for pixel; typing must reach the text field and a drag must scroll the table; the keyboard shows its keys and its hide key puts it away.
A screen turned to a landscape is shown turned upright, 480 x 320, and a click on its button at the picture's
top right reaches it. Forty quick reloads each show the screen.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

SCREEN_W, SCREEN_H = 320, 480


class Sample:
    """The sample screen's process; its lines are kept as they come."""

    def __init__(self, executable, home):
        env = dict(os.environ, KIVO_HOME=home)
        env.pop("KIVO_CONFIG", None)
        self.proc = subprocess.Popen([executable, "0"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                                     text=True)
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()

    def wait(self, predicate, seconds=15):
        deadline = time.time() + seconds
        with self.cond:
            while True:
                for line in self.lines:
                    found = predicate(line)
                    if found:
                        return found
                left = deadline - time.time()
                if left <= 0 or self.proc.poll() is not None:
                    return None
                self.cond.wait(left)

    def generation(self, number):
        """The sample's line for a generation, as a dictionary."""
        def match(line):
            if not line.startswith("{"):
                return None
            state = json.loads(line)
            return state if state["generation"] == number else None
        return self.wait(match, 5)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def shown_generation(driver):
    value = driver.execute_script("return document.getElementById('screen').dataset.generation || '0';")
    return int(value)


def wait_for_screen(driver, sample, want, what, seconds=15):
    """Waits until the page shows a generation whose screen, as the sample read it, satisfies `want`."""
    deadline = time.time() + seconds
    last = None
    while time.time() < deadline:
        number = shown_generation(driver)
        if number:
            state = sample.generation(number)
            if state and want(state):
                return state
            last = state
        time.sleep(0.05)
    fail("the page never showed %s (last shown: %s)" % (what, last))


def at(driver, screen, x, y, width=SCREEN_W, height=SCREEN_H):
    """Actions placed at a point of the picture (offsets count from the element's centre)."""
    return ActionChains(driver).move_to_element_with_offset(screen, x - width / 2, y - height / 2)


def picture(driver, screen):
    """The picture's pixel and point sizes and the way the page says the phone is held."""
    return driver.execute_script(
        "var i = arguments[0]; return [i.width, i.height, i.clientWidth, i.clientHeight, "
        "i.dataset.orientation || ''];", screen)


def wait_for_picture(driver, screen, want, what, seconds=15):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if picture(driver, screen) == want:
            return
        time.sleep(0.05)
    fail("the page never showed %s (last: %s)" % (what, picture(driver, screen)))


def same_as_whole_frame(driver, screen):
    """Whether the picture the page drew, update over update, is the screen's whole frame, pixel for pixel:
    None while the screen changes under the comparison."""
    return driver.execute_async_script("""
        var i = arguments[0], done = arguments[arguments.length - 1], shown = i.dataset.generation;
        var query = location.search.slice(1);
        fetch("/frame.png?" + query, { cache: "no-store" }).then(function (r) {
          var generation = (r.headers.get("ETag") || "").replace(/"/g, "");
          return r.blob().then(createImageBitmap).then(function (whole) {
            if (generation !== shown || i.dataset.generation !== shown) { done(null); return; }
            var c = document.createElement("canvas");
            c.width = whole.width; c.height = whole.height;
            var g = c.getContext("2d");
            g.drawImage(whole, 0, 0);
            var a = g.getImageData(0, 0, c.width, c.height).data;
            var b = i.getContext("2d").getImageData(0, 0, i.width, i.height).data;
            if (i.width !== c.width || a.length !== b.length) { done(false); return; }
            for (var k = 0; k < a.length; k++) if (a[k] !== b[k]) { done(false); return; }
            done(true);
          });
        }).catch(function () { done(false); });""", screen)


def check_updates(driver, screen, what):
    """The page drew the last change as an update smaller than the screen, announced as a ready frame, and
    what it shows is the whole frame."""
    # A fetch may bring a generation newer than the last announced one: its announcement follows.
    deadline = time.time() + 10
    frames = driver.execute_script("return window.kivoFrames;")
    while frames["updates"] < 1 or frames["ready"] < shown_generation(driver):
        if time.time() > deadline:
            fail("%s came as no update over the frame before: %s" % (what, frames))
        time.sleep(0.05)
        frames = driver.execute_script("return window.kivoFrames;")
    while time.time() < deadline:
        same = same_as_whole_frame(driver, screen)
        if same is not None:
            if not same:
                fail("after %s the page's picture is not the screen's whole frame" % what)
            return
        time.sleep(0.1)
    fail("after %s the screen never held still" % what)


def main():
    if len(sys.argv) != 2:
        fail("usage: browser_test.py SAMPLE_EXECUTABLE")
    for program in ("/usr/bin/chromium", "/usr/bin/chromedriver"):
        if not os.access(program, os.X_OK):
            fail(program + " is missing: scripts/install-deps installs chromium and chromium-driver")
    work = tempfile.mkdtemp(prefix="kivo-display-browser-")
    sample = Sample(sys.argv[1], os.path.join(work, "home"))
    driver = None
    started = time.time()
    try:
        address = sample.wait(lambda line: line[len("display: "):] if line.startswith("display: ") else None)
        if not address:
            fail("the sample printed no address")
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=900,900", "--user-data-dir=" + os.path.join(work, "chromium")):
            options.add_argument(argument)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.set_page_load_timeout(20)
        driver.set_script_timeout(10)
        driver.get(address)

        # The picture: the screen at its point size, drawn at twice that, with the sample's colour.
        wait_for_screen(driver, sample, lambda s: "Not tapped" in s["texts"], "the sample screen")
        screen = driver.find_element(By.ID, "screen")
        size = driver.execute_script(
            "var i = arguments[0]; return [i.width, i.height, i.clientWidth, i.clientHeight];", screen)
        if size != [SCREEN_W * 2, SCREEN_H * 2, SCREEN_W, SCREEN_H]:
            fail("the picture's size is %s" % size)
        pixel = driver.execute_script("""
            var i = arguments[0], g = i.getContext('2d');
            return Array.from(g.getImageData(600, 180, 1, 1).data);""", screen)
        if pixel != [0x33, 0x66, 0x99, 255]:
            fail("the screen's colour reads %s" % pixel)

        # A click on the button changes the label; the next frames show it.
        at(driver, screen, 80, 122).click().perform()
        wait_for_screen(driver, sample, lambda s: "Tapped 1" in s["texts"], "the label after the click")
        region = driver.execute_script("return window.kivoFrames.region;")
        if not region or region[2] * region[3] >= SCREEN_W * SCREEN_H * 4 / 2:
            fail("the click's change was sent as %s, not as the region it changed" % region)
        check_updates(driver, screen, "the click")

        # A drag on the table scrolls it.
        drag = at(driver, screen, 160, 440).click_and_hold()
        for _ in range(8):
            drag = drag.pause(0.03).move_by_offset(0, -20)
        drag.pause(0.1).release().perform()
        wait_for_screen(driver, sample, lambda s: s["scroll"] > 50, "the table scrolled")
        check_updates(driver, screen, "the drag")

        # Typing reaches the field once it is tapped (the keyboard then covers the table).
        at(driver, screen, 160, 176).click().perform()
        ActionChains(driver).send_keys("hello").perform()
        wait_for_screen(driver, sample, lambda s: "hello" in s["texts"], "the typed text")

        # The keyboard is drawn with its keys: the "q" key's cap is white on the keyboard's grey.
        def pixel_at(x, y):
            return driver.execute_script("""
                var i = arguments[0], g = i.getContext('2d');
                return Array.from(g.getImageData(arguments[1], arguments[2], 1, 1).data);""", screen, x * 2, y * 2)
        if pixel_at(12, 278)[:3] != [255, 255, 255] or pixel_at(36, 293)[:3] != [204, 204, 204]:
            fail("the keyboard shows no keys: %s %s" % (pixel_at(12, 278), pixel_at(36, 293)))
        # Its hide key, bottom left, puts it away and the text stays.
        at(driver, screen, 34, 449).click().perform()
        wait_for_screen(driver, sample, lambda s: not s["keyboard"] and "hello" in s["texts"], "the keyboard hidden")

        # A screen turned to a landscape: the picture turns upright, 480 x 320, its far corner whole.
        at(driver, screen, 240, 122).click().perform()
        wait_for_screen(driver, sample, lambda s: "Landscape" in s["texts"], "the landscape screen")
        wait_for_picture(driver, screen, [SCREEN_H * 2, SCREEN_W * 2, SCREEN_H, SCREEN_W, "landscapeRight"],
                         "the turned picture")
        # The close button's white at the picture's top right.
        if pixel_at(470, 4)[:3] != [255, 255, 255] or pixel_at(100, 250)[:3] != [0x99, 0x33, 0x33]:
            fail("the landscape picture is not upright: %s %s" % (pixel_at(470, 4), pixel_at(100, 250)))
        at(driver, screen, 440, 25, SCREEN_H, SCREEN_W).click().perform()
        wait_for_screen(driver, sample, lambda s: "Landscape" not in s["texts"], "the landscape screen closed")
        wait_for_picture(driver, screen, [SCREEN_W * 2, SCREEN_H * 2, SCREEN_W, SCREEN_H, "portrait"],
                         "the upright picture again")

        # Forty quick reloads: each page is given the event stream and shows the screen, none is turned away.
        for reload in range(1, 41):
            driver.refresh()
            deadline = time.time() + 15
            while shown_generation(driver) == 0:
                status = driver.execute_script("return document.getElementById('status').textContent;")
                if time.time() > deadline or "busy" in status:
                    fail("reload %d of 40 shows no screen (%s)" % (reload, status))
                time.sleep(0.02)
    finally:
        if driver:
            driver.quit()
        sample.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("browser test passed in %.1f s" % (time.time() - started))


if __name__ == "__main__":
    main()
