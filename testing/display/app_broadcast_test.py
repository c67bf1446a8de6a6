#!/usr/bin/python3
"""The broadcast screen through the application's display page: kivo-peers on free ports, the real kivo with a
home and configuration of its own, its page in headless Chromium with fake media devices.

usage: app_broadcast_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE

Demo logs in and opens the broadcast screen from the live hall ("我要直播"). The screen turns itself to a
landscape, so the page must show it turned upright at 480 x 320 and whole: "关闭" and "前置" drawn at the
picture's right edge. The page's camera sees a picture white above and black below: the preview shows it
upright from the one camera and, after a click on "前置", from the other; a click on "关闭" leaves the screen
and the page shows the live hall upright again.
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_session  # noqa: E402
from app_session import wait_for  # noqa: E402

LIVE_TAB = (40, 455)
BROADCAST_BUTTON = (279, 42)  # "我要直播", the live hall's right bar button
# The broadcast screen's controls, in points of the landscape picture.
CLOSE = (430, 4, 44, 32)
FRONT = (430, 60, 44, 44)


def centre(r):
    return r[0] + r[2] / 2, r[1] + r[3] / 2


def light_pixels(page, area):
    """How many of an area's pixels are near white: the ink of a white caption."""
    _, _, values = page.pixels(area, 1)
    return sum(1 for i in range(0, len(values), 3) if min(values[i:i + 3]) > 200)


# Two bands of the preview at its left, clear of the screen's captions: the upper and the lower half.
UPPER = (60, 50, 60, 50)
LOWER = (60, 220, 60, 50)


def write_white_over_black_y4m(path, w=320, h=240, frames=30):
    with open(path, "wb") as out:
        out.write(("YUV4MPEG2 W%d H%d F30:1 Ip A1:1 C420jpeg\n" % (w, h)).encode())
        frame = bytes([235]) * (w * h // 2) + bytes([16]) * (w * h // 2) + bytes([128]) * (w * h // 2)
        for _ in range(frames):
            out.write(b"FRAME\n" + frame)


def mean_level(page, area):
    _, _, values = page.pixels(area, 2)
    return sum(values) / max(1, len(values))


def wait_upright(page, camera):
    """Waits until the preview has shown the picture upright for a while: a camera just switched to may still
    show the other camera's last picture at first."""
    since = [None]

    def check():
        upper, lower = mean_level(page, UPPER), mean_level(page, LOWER)
        if upper - lower <= 80:
            since[0] = None
        elif since[0] is None:
            since[0] = time.time()
        return since[0] is not None and time.time() - since[0] > 1.5, "upper %.0f, lower %.0f" % (upper, lower)
    wait_for("the %s camera's picture upright" % camera, check)


def main():
    if len(sys.argv) != 3:
        print("usage: app_broadcast_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE")
        sys.exit(2)
    work = tempfile.mkdtemp(prefix="kivo-app-broadcast-")
    peers = app = page = None
    try:
        peers, config = app_session.start_peers(sys.argv[1], work)
        app = app_session.App(sys.argv[2], work, "demo", config)
        scene = os.path.join(work, "scene.y4m")
        write_white_over_black_y4m(scene)
        page = app_session.Page(work, "demo", app.address, camera_y4m=scene)
        app_session.log_in(app, page, "demo", "demo")
        app.wait_texts("Kivo号")  # signed in: the own homepage

        app_session.tap_for(app, page, *LIVE_TAB, "搜索频道")
        app_session.tap_for(app, page, *BROADCAST_BUTTON, "前置")
        wait_for("the page turned to the landscape",
                 lambda: (page.picture() == [480, 320, "landscapeRight"], page.picture()))
        # Whole: both captions at the picture's right edge are drawn, their right halves too.
        for name, r in (("关闭", CLOSE), ("前置", FRONT)):
            right_half = (r[0] + r[2] / 2, r[1], r[2] / 2, r[3])
            wait_for("%s drawn whole" % name, lambda: (light_pixels(page, right_half) > 20, light_pixels(page, right_half)))

        # The camera button turns to the other camera (the page is told which camera runs).
        camera = wait_for("the camera open", lambda: (page.media()["camera"] != "", page.media()["camera"]))
        wait_upright(page, camera)
        page.tap(*centre(FRONT))
        other = wait_for("the other camera", lambda: (page.media()["camera"] not in ("", camera), page.media()["camera"]))
        wait_upright(page, other)
        page.tap(*centre(CLOSE))
        wait_for("the page upright again", lambda: (page.picture() == [320, 480, "portrait"], page.picture()))
        app.wait_texts("搜索频道")
    except Exception as failure:  # noqa: BLE001 (a browser error fails the test the same way)
        app_session.report_failure(failure, {"demo": app} if app else {})
        sys.exit(1)
    finally:
        app_session.close([page] if page else [], [app] if app else [], peers, work)
    print("broadcast screen on the page: passed")


if __name__ == "__main__":
    main()
