#!/usr/bin/python3
"""The display page's video, speaker, microphone and camera in a real browser: headless Chromium with its fake
media devices (a 1 kHz tone for the microphone, a flat grey picture for the camera), driven through
chromedriver, against the media sample.

usage: browser_media_test.py MEDIA_SAMPLE_EXECUTABLE

The page must show the sample's video (the video area's pixels match the source picture, PSNR above 28 dB),
play the sample's 440 Hz tone once "sound on" is pressed (the page's own level and strongest frequency), ask at
most 20 times a second while its reports of what it played fail (blocked by the browser, failing at once, or
answered 503), and hear the tone in full within a second once they go through again, begin a stream that brought
nothing afresh when "sound on" is pressed, hear a new pitch within a second also while the browser reads the
sound at half the rate it plays, follow the route with its volume, ask for the microphone and the camera only
once the sample opens them, and then feed the sample's capture unit with the tone and its camera with the grey
picture. Four newer tabs end the page, whose sound ends with its screen; the newest plays the sound once its
"sound on" is pressed; the first page, taken back by a click, plays it again, and keeps it when its "sound on" is
pressed.
"""
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

VIDEO = (40, 100, 240, 180)  # the sample's video area in points (x, y, width, height)
PICTURE_W, PICTURE_H = 320, 240
MIC_HZ = 1000
CAMERA_LUMA = 180


class Sample:
    """The media sample's process; its lines are kept as they come, its state is the newest JSON line."""

    def __init__(self, executable, home, picture_path):
        env = dict(os.environ, KIVO_HOME=home)
        env.pop("KIVO_CONFIG", None)
        self.proc = subprocess.Popen([executable, "0", picture_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     env=env, text=True)
        self.lines = []
        self.state = None
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.cond:
                line = line.rstrip("\n")
                self.lines.append(line)
                if line.startswith("{"):
                    self.state = json.loads(line)
                self.cond.notify_all()

    def wait(self, predicate, seconds=20):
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

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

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


def wait_for(what, check, seconds=20):
    deadline = time.time() + seconds
    last = None
    while time.time() < deadline:
        last = check()
        if last and last[0]:
            return last[1]
        time.sleep(0.1)
    fail("%s never came (last seen: %s)" % (what, last[1] if last else None))


def write_tone_wav(path, hz, seconds=4, rate=48000):
    frames = b"".join(struct.pack("<h", int(0.5 * 32767 * math.sin(2 * math.pi * hz * i / rate)))
                      for i in range(rate * seconds))
    header = b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(frames))
    with open(path, "wb") as out:
        out.write(header + frames)


