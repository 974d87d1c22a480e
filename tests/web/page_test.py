#!/usr/bin/python3
"""The browser page (build/web/toddle.html) in Debian's Chromium, headless, driven through
Debian's Selenium and the DevTools protocol: what the canvas shows against the native software
painter (through toddle_web_frames), the canvas's size, the page's wake-ups while hidden, input
as the saver on Windows takes it, and loading from file:// and http://127.0.0.1.

    page_test.py --page PAGE --frames TODDLE_WEB_FRAMES [unittest arguments, e.g. PageTest.test_intro]
"""
import argparse
import base64
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'web'))
import chromium  # noqa: E402  (tools/web: how a headless Chromium is started)

PAGE = None
FRAMES = None


def wait_for(condition, within, every=0.1):
    """Polls `condition` until it gives something true or `within` seconds have passed; returns
    the last value."""
    deadline = time.monotonic() + within
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(every)


class Browser:
    """A headless Chromium of its own (a fresh profile), its viewport set through DevTools."""

    def __init__(self, width=1280, height=720, ratio=1):
        self.profile = tempfile.mkdtemp(prefix='toddle-web-')
        self.driver = chromium.start(self.profile, console=True)
        self.viewport(width, height, ratio)

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def viewport(self, width, height, ratio):
        chromium.set_viewport(self.driver, width, height, ratio)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def canvas(self):
        """The canvas's backing store: (width, height, R G B A bytes)."""
        width, height, data = self.js('''
            const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let s = '';
            for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
            return [c.width, c.height, btoa(s)];''')
        return width, height, base64.b64decode(data)

    def wakeups(self):
        return self.js('return toddle.wakeups()')

    def running(self):
        return self.js('return toddle.running()')

    def mouse(self, kind, x, y, button='none'):
        self.driver.execute_cdp_cmd('Input.dispatchMouseEvent', {
            'type': kind, 'x': x, 'y': y, 'button': button, 'clickCount': 1 if button != 'none' else 0})

    def key(self):
        for kind in ('keyDown', 'keyUp'):
            self.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {
                'type': kind, 'key': 'a', 'code': 'KeyA', 'windowsVirtualKeyCode': 65, 'text': 'a'})

    def errors(self):
        return [e for e in self.driver.get_log('browser') if e['level'] == 'SEVERE']


def expected(width, height, ticks, dpi):
    """The saver as the native software painter draws it, as R G B A bytes."""
    with tempfile.NamedTemporaryFile(prefix='toddle-expected-') as out:
        subprocess.run([FRAMES, 'expect', str(width), str(height), str(ticks), str(dpi), out.name], check=True)
        return out.read()


def sprite(width, height, rgba, scale):
    """Which frame picture a canvas shows on black, and its box: (name, left, top, w, h), or None."""
    with tempfile.NamedTemporaryFile(prefix='toddle-seen-') as seen:
        seen.write(rgba)
        seen.flush()
        words = subprocess.run([FRAMES, 'sprite', seen.name, str(width), str(height), str(scale)], check=True,
                               capture_output=True, text=True).stdout.split()
    if words == ['none']:
        return None
    return (words[0], *map(int, words[1:]))


# The frame pictures drawn at their own size (Stretch off) while the sprite walks.
WALKING = {'walk%d' % i for i in range(1, 13)}


def render_size(name):
    """A 2x render's pixel size, from its GIF header."""
    pictures = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'src', 'program', 'saver', 'pictures')
    with open(os.path.join(pictures, name + '_2x.gif'), 'rb') as f:
        header = f.read(10)
    return int.from_bytes(header[6:8], 'little'), int.from_bytes(header[8:10], 'little')


def differences(a, b):
    if len(a) != len(b):
        return max(len(a), len(b)) // 4
    return sum(1 for i in range(0, len(a), 4) if a[i:i + 3] != b[i:i + 3])


