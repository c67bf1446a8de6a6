#!/usr/bin/python3
"""An answer written within the second of the text it answers: kivo-peers on free ports, alice and bob each a
kivo process with a home of its own, each page in headless Chromium, their conversation open on both.

usage: app_reply_states_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE

Ten rounds: alice writes just after a second begins and bob answers as soon as her text shows on his screen,
mostly within her second, so that his answer takes her text's id (a message's id is its stamp's second) in
the other direction; the test fails when no answer did. Each round waits until both stores have each own text read by the other (203), then
until each screen shows beside its own bubble the label of the state its store has, and nothing beside
the other's bubble.
"""
import glob
import os
import sqlite3
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_session  # noqa: E402
from app_session import wait_for  # noqa: E402

ROUNDS = 10
# The texts beside an own bubble by the message's state; a failed one shows a mark instead.
LABELS = {200: "发送中", 201: "已发送", 202: "已送达", 203: "已读", 204: ""}
SHOWN_LABELS = set(text for text in LABELS.values() if text)
OUTGOING, INCOMING = 1, -1


def screen_texts(app):
    texts = app.texts()
    return texts.split(" | ") if texts else []


def label_beside(texts, text):
    """The state label read just before a bubble's text, on its left ("" when none), or None when the bubble
    is not on the screen."""
    for i, shown in enumerate(texts):
        if shown.startswith(text):
            before = texts[i - 1] if i > 0 else ""
            return before if before in SHOWN_LABELS else ""
    return None


def stored(app, text, direction):
    """(id, state) of the message in the application's IM store, or (None, None)."""
    for path in glob.glob(os.path.join(app.home, "**", "*.db"), recursive=True):
        try:
            db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5)
            try:
                row = db.execute("SELECT msg_id, msg_state FROM ImMessages WHERE msg_direction = ? AND "
                                 "msg_text LIKE ?", (direction, text + "%")).fetchone()
            finally:
                db.close()
        except sqlite3.Error:
            continue
        if row:
            return row
    return None, None


def open_conversation(app, page, other):
    for x, y, brings in ((160, 455, "Kivo news"), (290, 42, "我的好友(2/2)"), (100, 198, "| %s | " % other),
                         (160, 250, app_session.conversation_with(other))):
        app_session.tap_for(app, page, x, y, brings)
    app_session.tap_for(app, page, 170, 414, app_session.keyboard_in_conversation)


def after_next_second_begins():
    """Sleeps past the next second's start and a little into the one after it, so that the last stamps of
    both are more than a second before the next ones."""
    time.sleep(2.03 - time.time() % 1)


def main():
    if len(sys.argv) != 3:
        print("usage: app_reply_states_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE")
        return 2
    started = time.time()
    work = tempfile.mkdtemp(prefix="kivo-app-reply-")
    peers = None
    apps, pages = {}, {}
    shared = 0
    try:
        peers, config = app_session.start_peers(sys.argv[1], work)
        for who in ("alice", "bob"):
            apps[who] = app_session.App(sys.argv[2], work, who, config)
            pages[who] = app_session.Page(work, who, apps[who].address)
        for who in ("alice", "bob"):
            app_session.log_in(apps[who], pages[who], who, who)
        open_conversation(apps["alice"], pages["alice"], "bob")
        open_conversation(apps["bob"], pages["bob"], "alice")
        alice, bob = apps["alice"], apps["bob"]
        for n in range(1, ROUNDS + 1):
            text, answer = "text-%02d" % n, "answer-%02d" % n
            after_next_second_begins()
            pages["alice"].type(text + "\n")
            wait_for("%s on bob's screen" % text,
                     lambda: (label_beside(screen_texts(bob), text) is not None, None), 20, 0.01, quiet=True)
            pages["bob"].type(answer + "\n")
            wait_for("round %d read on both sides in the stores" % n, lambda: (
                lambda a, b: (a[1] == 203 and b[1] == 203, (a, b)))(stored(alice, text, OUTGOING),
                                                                   stored(bob, answer, OUTGOING)), 30, 0.2)
            text_id = stored(alice, text, OUTGOING)[0]
            same = text_id == stored(bob, answer, OUTGOING)[0]
            shared += 1 if same else 0
            # What each screen shows beside the two bubbles, against what its store says.
            for app, own, other in ((alice, text, answer), (bob, answer, text)):
                expected = LABELS[stored(app, own, OUTGOING)[1]]
                wait_for("%s's screen: %r beside %s, nothing beside %s" % (app.name, expected, own, other), lambda: (
                    lambda texts: (label_beside(texts, own) == expected and label_beside(texts, other) == "",
                                   texts))(screen_texts(app)), 20, 0.1)
            app_session.step("round %d: %s the id of %s; every label as the stores say" %
                             (n, "shares" if same else "does not share", text))
        # The case the test is for: an answer that took the id of the text it answers.
        if shared == 0:
            raise AssertionError("no answer of %d took the id of the text it answers" % ROUNDS)
    except Exception as failure:  # noqa: BLE001 (a browser error fails the test the same way)
        app_session.report_failure(failure, apps)
        return 1
    finally:
        app_session.close(pages.values(), apps.values(), peers, work)
    print("%d of %d answers took the id of the text they answer" % (shared, ROUNDS))
    print("app reply states test passed in %.1f s" % (time.time() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
