#!/usr/bin/python3
"""A person at the display page: opens it in headless Chromium with fake media devices (the microphone plays
the given WAV file, the camera Chromium's pattern or the given Y4M file), presses "sound on" and stays until
its standard input closes or says "quit". Prints "open" once the page is up, then every half second
"page <microphone samples sent> <camera pictures sent> <level played> <frequency played>".

usage: page_devices.py ADDRESS MICROPHONE_WAV [CAMERA_Y4M]
"""
import os
import shutil
import sys
import tempfile
import threading

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By


def main():
    if len(sys.argv) not in (3, 4):
        print("usage: page_devices.py ADDRESS MICROPHONE_WAV [CAMERA_Y4M]", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="kivo-page-devices-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    arguments = ["--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--user-data-dir=" + os.path.join(work, "chromium"), "--use-fake-device-for-media-stream",
                 "--use-fake-ui-for-media-stream", "--use-file-for-fake-audio-capture=" + sys.argv[2]]
    if len(sys.argv) == 4:
        arguments.append("--use-file-for-fake-video-capture=" + sys.argv[3])
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    for argument in arguments:
        options.add_argument(argument)
    closed = threading.Event()
    def watch():
        for line in sys.stdin:
            if line.strip() == "quit":
                break
        closed.set()
    threading.Thread(target=watch, daemon=True).start()
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.set_page_load_timeout(20)
        driver.get(sys.argv[1])
        driver.find_element(By.ID, "soundOn").click()
        print("open", flush=True)
        while not closed.wait(0.5):
            m = driver.execute_script("return window.kivoMedia;")
            print("page %d %d %.3f %.0f" % (m["microphoneSent"], m["cameraSent"], m["level"], m["frequency"]),
                  flush=True)
    finally:
        driver.quit()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