def write_grey_y4m(path, luma, w=320, h=240, frames=30):
    with open(path, "wb") as out:
        out.write(("YUV4MPEG2 W%d H%d F30:1 Ip A1:1 C420jpeg\n" % (w, h)).encode())
        frame = bytes([luma]) * (w * h) + bytes([128]) * (w * h // 2)
        for _ in range(frames):
            out.write(b"FRAME\n" + frame)


def rgb_of(y, u, v):
    """Video-range BT.601 to full-range RGB, as floats."""
    c, d, e = 1.164 * (y - 16), u - 128, v - 128
    return [max(0.0, min(255.0, c + 1.596 * e)), max(0.0, min(255.0, c - 0.392 * d - 0.813 * e)),
            max(0.0, min(255.0, c + 2.017 * d))]


def video_psnr(driver, picture):
    """PSNR of the page's video area (every fourth pixel of the frame as the page shows it) against the picture."""
    step = 4
    script = """
        var i = document.getElementById('screen');
        if (!i.dataset.generation || !i.clientWidth) return null;  // no frame shown yet: read again
        var g = i.getContext('2d');
        var k = i.width / i.clientWidth, x0 = arguments[0] * k, y0 = arguments[1] * k;
        var w = arguments[2] * k, h = arguments[3] * k, step = arguments[4];
        var d = g.getImageData(x0, y0, w, h).data, out = [w, h];
        for (var y = 0; y < h; y += step)
          for (var x = 0; x < w; x += step) { var at = (y * w + x) * 4; out.push(d[at], d[at + 1], d[at + 2]); }
        return out;"""
    deadline = time.time() + 5
    sampled = driver.execute_script(script, *VIDEO, step)
    while sampled is None and time.time() < deadline:
        time.sleep(0.02)
        sampled = driver.execute_script(script, *VIDEO, step)
    w, h, values = int(sampled[0]), int(sampled[1]), sampled[2:]
    u_plane = PICTURE_W * PICTURE_H
    v_plane = u_plane + (PICTURE_W // 2) * (PICTURE_H // 2)
    error, n, at = 0.0, 0, 0
    for y in range(0, h, step):
        for x in range(0, w, step):
            px, py = int((x + 0.5) * PICTURE_W / w), int((y + 0.5) * PICTURE_H / h)
            chroma = (py // 2) * (PICTURE_W // 2) + px // 2
            want = rgb_of(picture[py * PICTURE_W + px], picture[u_plane + chroma], picture[v_plane + chroma])
            for k in range(3):
                error += (values[at + k] - want[k]) ** 2
            at += 3
            n += 3
    mse = error / n
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def media(driver):
    return driver.execute_script("return window.kivoMedia;")


def hears_tone(state, hz=440):
    return state["playing"] and state["level"] > 0.05 and abs(state["frequency"] - hz) < 12


def status_of(driver):
    return driver.find_element(By.ID, "status").text


def install_report_counter(driver):
    """Counts the page's reports of what it played (when each was asked, on the page's clock), and stands in
    for the network where a test makes them fail at once ("failing at once": the request is refused before it
    is sent; "answered 503": the display's answer is 503)."""
    driver.execute_script("""
        if (window.kivoReports) return;
        var network = window.fetch.bind(window), reports = window.kivoReports = { way: "", times: [] };
        window.fetch = function (url, options) {
          if (/[?&]played=/.test(String(url))) {
            reports.times.push(performance.now());
            if (reports.way === "failing at once") return Promise.reject(new TypeError("Failed to fetch"));
            if (reports.way === "answered 503") return Promise.resolve(new Response(null, { status: 503 }));
          }
          return network(url, options);
        };""")


def page_now(driver):
    return driver.execute_script("return performance.now();")


def report_times(driver):
    return driver.execute_script("return window.kivoReports.times;")


def busiest_second(times):
    """The most of `times` (milliseconds) within any one second."""
    times = sorted(times)
    most, first = 0, 0
    for last in range(len(times)):
        while times[last] - times[first] >= 1000:
            first += 1
        most = max(most, last - first + 1)
    return most


def main():
    if len(sys.argv) != 2:
        fail("usage: browser_media_test.py MEDIA_SAMPLE_EXECUTABLE")
    for program in ("/usr/bin/chromium", "/usr/bin/chromedriver"):
        if not os.access(program, os.X_OK):
            fail(program + " is missing: scripts/install-deps installs chromium and chromium-driver")
    work = tempfile.mkdtemp(prefix="kivo-display-media-")
    tone, camera, picture_path = (os.path.join(work, n) for n in ("tone.wav", "camera.y4m", "picture.yuv"))
    write_tone_wav(tone, MIC_HZ)
    write_grey_y4m(camera, CAMERA_LUMA)
    sample = Sample(sys.argv[1], os.path.join(work, "home"), picture_path)
    driver = None
    started = time.time()
    try:
        address = sample.wait(lambda line: line[len("display: "):] if line.startswith("display: ") else None)
        if not address:
            fail("the sample printed no address")
        with open(picture_path, "rb") as f:
            picture = f.read()
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        arguments = ["--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=900,900",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--no-first-run", "--user-data-dir=" + os.path.join(work, "chromium"),
                     "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
                     "--use-file-for-fake-audio-capture=" + tone, "--use-file-for-fake-video-capture=" + camera]
        if os.geteuid() == 0:
            arguments.append("--no-sandbox")
        for argument in arguments:
            options.add_argument(argument)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.set_page_load_timeout(20)
        driver.get(address)

        # The video: frames keep coming at the video's rate, and the area shows the source picture.
        def shown():
            return int(driver.execute_script("return document.getElementById('screen').dataset.generation || '0';"))
        first = wait_for("a shown frame", lambda: (shown() > 0, shown()))
        # New frames keep coming (how fast is the benchmark's to measure, not this test's).
        wait_for("five more frames of the video", lambda: (shown() - first >= 5, shown() - first))
        psnr = video_psnr(driver, picture)
        if psnr <= 28:
            fail("the video area's PSNR against the source picture is %.1f dB" % psnr)

        # Nothing is asked for before the sample opens the devices.
        state = media(driver)
        if state["microphone"] or state["camera"] or state["microphoneSent"] or state["cameraSent"]:
            fail("the page used a device before the application opened it: %s" % state)

        # The speaker: "sound on", then the page plays the sample's 440 Hz tone, at most 200 ms queued.
        wait_for("the route", lambda: (media(driver)["route"] == "ReceiverAndMicrophone", media(driver)["route"]))
        receiver_volume = float(driver.find_element(By.ID, "volume").get_attribute("value"))
        driver.find_element(By.ID, "soundOn").click()
        heard = wait_for("the tone on the page", lambda: (
            media(driver)["level"] > 0.05 and abs(media(driver)["frequency"] - 440) < 12, media(driver)))
        queued = []
        for _ in range(10):
            queued.append(media(driver)["queuedMs"])
            time.sleep(0.1)
        if max(queued) > 200:
            fail("the page kept %.0f ms queued" % max(queued))
        # Taps and typing while the sound streams leave the sound playing.
        screen = driver.find_element(By.ID, "screen")
        for _ in range(5):
            ActionChains(driver).move_to_element(screen).click().send_keys("abc").perform()
            time.sleep(0.1)
        time.sleep(0.5)
        wait_for("the tone on the page after taps and typing", lambda: (
            media(driver)["playing"] and media(driver)["level"] > 0.05 and abs(media(driver)["frequency"] - 440) < 12,
            media(driver)))
        # The page's reports of what it played fail, in three ways: the browser blocks them for a second; they
        # fail at once for two seconds; they are answered 503 at once for two seconds. The display holds back
        # what the page has not said it played (the tone thins); the page says it again after a pause, at most
        # 20 times in any second; once the reports go through again, the tone is heard in full within a second.
        full = media(driver)["level"]
        install_report_counter(driver)
        answered = wait_for("twenty reports while they are answered", lambda: (
            len(report_times(driver)) >= 20, report_times(driver)))
        answered_rate = (len(answered) - 1) * 1000.0 / (answered[-1] - answered[0])
        driver.execute_cdp_cmd("Network.enable", {})
        report_failures = []
        for way, seconds in (("blocked", 1), ("failing at once", 2), ("answered 503", 2)):
            began = time.time()
            if way == "blocked":
                driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*/sound?*&played=*"]})
            else:
                driver.execute_script("window.kivoReports.way = arguments[0];", way)
            since = page_now(driver)
            wait_for("the tone thinning while the reports are %s" % way, lambda: (
                media(driver)["level"] < full / 2, media(driver)))
            time.sleep(max(0.0, began + seconds - time.time()))
            until = page_now(driver)
            if way == "blocked":
                driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})
            else:
                driver.execute_script("window.kivoReports.way = '';")
            returned = time.time()
            wait_for("the tone in full after the reports %s came back" % way, lambda: (
                hears_tone(media(driver)) and media(driver)["level"] > full / 2, media(driver)), 10)
            recovery = time.time() - returned
            times = [t for t in report_times(driver) if since <= t <= until]
            report_failures.append((way, seconds, len(times) * 1000.0 / (until - since), busiest_second(times),
                                    recovery))
        for way, seconds, rate, busiest, recovery in report_failures:
            print("reports %s for %d s: %.0f a second, at most %d in a second; the tone back %.2f s after them" % (
                way, seconds, rate, busiest, recovery))
        flooded = [f for f in report_failures if f[3] > 20]
        if flooded:
            fail("the page asked more than 20 times a second while its reports failed: %s" % ", ".join(
                "%s %d" % (f[0], f[3]) for f in flooded))
        late = [f for f in report_failures if f[4] > 1]
        if late:
            fail("the tone came back more than a second after the reports did: %s" % ", ".join(
                "%s %.2f s" % (f[0], f[4]) for f in late))
        report_recovery = max(f[4] for f in report_failures)
        # "sound on" on a stream that has brought nothing for longer than the bound (its unit stopped) begins
        # it afresh.
        sample.send("tone off")
        wait_for("the stream quiet for longer than the bound", lambda: (
            driver.execute_script("return performance.now() - window.kivoMedia.heardAt;") > 200, media(driver)))
        quiet_stream = media(driver)["stream"]
        driver.find_element(By.ID, "soundOn").click()
        wait_for("a new sound stream", lambda: (media(driver)["stream"] not in ("", quiet_stream), media(driver)))
        sample.send("tone on")
        wait_for("the tone on the new stream", lambda: (hears_tone(media(driver)), media(driver)))
        # A page that reads its sound at half the rate it plays (a tab whose downloads the browser throttles
        # to 48 kB a second, its sound turned on there, the video stopped so that the sound has all of it):
        # once it has read two seconds of sound so, a new pitch is heard within a second, not after all that
        # its connection holds, and the stream goes on. The first tab then takes the sound back with its
        # "sound on".
        sample.send("video off")
        first_tab = driver.current_window_handle
        driver.switch_to.new_window("tab")
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 0, "downloadThroughput": 48000, "uploadThroughput": -1})
        driver.get(address)
        wait_for("the slow tab showing the screen", lambda: (status_of(driver) == "" and shown() > 0, status_of(driver)))
        driver.find_element(By.ID, "soundOn").click()
        began = time.time()
        wait_for("two seconds of sound read at half its rate", lambda: (
            media(driver)["receivedMs"] >= 2000, media(driver)), 30)
        slow_reading = time.time() - began
        sample.send("tone 660")
        switched = time.time()
        slow = wait_for("the new pitch on the slow tab", lambda: (hears_tone(media(driver), 660), media(driver)), 10)
        slow_delay = time.time() - switched
        # Within the bound and a frame, and the time the page's own measure takes to hear a new pitch in what
        # it plays (its analyser's 171 ms, half filled with the new pitch while a quarter of what plays is
        # heard, looked at every 100 ms, and this test's look), with room for a busy machine; a page that
        # heard what waited in its connection heard it about 3 s late.
        if slow_delay > 1.5:
            fail("the slow tab heard the new pitch %.1f s after it played" % slow_delay)
        sample.send("tone 440")
        sample.send("video on")
        driver.close()
        driver.switch_to.window(first_tab)
        driver.find_element(By.ID, "soundOn").click()
        wait_for("the tone on the first tab again", lambda: (hears_tone(media(driver)), media(driver)))

        def screen_left():
            return driver.execute_script("return document.getElementById('screen').getBoundingClientRect().left;")
        left = screen_left()
        sample.send("speaker on")
        wait_for("the loudspeaker route", lambda: (media(driver)["route"] == "SpeakerAndMicrophone", media(driver)["route"]))
        speaker_volume = float(driver.find_element(By.ID, "volume").get_attribute("value"))
        if not speaker_volume > receiver_volume:
            fail("the volume did not follow the route: receiver %s, loudspeaker %s" % (receiver_volume, speaker_volume))

        # The microphone: opened by the sample, fed by the page's fake tone, resampled to 16 kHz in the sample.
        sample.send("mic on")
        wait_for("the microphone in use", lambda: (
            driver.find_element(By.ID, "micInUse").is_displayed(), media(driver)))
        # The phone stays where it was while the texts beside it change (a route, a device in use).
        if screen_left() != left:
            fail("the screen moved from x %s to %s when the texts beside it changed" % (left, screen_left()))
        mic = wait_for("the page's tone in the capture unit", lambda: (
            sample.state and sample.state["microphone"]["level"] > 0.05 and
            abs(sample.state["microphone"]["frequency"] - MIC_HZ) < 30, sample.state and sample.state["microphone"]))
        sample.send("mic off")
        wait_for("the microphone closed", lambda: (not driver.find_element(By.ID, "micInUse").is_displayed(), None))

        # The camera: the front one as the sample asks, fed with the page's grey picture.
        sample.send("camera front")
        wait_for("the camera in use", lambda: (media(driver)["camera"] == "front", media(driver)))
        cam = wait_for("the page's picture in the camera", lambda: (
            sample.state and sample.state["camera"]["fed"] and
            abs(sample.state["camera"]["meanLuma"] - CAMERA_LUMA) < 12, sample.state and sample.state["camera"]))
        sample.send("camera off")
        wait_for("the camera closed", lambda: (
            media(driver)["camera"] == "" and not sample.state["camera"]["fed"], sample.state["camera"]))

        # Four newer tabs end the first page, and its sound ends with its screen; the newest plays the sound
        # once its "sound on" is pressed.
        for number in range(2, 6):
            driver.switch_to.new_window("tab")
            driver.get(address)
            wait_for("tab %d showing the screen" % number, lambda: (
                status_of(driver) == "" and shown() > 0, status_of(driver)))
        newest_tab = driver.current_window_handle
        driver.switch_to.window(first_tab)
        wait_for("the first tab ended and silent", lambda: (
            "shown on a newer page" in status_of(driver) and not media(driver)["playing"] and
            media(driver)["level"] < 0.01, [status_of(driver), media(driver)]))
        driver.switch_to.window(newest_tab)
        driver.find_element(By.ID, "soundOn").click()
        wait_for("the tone on the newest tab", lambda: (hears_tone(media(driver)), media(driver)))
        driver.switch_to.window(first_tab)
        wait_for("the first tab still silent", lambda: (
            not media(driver)["playing"] and media(driver)["level"] < 0.01, media(driver)))
        # Taken back by a click on its picture: it shows the screen and plays the sound again, the newest
        # tab leaving it to it; its "sound on" keeps it playing.
        driver.find_element(By.ID, "screen").click()
        wait_for("the first tab taken back", lambda: (status_of(driver) == "", status_of(driver)))
        back = wait_for("the tone on the tab taken back", lambda: (hears_tone(media(driver)), media(driver)))
        driver.find_element(By.ID, "soundOn").click()
        wait_for("the tone on the tab taken back after its sound on", lambda: (
            hears_tone(media(driver)), media(driver)))
        driver.switch_to.window(newest_tab)
        wait_for("the newest tab silent", lambda: (
            not media(driver)["playing"] and media(driver)["level"] < 0.01, media(driver)))
        driver.switch_to.window(first_tab)
        wait_for("the tone on the tab taken back, kept", lambda: (hears_tone(media(driver)), media(driver)))
    finally:
        if driver:
            driver.quit()
        sample.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("reports while answered: %.0f a second; the tone came back at most %.2f s after the reports did" % (
        answered_rate, report_recovery))
    print("read at half its rate (2 s of sound in %.1f s), a page heard a new pitch %.2f s after it played (late by "
          "%.0f ms, dropped %.0f ms)" % (slow_reading, slow_delay, slow["lateMs"], slow["droppedMs"]))
    print("video PSNR %.1f dB; page heard %.0f Hz at level %.2f, queued %.0f-%.0f ms (dropped %.0f ms); "
          "microphone %.0f Hz at %.2f; camera mean luma %.0f; taken back, heard %.0f Hz at level %.2f" % (
              psnr, heard["frequency"], heard["level"], min(queued), max(queued), heard["droppedMs"],
              mic["frequency"], mic["level"], cam["meanLuma"], back["frequency"], back["level"]))
    print("browser media test passed in %.1f s" % (time.time() - started))


if __name__ == "__main__":
    main()
