#!/usr/bin/python3
"""Refuses a browser page older than what it is built from, so that the page's tests never pass
or fail against an old build.

    page_current.py PAGE SOURCE...

Each SOURCE is a file or a folder (every file under it counts). Exits 0 when PAGE exists and is
newer than every source; else says which source is newer, and how to build the page, and exits 1.
"""
import os
import sys


def newest(sources):
    """The newest file among `sources` (files, or folders searched through): (mtime, path)."""
    best = (0.0, '')
    for source in sources:
        paths = [source]
        if os.path.isdir(source):
            paths = [os.path.join(d, f) for d, _, files in os.walk(source) for f in files]
        for path in paths:
            if os.path.isfile(path):
                best = max(best, (os.path.getmtime(path), path))
    return best


def check(page, sources):
    """None when `page` is current; else the reason it is not."""
    if not os.path.isfile(page):
        return '%s does not exist: build it with `make web` (make test-native does)' % page
    built = os.path.getmtime(page)
    when, path = newest(sources)
    if when > built:
        return '%s is older than %s: build it again with `make web` (make test-native does)' % (page, path)
    return None


def main():
    if len(sys.argv) < 3:
        sys.exit('usage: page_current.py PAGE SOURCE...')
    problem = check(sys.argv[1], sys.argv[2:])
    if problem:
        sys.exit('page_current.py: ' + problem)


if __name__ == '__main__':
    main()
