#!/usr/bin/python3
"""The browser tools' own checks: record.py ends with a message when the browser gives no
screenshot (any of them), and page_current.py refuses a page older than any of its sources."""
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'web'))
import page_current  # noqa: E402
import record  # noqa: E402


class Driver:
    """A browser that gives a screenshot except those whose file name is in `missing`."""

    def __init__(self, missing):
        self.missing = missing

    def save_screenshot(self, path):
        if os.path.basename(path) in self.missing:
            return False
        open(path, 'wb').close()
        return True

    def execute_cdp_cmd(self, *_):
        return {}


class RecordTest(unittest.TestCase):
    def test_missing_screenshots_end_the_recording(self):
        for missing in ({'0.png'}, {'1.png'}, {'rest.png'}):
            with self.subTest(missing=missing), tempfile.TemporaryDirectory() as work:
                with self.assertRaises(SystemExit) as ended:
                    record.take_shots(Driver(missing), work, 0.3)
                self.assertIn('no screenshot', str(ended.exception))

    def test_every_screenshot_taken_is_kept(self):
        with tempfile.TemporaryDirectory() as work:
            shots = record.take_shots(Driver(set()), work, 0.3)
        self.assertEqual([os.path.basename(p) for _, p in shots][-1], 'rest.png')
        self.assertGreaterEqual(len(shots), 2)


class PageCurrentTest(unittest.TestCase):
    def test_a_page_older_than_a_source_is_refused(self):
        with tempfile.TemporaryDirectory() as top:
            page = os.path.join(top, 'toddle.html')
            sources = os.path.join(top, 'src')
            os.makedirs(os.path.join(sources, 'web'))
            source = os.path.join(sources, 'web', 'presenter.cpp')
            now = time.time()
            for path, when in ((source, now - 100), (page, now - 50)):
                open(path, 'w').close()
                os.utime(path, (when, when))
            self.assertIsNone(page_current.check(page, [sources]))
            os.utime(source, (now, now))
            problem = page_current.check(page, [sources])
            self.assertIn(source, problem or '')
            self.assertIn('make web', problem)
            self.assertIn('does not exist', page_current.check(page + '.gone', [sources]))


if __name__ == '__main__':
    unittest.main()
