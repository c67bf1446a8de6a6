#!/usr/bin/python3
"""The application in a channel through its display page: kivo-peers on free ports, the real kivo with a
home and configuration of its own, its page in headless Chromium with fake media devices.

usage: app_channel_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE

Demo logs in through the page; started again with the link of the stage channel 1101, the application
logs in by itself and joins it, and the page must show the singer's video (the video area's pixels against
his moving picture, PSNR above 28 dB) and play his voice (the page's own level and strongest frequency fall
in his chirps' sweep).
"""
import math
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_session  # noqa: E402
from app_session import Failure, wait_for  # noqa: E402

# The channel screen's video view in points, and where the singer's 320x240 picture lies in it: it fills
# the view's width and is cut at the top and bottom.
VIDEO_VIEW = (0, 64, 320, 136)
PICTURE_W, PICTURE_H = 320, 240
PICTURE_TOP = 12  # the picture's top row, in screen points
# The video view but for its camera button at the top right.
CLEAR_AREAS = [(0, 64, 260, 136), (260, 112, 60, 88)]
# The singer's voice: chirps sweeping 600 to 2400 Hz.
CHIRP_HZ = (550, 2500)


def picture_luma(x, y, sx, sy):
    """The singer's picture at (x, y): a gradient with a white square at (sx, sy) (it moves between pictures)."""
    if sx <= x < sx + 32 and sy <= y < sy + 32:
        return 235
    return 16 + (x + y) * 160 // (PICTURE_W + PICTURE_H)


def video_psnr(page):
    """The best PSNR of the video's clear areas against any picture the singer sends."""
    samples = []  # (picture x, picture y, shown RGB)
    step = 6
    for area in CLEAR_AREAS:
        w, h, values = page.pixels(area, step)
        at = 0
        for y in range(0, h, step):
            for x in range(0, w, step):
                px = int(area[0] + (x + 0.5) / 2)
                py = int(area[1] + (y + 0.5) / 2) - PICTURE_TOP
                samples.append((px, py, values[at:at + 3]))
                at += 3

    def error(sx, sy, chroma, among):
        total = 0.0
        for px, py, shown in among:
            want = app_session.rgb_of(picture_luma(px, py, sx, sy), chroma, chroma)
            total += sum((shown[k] - want[k]) ** 2 for k in range(3))
        return total / (3 * len(among))

    # Which of his pictures is shown: the square's place where the page is far brighter than any of the
    # gradient, and the colour (it changes from picture to picture) that fits the gradient best.
    bright = [(px, py) for px, py, shown in samples if min(shown) > 225]
    sx, sy = (min(p[0] for p in bright), min(p[1] for p in bright)) if bright else (-100, -100)
    gradient = [sample for sample in samples if min(sample[2]) <= 225] or samples
    chroma = min(range(128, 144), key=lambda c: error(sx, sy, c, gradient))
    mse = min(error(sx + dx, sy + dy, chroma, samples) for dx in range(-3, 4) for dy in range(-3, 4))
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def main():
    if len(sys.argv) != 3:
        print("usage: app_channel_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE")
        return 2
    started = time.time()
    work = tempfile.mkdtemp(prefix="kivo-app-channel-")
    peers = app = page = None
    try:
        peers, config = app_session.start_peers(sys.argv[1], work)
        # Demo logs in through the page; the next start logs in by itself and follows the channel's link.
        app = app_session.App(sys.argv[2], work, "demo", config)
        page = app_session.Page(work, "demo", app.address)
        app_session.log_in(app, page, "demo", "demo")
        page.quit()
        app.stop()
        app = app_session.App(sys.argv[2], work, "demo", config, open_link="kivo://channel/1101", run=1)
        page = app_session.Page(work, "demo", app.address)
        page.record_sound()
        wait_for("the stage channel", lambda: ("Kivo singer" in app.texts(), app.texts()), 30)
        # The channel's first-time hint dims the screen until a tap.
        page.tap(160, 300)

        # The video: new frames keep coming, and the area shows the singer's picture.
        # New frames keep coming (how fast is the benchmark's to measure, not this test's).
        first = page.generation()
        wait_for("three more frames of the video", lambda: (page.generation() - first >= 3, page.generation() - first))
        psnr = wait_for("the singer's picture", lambda: (lambda p: (p > 28, p))(video_psnr(page)), 20, 0.5)

        # The voice: what the page plays reaches the level and frequencies of his chirps.
        def chirp():
            loud = [h for h in page.heard() if h[0] > 0.02 and CHIRP_HZ[0] <= h[1] <= CHIRP_HZ[1]]
            return bool(loud), max(loud) if loud else max(page.heard(), default=None)
        heard = wait_for("the singer's voice on the page", chirp, 20, 0.2)
        media = page.media()
        if media["queuedMs"] > 200:
            raise Failure("the page kept %.0f ms queued" % media["queuedMs"])
    except Exception as failure:  # noqa: BLE001 (a browser error fails the test the same way)
        app_session.report_failure(failure, {"demo": app} if app else {})
        return 1
    finally:
        app_session.close([page] if page else [], [app] if app else [], peers, work)
    print("singer's video PSNR %.1f dB; page played level %.2f at %.0f Hz" % (psnr, heard[0], heard[1]))
    print("app channel test passed in %.1f s" % (time.time() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