class Server:
    """http://127.0.0.1 on a free port, serving a folder of the test's own (the page and an
    embedding page)."""

    def __init__(self, folder):
        handler = functools.partial(Quiet, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()
        self.base = 'http://127.0.0.1:%d/' % self.httpd.server_address[1]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
        self.thread.join()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


# The embedding page: the saver's page in a frame over the whole viewport, and every message
# it posts kept.
EMBED = '''<!doctype html><html><head><meta charset="utf-8"><link rel="icon" href="data:,">
<style>html,body{margin:0;height:100%;overflow:hidden}iframe{position:fixed;left:0;top:0;width:100%;height:100%;border:0}</style>
</head><body><iframe id="saver"></iframe>
<script>window.got = []; window.addEventListener('message', (e) => window.got.push(e.data));
document.getElementById('saver').src = 'toddle.html' + location.hash;</script></body></html>'''


class PageTest(unittest.TestCase):
    def setUp(self):
        self.browsers = []
        self.folder = tempfile.mkdtemp(prefix='toddle-web-site-')
        shutil.copy(PAGE, os.path.join(self.folder, 'toddle.html'))
        with open(os.path.join(self.folder, 'embed.html'), 'w') as f:
            f.write(EMBED)
        self.server = Server(self.folder)

    def tearDown(self):
        for b in self.browsers:
            b.close()
        self.server.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def browser(self, *args):
        b = Browser(*args)
        self.browsers.append(b)
        return b

    def open(self, b, address='toddle.html'):
        b.driver.get(self.server.base + address)
        self.assertTrue(wait_for(lambda: b.js('return typeof toddle !== "undefined" && toddle.running()'), 20),
                        'the page did not start the saver')

    def wait_for_intro(self, b, want, width, height):
        """Waits until the canvas is `want`, the intro drawn beforehand at its size (the intro
        shows for under three seconds: nothing slow may happen between two looks)."""
        seen = None

        def same():
            nonlocal seen
            seen = b.canvas()
            return seen[:2] == (width, height) and seen[2] == want

        ok = wait_for(same, 20, every=0.05)
        message = '' if ok else '%d pixels differ from the intro' % differences(seen[2], want)
        return ok, message

    def walking_sprites(self, b, scale, count):
        """Sprite boxes of `count` different frames once the sprite walks."""
        boxes = []

        def more():
            w, h, rgba = b.canvas()
            found = sprite(w, h, rgba, scale)
            if found and (not boxes or found != boxes[-1]):
                boxes.append(found)
            return len(boxes) >= count

        self.assertTrue(wait_for(more, 30, every=0.15), 'sprite frames seen: %r' % boxes)
        return boxes

    def test_intro_and_walk_at_ratio_1_and_2(self):
        # The same 1280 x 720 device pixels: 1280 x 720 CSS pixels at ratio 1, 640 x 360 at 2,
        # where the layout is drawn at 192 DPI and the sprite is a 2x render, 1:1.
        for css, ratio in (((1280, 720), 1), ((640, 360), 2)):
            with self.subTest(ratio=ratio):
                want = expected(1280, 720, 1, 96 * ratio)
                b = self.browser(css[0], css[1], ratio)
                self.open(b)
                size = b.js('const c = document.getElementById("screen"); return [c.width, c.height]')
                self.assertEqual(size, [1280, 720])
                ok, message = self.wait_for_intro(b, want, 1280, 720)
                self.assertTrue(ok, message)
                boxes = self.walking_sprites(b, ratio, 3)
                self.assertGreater(len({(x, y) for _, x, y, _, _ in boxes}), 1, 'the sprite did not move: %r' % boxes)
                if ratio == 2:
                    # A walking frame (walk1 to walk12) is drawn at its own size, not stretched as
                    # the frames of an approach are: it must be its 2x render, pixel for pixel.
                    walking = [box for box in boxes if box[0] in WALKING]
                    if not walking:
                        seen = wait_for(lambda: (lambda f: f if f and f[0] in WALKING else None)(
                            sprite(*b.canvas(), 2)), 60, every=0.2)
                        self.assertTrue(seen, 'no walking frame seen')
                        walking = [seen]
                    for name, _, _, w, h in walking:
                        self.assertEqual((w, h), render_size(name), 'not a 2x render 1:1: %r' % walking)
                b.close()
                self.browsers.remove(b)

    def test_canvas_covers_the_viewport_and_the_sprite_stays_inside_a_smaller_one(self):
        b = self.browser(1280, 720, 1)
        self.open(b)
        cover = '''const c = document.getElementById('screen'), r = c.getBoundingClientRect();
                   return [c.width, c.height, r.left, r.top, r.width, r.height, innerWidth, innerHeight, devicePixelRatio]'''
        # Each step changes the CSS size too: Chromium's emulated ratio alone tells a page nothing
        # (no resize, no media-query change, no resize observation), unlike a real one.
        for css, ratio in (((1280, 720), 1), ((480, 360), 1), ((640, 480), 2), ((800, 600), 1.5)):
            with self.subTest(css=css, ratio=ratio):
                b.viewport(css[0], css[1], ratio)
                want = [round(css[0] * ratio), round(css[1] * ratio), 0, 0, css[0], css[1], css[0], css[1], ratio]
                # The page hears a change of ratio at the browser's next rendering step.
                self.assertTrue(wait_for(lambda: b.js(cover) == want, 10), '%r, not %r' % (b.js(cover), want))
            if css == (480, 360) and ratio == 1:
                # The sprite walks in the smaller window: a whole frame picture in every view.
                self.walking_sprites(b, 1, 6)

    def test_hidden_page_is_not_woken_and_shows_the_animation_again(self):
        b = self.browser(1280, 720, 1)
        self.open(b)
        self.assertTrue(wait_for(lambda: b.wakeups() > 5, 10))
        # Shown, the program wakes once a tick (200 ms): the tick draws what it changed, with no
        # frame callback of its own besides.
        before = b.wakeups()
        time.sleep(2)
        self.assertLessEqual(b.wakeups() - before, 12, 'woken more than once a tick')
        b.driver.minimize_window()
        self.assertTrue(wait_for(lambda: b.js('return document.hidden'), 10), 'the page did not become hidden')
        before = b.wakeups()
        time.sleep(2)  # ten ticks' time, to count what happens in it
        self.assertEqual(b.wakeups(), before, 'the program was woken while the page was hidden')
        b.driver.maximize_window()
        b.viewport(1280, 720, 1)
        self.assertTrue(wait_for(lambda: not b.js('return document.hidden'), 10), 'the page did not show again')
        self.assertTrue(wait_for(lambda: b.wakeups() > before + 3, 10), 'the program was not woken again')
        self.walking_sprites(b, 1, 2)

    def test_input_ends_the_saver_as_on_windows_and_nothing_as_a_wallpaper(self):
        def key(b):
            b.key()

        def click(b):
            b.mouse('mousePressed', 300, 200, 'left')
            b.mouse('mouseReleased', 300, 200, 'left')

        def moves(n):
            def move(b):
                for i in range(n):
                    b.mouse('mouseMoved', 100 + 20 * i, 100 + 10 * i)
            return move

        cases = (('a key', key, True), ('a click', click, True), ('two moves', moves(2), False),
                 ('three moves', moves(3), True))
        b = self.browser(1280, 720, 1)
        runs = 0
        for wallpaper in (False, True):
            for name, act, ends in cases:
                ends = ends and not wallpaper
                with self.subTest(input=name, wallpaper=wallpaper):
                    b.driver.switch_to.default_content()
                    # A new query each time: the same address with another fragment would not load again.
                    runs += 1
                    b.driver.get(self.server.base + 'embed.html?%d' % runs + ('#wallpaper' if wallpaper else ''))
                    b.driver.switch_to.frame('saver')
                    self.assertTrue(wait_for(lambda: b.js('return typeof toddle !== "undefined" && toddle.wakeups() > 2'), 20))
                    cursor = b.js('return getComputedStyle(document.getElementById("screen")).cursor')
                    self.assertEqual(cursor, 'auto' if wallpaper else 'none')
                    b.js('window.focus()')
                    act(b)
                    if ends:
                        self.assertTrue(wait_for(lambda: not b.running(), 5), 'the saver did not end')
                        self.check_resting_view(b)
                    else:
                        woken = b.wakeups()
                        wait_for(lambda: b.wakeups() > woken + 4, 10)
                        self.assertTrue(b.running(), 'the saver ended')
                        self.assertFalse(b.js('return document.getElementById("rest").getClientRects().length > 0'))
                        b.driver.switch_to.default_content()
                        self.assertEqual(b.js('return window.got'), [])

    def check_resting_view(self, b):
        self.assertTrue(wait_for(lambda: b.js('return document.getElementById("rest").getClientRects().length > 0'), 5))
        self.assertFalse(b.js('return document.getElementById("screen").getClientRects().length > 0'))
        text = b.js('return document.getElementById("rest").innerText')
        self.assertIn('Present by tavrel', text)
        self.assertEqual(b.js('return document.querySelector("#rest a").href'), 'https://example.com/toddle/')
        # Start and Full screen are reached with the keyboard, in that order after the link.
        b.js('document.querySelector("#rest a").focus()')
        order = []
        for _ in range(2):
            b.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': 'keyDown', 'key': 'Tab', 'code': 'Tab',
                                                                'windowsVirtualKeyCode': 9})
            b.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': 'keyUp', 'key': 'Tab', 'code': 'Tab',
                                                                'windowsVirtualKeyCode': 9})
            order.append(b.js('return document.activeElement.id'))
        self.assertEqual(order, ['start', 'full'])
        b.driver.switch_to.default_content()
        self.assertEqual(wait_for(lambda: b.js('return window.got'), 5), [{'type': 'toddle:end'}])
        b.driver.switch_to.frame('saver')
        # Start, from the keyboard: the saver runs again, the pointer hidden, the canvas drawn.
        b.js('document.getElementById("start").focus()')
        b.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': 'keyDown', 'key': 'Enter', 'code': 'Enter',
                                                            'windowsVirtualKeyCode': 13, 'text': '\r'})
        b.driver.execute_cdp_cmd('Input.dispatchKeyEvent', {'type': 'keyUp', 'key': 'Enter', 'code': 'Enter',
                                                            'windowsVirtualKeyCode': 13})
        self.assertTrue(wait_for(lambda: b.running(), 5), 'Start did not run the saver again')
        self.assertTrue(b.js('return document.getElementById("screen").getClientRects().length > 0'))
        self.assertEqual(b.js('return getComputedStyle(document.getElementById("screen")).cursor'), 'none')
        woken = b.wakeups()
        self.assertTrue(wait_for(lambda: b.wakeups() > woken + 3, 10))
        self.assertTrue(wait_for(lambda: any(b.canvas()[2][0::4]), 10), 'nothing drawn after Start')

    def test_full_screen_runs_it_full_screen_and_ending_leaves_full_screen(self):
        b = self.browser(1280, 720, 1)
        self.open(b)
        b.key()
        self.assertTrue(wait_for(lambda: not b.running(), 5), 'the saver did not end')
        b.driver.find_element('id', 'full').click()
        self.assertTrue(wait_for(lambda: b.running() and b.js('return !!document.fullscreenElement'), 5),
                        'Full screen did not run the saver full screen')
        woken = b.wakeups()
        self.assertTrue(wait_for(lambda: b.wakeups() > woken + 3, 10))
        b.key()
        self.assertTrue(wait_for(lambda: not b.running() and not b.js('return !!document.fullscreenElement'), 5),
                        'ending did not leave full screen')

    def test_loads_from_file_and_from_http_without_console_errors(self):
        want = expected(1280, 720, 1, 96)
        for where in ('file://' + os.path.abspath(PAGE), self.server.base + 'toddle.html'):
            with self.subTest(where=where.split(':')[0]):
                b = self.browser(1280, 720, 1)
                b.driver.get(where)
                self.assertTrue(wait_for(lambda: b.js('return typeof toddle !== "undefined" && toddle.wakeups() > 0'), 20),
                                'the saver did not run')
                ok, message = self.wait_for_intro(b, want, 1280, 720)
                self.assertTrue(ok, message)
                self.assertEqual(b.errors(), [])


def main():
    global PAGE, FRAMES
    parser = argparse.ArgumentParser()
    parser.add_argument('--page', required=True)
    parser.add_argument('--frames', required=True)
    args, rest = parser.parse_known_args()
    PAGE, FRAMES = args.page, args.frames
    if not os.path.isfile(PAGE):
        sys.exit('page_test.py: no page at %s (make web builds it)' % PAGE)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
