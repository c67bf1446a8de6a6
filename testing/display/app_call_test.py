#!/usr/bin/python3
"""A video call between two applications through their display pages: kivo-peers on free ports, demo and
alice each a kivo process with a home of its own, each page in headless Chromium whose fake camera shows a
flat colour of its own.

usage: app_call_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE

Both log in through their pages; alice writes to demo (a call to someone who has not written lately asks
first), demo calls her from the conversation, she accepts, demo opens video and she answers with hers. Then
each page's frame must show two pictures: the peer's camera colour and its own.
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_session  # noqa: E402
from app_session import wait_for  # noqa: E402

# The cameras' colours (Y, U, V): a red for demo, a blue for alice.
CAMERA = {"demo": (81, 90, 240), "alice": (41, 240, 110)}


def share_of(page, rgb):
    """The share of the frame's pixels within a small distance of a colour."""
    w, h, values = page.pixels((0, 0, app_session.SCREEN_W, app_session.SCREEN_H), 4)
    n = len(values) // 3
    near = sum(1 for i in range(n) if sum(abs(values[3 * i + k] - rgb[k]) for k in range(3)) < 60)
    return near / n


def steps(app, page, taps):
    """Taps in turn, each once the screen shows what the tap before it brought: (x, y, a text it brings)."""
    for x, y, brings in taps:
        app_session.tap_for(app, page, x, y, brings)


def main():
    if len(sys.argv) != 3:
        print("usage: app_call_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE")
        return 2
    started = time.time()
    work = tempfile.mkdtemp(prefix="kivo-app-call-")
    peers = None
    apps, pages = {}, {}
    try:
        peers, config = app_session.start_peers(sys.argv[1], work)
        for who in ("demo", "alice"):
            camera = os.path.join(work, who + ".y4m")
            app_session.write_flat_y4m(camera, CAMERA[who])
            apps[who] = app_session.App(sys.argv[2], work, who, config)
            pages[who] = app_session.Page(work, who, apps[who].address, camera_y4m=camera)
        for who in ("demo", "alice"):
            app_session.log_in(apps[who], pages[who], who, who)
        # Alice writes to demo: the messages tab, her friends, her buddies' section, demo, the input. Bob
        # has not signed in, so demo, online, is the section's first row, and bob, offline, the second.
        steps(apps["alice"], pages["alice"], [(160, 455, "Kivo news"), (290, 42, "我的好友(1/2)"),
                                              (100, 198, "| demo | Singing"),
                                              (160, 250, app_session.conversation_with("demo"))])
        app_session.tap_for(apps["alice"], pages["alice"], 170, 414, app_session.keyboard_in_conversation)
        pages["alice"].type("hello\n")
        apps["alice"].wait_texts("| hello")
        # Demo sees it among his messages and calls her from their conversation.
        steps(apps["demo"], pages["demo"], [(160, 455, "| hello"), (290, 42, "我的好友和群"),
                                            (100, 226, "| alice | Folk"),
                                            (160, 265, app_session.conversation_with("alice"))])
        apps["demo"].wait_texts("hello")
        steps(apps["demo"], pages["demo"], [(290, 42, "等待对方接听...")])
        apps["alice"].wait_texts("邀请你语音通话")
        steps(apps["alice"], pages["alice"], [(60, 445, "demo | 00:0")])  # accept: the call's clock runs
        steps(apps["demo"], pages["demo"], [(35, 450, "等待对方开启视频")])  # demo opens video
        apps["alice"].wait_texts("点击视频按钮开启")
        pages["alice"].tap(35, 450)  # ... and alice answers with hers
        colours = {who: app_session.rgb_of(*CAMERA[who]) for who in CAMERA}
        shares = {}
        for who, other in (("demo", "alice"), ("alice", "demo")):
            shares[who] = wait_for("both pictures on %s's page" % who, lambda: (
                lambda own, peer: (own > 0.005 and peer > 0.05, (own, peer)))(
                share_of(pages[who], colours[who]), share_of(pages[who], colours[other])), 20, 0.5)
    except Exception as failure:  # noqa: BLE001 (a browser error fails the test the same way)
        app_session.report_failure(failure, apps)
        return 1
    finally:
        app_session.close(pages.values(), apps.values(), peers, work)
    for who, (own, peer) in shares.items():
        print("%s's page: own picture %.1f%%, peer's %.1f%% of the screen" % (who, 100 * own, 100 * peer))
    print("app call test passed in %.1f s" % (time.time() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
