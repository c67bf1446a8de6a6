#!/usr/bin/python3
"""Seven tabs of the display's page in headless Chromium, on the sample screen.

usage: browser_tabs_test.py SAMPLE_EXECUTABLE

The display follows four pages at once. Of seven tabs opened one after the other, the three oldest are ended
to make room: each says that a newer page shows the screen and its stream is closed for good (the browser
does not reconnect it by itself), while the four newest stay live and the newest answers a click. A click on
an ended tab's picture takes the screen back there, ending the oldest live tab in turn; a reload of an ended
tab also takes the oldest live tab's place.
"""
import os
import shutil
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

from browser_test import Sample, at, fail, shown_generation, wait_for_screen

TABS = 7
PAGES = 4
ENDED = "shown on a newer page"
OPEN, CLOSED = 1, 2  # EventSource.readyState


def stream_state(driver):
    """The tab's stream (its readyState) and status line."""
    return driver.execute_script(
        "return [window.kivoEvents ? window.kivoEvents.readyState : -1, "
        "document.getElementById('status').textContent];")


def wait_for_state(driver, tab, want, what, seconds=15):
    driver.switch_to.window(tab)
    deadline = time.time() + seconds
    while True:
        state = stream_state(driver)
        if want(state):
            return
        if time.time() > deadline:
            fail("%s never came (stream and status: %s)" % (what, state))
        time.sleep(0.05)


def live(state):
    return state[0] == OPEN and state[1] == ""


def ended(state):
    return state[0] == CLOSED and ENDED in state[1]


def expect_tabs(driver, tabs, live_tabs, when):
    for number, tab in enumerate(tabs, 1):
        if tab in live_tabs:
            wait_for_state(driver, tab, live, "%s: tab %d live" % (when, number))
        else:
            wait_for_state(driver, tab, ended, "%s: tab %d ended, saying so" % (when, number))


def main():
    if len(sys.argv) != 2:
        fail("usage: browser_tabs_test.py SAMPLE_EXECUTABLE")
    work = tempfile.mkdtemp(prefix="kivo-display-tabs-")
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

        # Seven tabs, each opened once the one before shows the screen.
        tabs = []
        for number in range(1, TABS + 1):
            if tabs:
                driver.switch_to.new_window("tab")
            driver.get(address)
            tabs.append(driver.current_window_handle)
            wait_for_state(driver, tabs[-1], live, "tab %d live" % number)
            if shown_generation(driver) == 0:
                wait_for_screen(driver, sample, lambda s: "Not tapped" in s["texts"], "tab %d's screen" % number)
        # The three oldest are ended and stay so; the four newest are live.
        expect_tabs(driver, tabs, tabs[-PAGES:], "after seven tabs")

        # The newest answers a click at once.
        driver.switch_to.window(tabs[-1])
        screen = driver.find_element(By.ID, "screen")
        at(driver, screen, 80, 122).click().perform()
        wait_for_screen(driver, sample, lambda s: "Tapped 1" in s["texts"], "the newest tab's click")
        wait_for_state(driver, tabs[-1], live, "the newest tab live after its click")

        # A click on the first tab's picture takes the screen back there: it shows the screen as it is now,
        # and the oldest live tab (the fourth) gives way.
        driver.switch_to.window(tabs[0])
        at(driver, driver.find_element(By.ID, "screen"), 160, 300).click().perform()
        wait_for_state(driver, tabs[0], live, "the first tab taken back")
        wait_for_screen(driver, sample, lambda s: "Tapped 1" in s["texts"], "the first tab's screen taken back")
        expect_tabs(driver, tabs, [tabs[0]] + tabs[-3:], "after taking the screen back")

        # A reload of an ended tab (the second) takes the oldest live tab's place (the fifth's).
        driver.switch_to.window(tabs[1])
        driver.refresh()
        wait_for_state(driver, tabs[1], live, "the second tab reloaded")
        wait_for_screen(driver, sample, lambda s: "Tapped 1" in s["texts"], "the reloaded tab's screen")
        expect_tabs(driver, tabs, tabs[:2] + tabs[-2:], "after the reload")

        # The newest still answers.
        driver.switch_to.window(tabs[-1])
        at(driver, driver.find_element(By.ID, "screen"), 80, 122).click().perform()
        wait_for_screen(driver, sample, lambda s: "Tapped 2" in s["texts"], "the newest tab's second click")
    finally:
        if driver:
            driver.quit()
        sample.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("browser tabs test passed in %.1f s" % (time.time() - started))


if __name__ == "__main__":
    main()
