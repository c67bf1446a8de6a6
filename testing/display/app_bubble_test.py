#!/usr/bin/python3
"""A chat-bubble style chosen on one phone and seen on another: kivo-peers on free ports, alice and bob each
a kivo process with a home of its own, each page in headless Chromium.

usage: app_bubble_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE

Both log in through their pages. Alice opens the bubble chooser from her settings, where the current mark
is on the default style, and picks the green one: the mark moves to it, and stays on it when she opens the
chooser again. Then she writes to bob, who has their conversation open: her message comes in a green bubble
on both pages.
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_session  # noqa: E402
from app_session import wait_for  # noqa: E402

# The chooser: the centre of the current-style mark of the first item of row 0 and of row 1 (the default
# and the green style), the green item itself, the mark's colour as drawn (its picture is a green disc with
# a white tick) and the green bubble's fill.
MARK = {"default": (21, 153), "green": (21, 258)}
GREEN_ITEM = (80, 224)
MARK_RGB = (34, 136, 76)
GREEN_FILL = (210, 245, 200)
# Where the message's bubble lies in a conversation: the peer's on the left, the own on the right.
PEER_BUBBLE = (10, 160, 120, 40)
OWN_BUBBLE = (190, 160, 120, 40)


def share_of(page, area, rgb):
    """The share of an area's pixels within a small distance of a colour."""
    w, h, values = page.pixels(area, 2)
    n = len(values) // 3
    return sum(1 for i in range(n) if sum(abs(values[3 * i + k] - rgb[k]) for k in range(3)) < 30) / n


def marked(page, which):
    # Most of the disc around its centre is green; the tick across it is white.
    x, y = MARK[which]
    return share_of(page, (x - 4, y - 4, 8, 8), MARK_RGB) > 0.4


def steps(app, page, taps):
    """Taps in turn, each once the screen shows what the tap before it brought: (x, y, a text it brings)."""
    for x, y, brings in taps:
        app_session.tap_for(app, page, x, y, brings)


def open_chooser(app, page):
    """From the homepage: its settings button, then the bubble entry of the settings."""
    steps(app, page, [(288, 42, "炫彩气泡"), (160, 227, "了解会员气泡特权")])


def main():
    if len(sys.argv) != 3:
        print("usage: app_bubble_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE")
        return 2
    started = time.time()
    work = tempfile.mkdtemp(prefix="kivo-app-bubble-")
    peers = None
    apps, pages = {}, {}
    shares = {}
    try:
        peers, config = app_session.start_peers(sys.argv[1], work)
        for who in ("alice", "bob"):
            apps[who] = app_session.App(sys.argv[2], work, who, config)
            pages[who] = app_session.Page(work, who, apps[who].address)
        for who in ("alice", "bob"):
            app_session.log_in(apps[who], pages[who], who, who)
        alice, bob = pages["alice"], pages["bob"]
        open_chooser(apps["alice"], alice)
        wait_for("the mark on the default style", lambda: (marked(alice, "default"), None), 10, 0.3)
        alice.tap(*GREEN_ITEM)
        wait_for("the mark on the green style", lambda: (
            marked(alice, "green") and not marked(alice, "default"), None), 15, 0.3)
        steps(apps["alice"], alice, [(28, 42, "插件管理"), (160, 227, "了解会员气泡特权")])
        alice.show_current()  # the chooser opened again, not the frame of the one before
        wait_for("the mark still on the green style after opening the chooser again", lambda: (
            marked(alice, "green") and not marked(alice, "default"), None), 10, 0.3)
        # Each opens the other's conversation: the messages tab, the buddies, the friends group once all
        # its buddies are told online (bob's presence follows his sign-in), the first friend (alice's bob,
        # bob's alice).
        steps(apps["alice"], alice, [(28, 42, "插件管理"), (28, 42, "我的主页")])
        for who, page in (("alice", alice), ("bob", bob)):
            other = "bob" if who == "alice" else "alice"
            steps(apps[who], page, [(160, 455, "Kivo news"), (290, 42, "我的好友(2/2)"),
                                    (100, 198, "| %s | " % other),
                                    (160, 250, app_session.conversation_with(other))])
        app_session.tap_for(apps["alice"], alice, 170, 414, app_session.keyboard_in_conversation)
        alice.type("hello in green\n")
        # The bubble's colour is seen in the pixels of the open conversation's new row.
        shares["bob"] = wait_for("alice's message in a green bubble on bob's page", lambda: (
            lambda s: (s > 0.3, s))(share_of(bob, PEER_BUBBLE, GREEN_FILL)), 20, 0.3)
        shares["alice"] = wait_for("her own message in a green bubble on alice's page", lambda: (
            lambda s: (s > 0.3, s))(share_of(alice, OWN_BUBBLE, GREEN_FILL)), 15, 0.3)
    except Exception as failure:  # noqa: BLE001 (a browser error fails the test the same way)
        app_session.report_failure(failure, apps)
        return 1
    finally:
        app_session.close(pages.values(), apps.values(), peers, work)
    for who, share in shares.items():
        print("%s's page: %.0f%% of the bubble's area in the green fill" % (who, 100 * share))
    print("app bubble test passed in %.1f s" % (time.time() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
