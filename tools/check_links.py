#!/usr/bin/python3
"""Checks the relative links of the README, CONTRIBUTING.md and docs/*.md: every file or
folder a link names exists in the tree, and every #anchor names a heading of its page.

    check_links.py [FILE.md...]      (default: README.md, CONTRIBUTING.md, docs/*.md)

Anchors follow GitHub's rule: the heading's text as shown (code marks, emphasis and links
reduced to their text), in lower case, every character but letters, digits, `_`, `-` and spaces
dropped, spaces made dashes; a repeated anchor gets -1, -2 and so on. Links with a scheme
(https:, mailto:) are not followed. Prints each broken link as FILE:LINE: TARGET: REASON and
exits with status 1 when there is one.
"""
import glob
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

FENCE = re.compile(r'^\s{0,3}(```|~~~)')
HEADING = re.compile(r'^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$')
# [text](target) and ![alt](target); the text may hold one level of brackets (an image in a link).
INLINE_LINK = re.compile(r'!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|[^)\s]*)(?:\s+"[^"]*")?\s*\)')
REFERENCE_DEFINITION = re.compile(r'^\s{0,3}\[[^\]]+\]:\s+(<[^>]*>|\S+)')
CODE_SPAN = re.compile(r'(`+)(.+?)\1')
SCHEME = re.compile(r'^[a-zA-Z][a-zA-Z0-9+.-]*:')


def lines_outside_code(text):
    """(line number, line) of every line outside fenced code blocks."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        match = FENCE.match(line)
        if match:
            if fence is None:
                fence = match.group(1)
            elif match.group(1) == fence:
                fence = None
            continue
        if fence is None:
            yield number, line


def heading_text(raw):
    """A heading's text as GitHub shows it: links and images to their text, marks dropped."""
    text = CODE_SPAN.sub(lambda m: m.group(2), raw)
    text = re.sub(r'!?\[([^\]]*)\]\([^)]*\)', r'\1', text)
    text = re.sub(r'<[^>]+>', '', text)
    return text.replace('*', '').replace('~', '')


def slug(text):
    text = heading_text(text).strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def anchors_of(path):
    anchors, seen = set(), {}
    with open(path, encoding='utf-8') as f:
        for _, line in lines_outside_code(f.read()):
            match = HEADING.match(line)
            if not match:
                continue
            base = slug(match.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            anchors.add(base if count == 0 else '%s-%d' % (base, count))
    return anchors


def links_of(path):
    """(line number, target) of every link outside code."""
    with open(path, encoding='utf-8') as f:
        text = f.read()
    for number, line in lines_outside_code(text):
        line = CODE_SPAN.sub('', line)
        targets = [m.group(1) for m in INLINE_LINK.finditer(line)]
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            targets.append(definition.group(1))
        for target in targets:
            yield number, target.strip('<>')


def check(path, anchor_cache):
    problems = []
    here = os.path.dirname(os.path.abspath(path))
    for number, target in links_of(path):
        if not target or SCHEME.match(target) or target.startswith('//'):
            continue
        file_part, _, anchor = target.partition('#')
        destination = os.path.normpath(os.path.join(here, file_part)) if file_part else os.path.abspath(path)
        where = '%s:%d: %s' % (os.path.relpath(path, ROOT), number, target)
        if os.path.commonpath([destination, ROOT]) != ROOT:
            problems.append(where + ': leaves the repository')
            continue
        if not os.path.exists(destination):
            problems.append(where + ': no such file')
            continue
        if anchor:
            if not destination.endswith('.md') or os.path.isdir(destination):
                problems.append(where + ': an anchor in a file that is no Markdown page')
                continue
            if destination not in anchor_cache:
                anchor_cache[destination] = anchors_of(destination)
            if anchor not in anchor_cache[destination]:
                problems.append(where + ': no heading makes the anchor #' + anchor)
    return problems


def main(argv):
    files = argv[1:] or [os.path.join(ROOT, name) for name in ('README.md', 'CONTRIBUTING.md')] + \
        sorted(glob.glob(os.path.join(ROOT, 'docs', '*.md')))
    problems, anchor_cache, links = [], {}, 0
    for path in files:
        if not os.path.exists(path):
            problems.append('%s: no such page' % os.path.relpath(path, ROOT))
            continue
        links += sum(1 for _ in links_of(path))
        problems += check(path, anchor_cache)
    for problem in problems:
        print(problem)
    if problems:
        print('check_links: %d broken link(s) in %d page(s)' % (len(problems), len(files)))
        return 1
    print('check_links: %d links in %d pages, none broken' % (links, len(files)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
