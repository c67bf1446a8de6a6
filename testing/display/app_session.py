"""The real application against kivo-peers, each in a process of its own on ports the system picks, and
its display page in headless Chromium with fake media devices: what the end-to-end browser tests share.

Every run has its own work directory (app homes, the peers' client configuration, Chromium's profile), so
tests run beside each other and never touch ~/.kivo.
"""
import math
import os
import shutil
import signal
import struct
import subprocess
import threading
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

SCREEN_W, SCREEN_H = 320, 480


class Failure(Exception):
    pass


STARTED = time.time()


def step(line):
    """Prints a step of the test as it goes, after the seconds since the test began: unbuffered, so that a
    test ended by a time-out still says where it stood."""
    print("%6.1f s  %s" % (time.time() - STARTED, line), flush=True)


def shortened(texts, most=300):
    return texts if len(texts) <= most else texts[:most] + " ..."


# How often a wait that goes on says what it sees meanwhile.
PROGRESS_SECONDS = 5


def wait_for(what, check, seconds=20, period=0.1, quiet=False):
    """Polls check() (answering (done, value)) until done; raises with the last value seen otherwise. Says
    what it waits for, what it sees every PROGRESS_SECONDS meanwhile and how long it took, unless `quiet` (a
    wait inside another one)."""
    began = time.time()
    deadline = began + seconds
    said = began
    if not quiet:
        step("waits for %s" % what)
    last = None
    while time.time() < deadline:
        last = check()
        if last and last[0]:
            if not quiet:
                step("  %s came in %.1f s" % (what, time.time() - began))
            return last[1]
        if not quiet and time.time() - said >= PROGRESS_SECONDS:
            said = time.time()
            seen = shortened(str(last[1] if last else None))
            step("  still waiting after %.0f s, seeing: %s" % (said - began, seen))
        time.sleep(period)
    raise Failure("%s never came in %.0f s (last seen: %s)" % (what, seconds, last[1] if last else None))


class Process:
    """A child process whose standard output lines are kept as they come."""

    def __init__(self, argv, env, log_path):
        self.log_path = log_path
        self.log = open(log_path, "w")
        self.proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.log,
                                     env=env, text=True)
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.cond.notify_all()

    def wait_line(self, prefix, seconds=20):
        """The rest of the first line starting with prefix."""
        step("waits for a line %r of %s" % (prefix, os.path.basename(self.proc.args[0])))
        deadline = time.time() + seconds
        with self.cond:
            while True:
                for line in self.lines:
                    if line.startswith(prefix):
                        return line[len(prefix):]
                left = deadline - time.time()
                if left <= 0 or self.proc.poll() is not None:
                    raise Failure("no line %r (exit %s, lines %s)" % (prefix, self.proc.poll(), self.lines[-5:]))
                self.cond.wait(min(left, 0.5))

    def log_tail(self, count=40):
        """The last lines the process wrote to its standard error (its log)."""
        self.log.flush()
        try:
            with open(self.log_path, errors="replace") as f:
                return f.readlines()[-count:]
        except OSError:
            return []

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def start_peers(executable, work):
    """kivo-peers on free ports; answers the process and the client configuration it wrote."""
    config = os.path.join(work, "client-config.json")
    peers = Process([executable, "--free-ports", "--write-config", config, "--log", os.path.join(work, "kivo-peers.log")],
                    dict(os.environ), os.path.join(work, "kivo-peers.stderr"))
    peers.wait_line("kivo-peers: client configuration in ", 30)
    return peers, config


