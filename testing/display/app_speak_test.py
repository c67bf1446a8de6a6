#!/usr/bin/python3
"""Speaking into a channel through the display page: kivo-peers on free ports, demo and alice each a kivo
process with a home of its own, each page in headless Chromium with fake media devices; demo's microphone
plays a steady tone.

usage: app_speak_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE

Both log in through their pages; started again with the link of the hall's speaker-queue sub-channel
"Stage" (1001/1003), each application logs in by itself and joins it. The hall's members may queue there:
demo opens the queue under the status line, taps "我要排麦" (join the queue), is first and holds the
microphone, and taps the room's microphone button. His page sends nothing before; then it shows
"microphone in use", and alice's page plays his tone (its own level and strongest frequency). Leaving the
queue ("我要下麦") gives the microphone back: his page stops using it and hers falls quiet.
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import app_session  # noqa: E402
from app_session import Failure, wait_for  # noqa: E402

# Demo's voice: a tone below the stage singer's chirps (550 to 2500 Hz), so that it cannot be taken for his.
TONE_HZ = 440
# A frequency the page reports is the centre of an 8192-point bin at 48 kHz (5.9 Hz wide).
TONE_TOLERANCE_HZ = 12
LOUD = 0.02
# The room, in screen points: the arrow at the right of the status line that opens and closes the queue,
# the queue's join and leave button, and the microphone button of the input bar.
QUEUE_ARROW = (300, 228)
QUEUE_BUTTON = (160, 456)
MIC_BUTTON = (230, 452)
# The status line of an empty queue, once the room knows the user's role (a guest's says he may not queue).
QUEUE_EMPTY = "麦序模式，当前无人排麦"


def microphone_shown(page):
    """Whether the page tells the person that the microphone is in use."""
    return page.driver.execute_script("return !document.getElementById('micInUse').hidden;")


def at_tone(heard):
    return [h for h in heard if h[0] > LOUD and abs(h[1] - TONE_HZ) <= TONE_TOLERANCE_HZ]


def main():
    if len(sys.argv) != 3:
        print("usage: app_speak_test.py KIVO_PEERS_EXECUTABLE KIVO_EXECUTABLE")
        return 2
    started = time.time()
    work = tempfile.mkdtemp(prefix="kivo-app-speak-")
    tone = os.path.join(work, "tone.wav")
    app_session.write_tone_wav(tone, TONE_HZ)
    peers = None
    apps, pages = {}, {}
    try:
        peers, config = app_session.start_peers(sys.argv[1], work)
        # Each logs in through the page; the next start logs in by itself and follows the link.
        for who in ("demo", "alice"):
            app = app_session.App(sys.argv[2], work, who, config)
            page = app_session.Page(work, who, app.address)
            try:
                app_session.log_in(app, page, who, who)
            finally:
                page.quit()
                app.stop()
        for who in ("alice", "demo"):
            apps[who] = app_session.App(sys.argv[2], work, who, config, open_link="kivo://channel/1001/1003",
                                        run=1)
            pages[who] = app_session.Page(work, who, apps[who].address,
                                          microphone_wav=tone if who == "demo" else None)
            apps[who].wait_texts(QUEUE_EMPTY, 30)
            # The room's first-time guide dims the screen until a tap.
            pages[who].tap(160, 300)
        demo, alice = pages["demo"], pages["alice"]
        alice.record_sound()

        # Nothing is captured before the microphone is taken.
        media = demo.media()
        if media["microphone"] or media["microphoneSent"] or microphone_shown(demo):
            raise Failure("demo's page used its microphone before demo took it: %s" % media)

        # Demo joins the queue: first, he holds the microphone and the room's status line names him.
        app_session.tap_for(apps["demo"], demo, *QUEUE_ARROW, "| 我要排麦")
        app_session.tap_for(apps["demo"], demo, *QUEUE_BUTTON, "| demo")
        apps["alice"].wait_texts("| demo")
        # He speaks: his page feeds the microphone and says so, and alice's page plays his tone.
        tapped = time.time()
        demo.tap(*MIC_BUTTON)
        wait_for("demo's page feeding the microphone", lambda: (
            demo.media()["microphoneSent"] > 0 and microphone_shown(demo), demo.media()))
        wait_for("demo's tone on alice's page", lambda: (
            bool(at_tone(alice.heard())), (at_tone(alice.heard()) or [max(alice.heard(), default=None)])[0]),
            20, 0.1)
        arrived = time.time() - tapped
        # A second of what she plays (the page's level every 25 ms): nearly all of it is the tone, loud.
        since = len(alice.heard())
        wait_for("a second of alice's page", lambda: (len(alice.heard()) >= since + 40, len(alice.heard()) - since))
        window = alice.heard()[since:]
        if len(at_tone(window)) < 0.8 * len(window):
            raise Failure("alice's page played other than demo's tone: %s" % window[:20])
        level = max(at_tone(window))

        # Demo leaves the queue: the microphone goes with his place, his page stops using it and alice's
        # page falls quiet.
        app_session.tap_for(apps["demo"], demo, *QUEUE_ARROW, "| 我要下麦")
        app_session.tap_for(apps["demo"], demo, *QUEUE_BUTTON, "| 我要排麦")
        wait_for("demo's page leaving the microphone", lambda: (
            not demo.media()["microphone"] and not microphone_shown(demo), demo.media()))
        wait_for("alice's page falling quiet", lambda: (alice.media()["level"] < 1e-3, alice.media()["level"]))
    except Exception as failure:  # noqa: BLE001 (a browser error fails the test the same way)
        app_session.report_failure(failure, apps)
        return 1
    finally:
        app_session.close(pages.values(), apps.values(), peers, work)
    print("alice's page played demo's %d Hz tone at level %.2f (strongest at %.0f Hz), first %.1f s after his "
          "tap on the microphone" % (TONE_HZ, level[0], level[1], arrived))
    print("app speak test passed in %.1f s" % (time.time() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
