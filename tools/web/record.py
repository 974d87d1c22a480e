#!/usr/bin/python3
"""Records the browser page to an animated GIF from a headless Chromium (Debian's, through
Selenium): what `make run-web` does without a display.

    record.py PAGE OUT.gif SECONDS [WIDTHxHEIGHT]

Opens PAGE from file:// at 800 x 600 CSS pixels, takes a screenshot about every 200 ms for
SECONDS, ends the saver with a key as a person would (the page then shows its resting view, the
last frame), and assembles the shots with ImageMagick, each frame shown as long as it lasted.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402  (how a headless Chromium is started)


def take_shots(driver, work, seconds):
    """A screenshot about every 200 ms for `seconds`, then a key and the resting view: a list of
    (time, path). Any screenshot the browser does not give ends the recording with a message."""
    shots = []

    def shot(name):
        path = os.path.join(work, name)
        if not driver.save_screenshot(path):
            sys.exit('record.py: the browser gave no screenshot (%s)' % name)
        shots.append((time.monotonic(), path))

    start = time.monotonic()
    while time.monotonic() - start < seconds:
        shot('%d.png' % len(shots))
        time.sleep(0.2)
    for kind in ('keyDown', 'keyUp'):
        driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': kind, 'key': 'a', 'code': 'KeyA',
                                                          'windowsVirtualKeyCode': 65})
    time.sleep(0.3)
    shot('rest.png')
    return shots


def main():
    if len(sys.argv) not in (4, 5) or not sys.argv[3].isdigit():
        sys.exit('usage: record.py PAGE OUT.gif SECONDS [WIDTHxHEIGHT]')
    page, out, seconds = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), int(sys.argv[3])
    width, height = map(int, (sys.argv[4] if len(sys.argv) == 5 else '800x600').split('x'))
    if not out.endswith('.gif'):
        sys.exit('record.py: OUT must end in .gif: ' + out)
    work = tempfile.mkdtemp(prefix='toddle-record-web-')
    driver = None
    try:
        driver = chromium.start(os.path.join(work, 'profile'))
        chromium.set_viewport(driver, width, height, 1)
        driver.get('file://' + page)
        shots = take_shots(driver, work, seconds)
        args = []
        for i, (t, path) in enumerate(shots):
            until = shots[i + 1][0] if i + 1 < len(shots) else t + 2
            args += ['-delay', str(max(2, round((until - t) * 100))), path]
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run(['convert', *args, '-loop', '0', '-layers', 'Optimize', out], check=True)
        print('wrote %s (%d frames)' % (out, len(shots)))
    finally:
        if driver:
            driver.quit()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