class App:
    """One kivo process with its own home, showing its screen on a display page of a free port."""

    def __init__(self, executable, work, name, config, open_link=None, run=0, wrapper=(), start_seconds=30):
        """`wrapper`: a command that runs the application (a profiler), with `start_seconds` to start in."""
        self.name = name
        self.home = os.path.join(work, name + "-home")
        self.screens = os.path.join(work, "%s-screens-%d" % (name, run))
        os.makedirs(self.home, exist_ok=True)
        env = dict(os.environ, KIVO_HOME=self.home, KIVO_CONFIG=config)
        argv = list(wrapper) + [executable, "--display", "0", "--screenshot", self.screens]
        if open_link:
            argv += ["--open", open_link]
        self.process = Process(argv, env, os.path.join(work, "%s-%d.log" % (name, run)))
        self.address = self.process.wait_line("display: ", start_seconds)

    def texts(self):
        """The texts the screen shows now (the recorder's texts.txt), joined by " | "."""
        try:
            with open(os.path.join(self.screens, "texts.txt")) as f:
                return " | ".join(line.rstrip("\n") for line in f)
        except OSError:
            return ""

    def last_screens(self, count=6):
        """The newest screens the recorder wrote (screens.txt): file, time and texts, a line each."""
        try:
            with open(os.path.join(self.screens, "screens.txt")) as f:
                return "".join(f.readlines()[-count:])
        except OSError:
            return ""

    def wait_texts(self, text, seconds=20):
        wait_for("%s's screen showing %r" % (self.name, text), lambda: (text in self.texts(), self.texts()),
                 seconds)

    def stop(self):
        self.process.stop()

    def print_log_tail(self, who, count=40):
        """Prints the end of what the application logged: its log files in its home, else its standard error."""
        logs = os.path.join(self.home, "Library", "Caches", "logs")
        try:
            names = sorted(os.listdir(logs))
        except OSError:
            names = []
        lines = []
        for name in names:
            with open(os.path.join(logs, name), errors="replace") as f:
                lines += f.readlines()
        print("---- the last lines of %s's log" % who)
        for line in (lines or self.process.log_tail(count))[-count:]:
            print("  " + line.rstrip("\n"))


def report_failure(failure, apps):
    """Prints why a page test failed and, for each of its applications (name -> App), what the screen shows,
    the newest screens the recorder wrote and the end of the application's log."""
    print("FAIL: %s" % failure)
    for who, app in apps.items():
        print("%s's screen texts: %s" % (who, app.texts()))
        print("%s's last screens:\n%s" % (who, app.last_screens()))
        app.print_log_tail(who, 60)


def close(pages, apps, peers, work):
    """Ends a page test's browsers, applications and peers, and removes its work directory."""
    for page in pages:
        page.quit()
    for app in apps:
        app.stop()
    if peers:
        peers.stop()
    shutil.rmtree(work, ignore_errors=True)


# How long a tap's answer may take to show in the screen's texts before the tap counts as lost.
TAP_ANSWER_SECONDS = 4


def tap_for(app, page, x, y, brings, seconds=30):
    """Taps (x, y) until the screen shows the text `brings` (or, when `brings` is a function of the screen's
    texts, whose doc string says what it waits for, until it answers true). A tap is repeated only when it
    was lost (as in a transition that was still running): when the screen's texts stayed as they were
    before it for TAP_ANSWER_SECONDS."""
    came = brings if callable(brings) else lambda texts: brings in texts
    what = repr(brings) if isinstance(brings, str) else brings.__doc__
    began = time.time()
    deadline = began + seconds
    while True:
        before = app.texts()
        step("%s taps (%d, %d) for %s, on: %s" % (app.name, x, y, what, shortened(before)))
        page.tap(x, y)
        tapped = time.time()
        while True:
            texts = app.texts()
            if came(texts):
                step("  %s came in %.1f s" % (what, time.time() - began))
                return
            if texts != before:  # the tap did something: wait for what it brings
                wait_for("%s's screen showing %s" % (app.name, what), lambda: (came(app.texts()), app.texts()),
                         max(1, deadline - time.time()))
                return
            if time.time() > deadline:
                raise Failure("%s's screen showing %s never came (last seen: %s)" % (app.name, what, texts))
            if time.time() - tapped > TAP_ANSWER_SECONDS:
                break
            time.sleep(0.1)
        step("  the tap changed nothing on the screen in %d s: lost, tapped again" % TAP_ANSWER_SECONDS)


def conversation_with(name):
    """What a tap that opens the conversation with `name` brings: its title (the first text) and its input."""
    def came(texts):
        return texts.startswith(name + " | ") and "按住 说话" in texts
    came.__doc__ = "the conversation with %s" % name
    return came


def keyboard_in_conversation(texts):
    """the conversation's keyboard, its input bar no longer offering to hold and speak"""
    return "按住 说话" not in texts


GUEST_HOMEPAGE = "登录后查看你的个人主页"  # the own homepage of a guest, which offers to log in
LOG_IN_FIELD = "用户名/手机号"  # the log-in screen's empty account field
LOG_IN_FIND_PASSWORD = "找回密码"  # the log-in screen's link to find a password


def log_in(app, page, account, password):
    """Logs in through the page as a person does: the personal-centre tab, its log-in button, the two fields."""
    step("%s logs in through the page" % account)
    app.wait_texts("个人中心")
    tap_for(app, page, 267, 455, GUEST_HOMEPAGE)  # the personal-centre tab: the own homepage, as a guest
    tap_for(app, page, 160, 276, LOG_IN_FIELD)  # its log-in button
    # A tap on a field gives it the focus before the typing that follows it comes, in the order sent.
    for (x, y), typed, shown in (((140, 104), account, "| %s |" % account), ((160, 154), password, "•" * len(password))):
        step("%s taps (%d, %d) and types into the field" % (app.name, x, y))
        page.tap(x, y)
        page.type(typed)
        app.wait_texts(shown)

    def homepage(texts):
        """the own homepage after the log-in"""
        # The account field names the account too, but only on the log-in screen.
        return LOG_IN_FIND_PASSWORD not in texts and "| %s |" % account in texts
    tap_for(app, page, 160, 246, homepage)
    step("%s is logged in" % account)


def write_tone_wav(path, hz, seconds=4, rate=48000):
    frames = b"".join(struct.pack("<h", int(0.5 * 32767 * math.sin(2 * math.pi * hz * i / rate)))
                      for i in range(rate * seconds))
    header = b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt " + struct.pack(
        "<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) + b"data" + struct.pack("<I", len(frames))
    with open(path, "wb") as out:
        out.write(header + frames)


class Page:
    """The display page of an App in headless Chromium, "sound on" pressed."""

    def __init__(self, work, name, address, microphone_wav=None, camera_y4m=None):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        arguments = ["--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=900,900",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--no-first-run", "--autoplay-policy=no-user-gesture-required",
                     "--user-data-dir=" + os.path.join(work, name + "-chromium"),
                     "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream"]
        if microphone_wav:
            arguments.append("--use-file-for-fake-audio-capture=" + microphone_wav)
        if camera_y4m:
            arguments.append("--use-file-for-fake-video-capture=" + camera_y4m)
        if os.geteuid() == 0:
            arguments.append("--no-sandbox")
        for argument in arguments:
            options.add_argument(argument)
        step("opens %s's page" % name)
        self.name, self.address = name, address
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.set_page_load_timeout(20)
        self.driver.get(address)
        wait_for("the first frame", lambda: (self.generation() > 0, None))
        self.screen = self.driver.find_element(By.ID, "screen")
        self.driver.find_element(By.ID, "soundOn").click()

    def generation(self):
        return int(self.driver.execute_script(
            "return document.getElementById('screen').dataset.generation || '0';"))

    def media(self):
        return self.driver.execute_script("return window.kivoMedia;")

    def display_generation(self):
        """The generation of the screen the display has now, once its frame is made: the display's frame
        request answers with it (None when it was not made within the display's wait)."""
        request = urllib.request.Request(self.address.replace("/?", "/frame.png?", 1))
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return int(answer.headers["ETag"].strip('"'))
        except urllib.error.HTTPError as answer:
            if answer.code == 503:
                return None
            raise

    def show_current(self):
        """Waits until the page shows the frame of what the screen shows now, or a newer one: once the texts a
        step brings have come, the page shows them too."""
        wanted = wait_for("the display's frame of now", lambda: (lambda g: (g is not None, g))(
            self.display_generation()), 20, 0, quiet=True)
        wait_for("%s's page showing the frame of now (%d)" % (self.name, wanted),
                 lambda: (self.generation() >= wanted, self.generation()))

    def picture(self):
        """The picture's size in points as shown and the way the page says the phone is held."""
        return self.driver.execute_script(
            "var i = arguments[0]; return [i.clientWidth, i.clientHeight, i.dataset.orientation || ''];",
            self.screen)

    def tap(self, x, y):
        """A tap at a point of the picture as shown (points, from its top left; 480 x 320 while the phone is
        held in a landscape)."""
        w, h, _ = self.picture()
        ActionChains(self.driver).move_to_element_with_offset(self.screen, x - w / 2, y - h / 2).click().perform()

    def type(self, text):
        ActionChains(self.driver).send_keys(text).perform()

    def pixels(self, area, step=2):
        """RGB of every step-th pixel of an area (points: x, y, width, height) of the frame the page shows,
        in rows; with the area's size in frame pixels. A frame still loading (the page swaps frames as they
        come) is read again."""
        script = """
            var i = document.getElementById('screen');
            if (!i.dataset.generation || !i.clientWidth) return null;
            var g = i.getContext('2d');
            var k = i.width / i.clientWidth, x0 = Math.round(arguments[0] * k), y0 = Math.round(arguments[1] * k);
            var w = Math.round(arguments[2] * k), h = Math.round(arguments[3] * k), step = arguments[4];
            var d = g.getImageData(x0, y0, w, h).data, out = [w, h];
            for (var y = 0; y < h; y += step)
              for (var x = 0; x < w; x += step) { var at = (y * w + x) * 4; out.push(d[at], d[at + 1], d[at + 2]); }
            return out;"""
        got = wait_for("a whole frame on the page",
                       lambda: (lambda g: (g is not None, g))(self.driver.execute_script(script, *area, step)), 5, 0.02,
                       quiet=True)
        return int(got[0]), int(got[1]), got[2:]

    def record_sound(self):
        """Starts keeping the loudest of what the page reports it plays (its level and frequency)."""
        self.driver.execute_script("""
            window.kivoHeard = [];
            setInterval(function () { var m = window.kivoMedia;
              if (m.level > 0) window.kivoHeard.push([m.level, m.frequency]); }, 25);""")

    def heard(self):
        return self.driver.execute_script("return window.kivoHeard || [];")

    def quit(self):
        self.driver.quit()


def rgb_of(y, u, v):
    """Video-range BT.601 to full-range RGB, as floats."""
    c, d, e = 1.164 * (y - 16), u - 128, v - 128
    return [max(0.0, min(255.0, c + 1.596 * e)), max(0.0, min(255.0, c - 0.392 * d - 0.813 * e)),
            max(0.0, min(255.0, c + 2.017 * d))]


def psnr(values, w, h, step, source):
    """PSNR of sampled page pixels (Page.pixels) against a picture given as source(px, py) -> RGB, the
    picture being scaled to the area."""
    error, n, at = 0.0, 0, 0
    for y in range(0, h, step):
        for x in range(0, w, step):
            want = source((x + 0.5) / w, (y + 0.5) / h)
            for k in range(3):
                error += (values[at + k] - want[k]) ** 2
            at += 3
            n += 3
    mse = error / n
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def write_flat_y4m(path, yuv, w=320, h=240, frames=30):
    """A camera file of one flat colour (Y, U, V)."""
    with open(path, "wb") as out:
        out.write(("YUV4MPEG2 W%d H%d F30:1 Ip A1:1 C420jpeg\n" % (w, h)).encode())
        frame = bytes([yuv[0]]) * (w * h) + bytes([yuv[1]]) * (w * h // 4) + bytes([yuv[2]]) * (w * h // 4)
        for _ in range(frames):
            out.write(b"FRAME\n" + frame)
