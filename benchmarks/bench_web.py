#!/usr/bin/python3
"""The browser row of make bench: CPU time of Chromium's renderer and GPU processes while the
page (build/web/toddle.html) runs, beside the lean page (benchmarks/lean_page.html: a sprite of
the same size moved at the same rate with plain canvas calls, drawImage; and the same with
putImageData, which is how pixels from WebAssembly reach a canvas), at 1280 x 720 CSS pixels at
ratio 1 and at ratio 2; the time from navigation to the first intro frame; the page's size; and
the program's WebAssembly memory at 3840 x 2160 device pixels (1920 x 1080 at ratio 2).

    bench_web.py [--seconds N] [--runs N] PAGE

Each run starts a headless Chromium of its own (Debian's, through Selenium), waits 5 s (past
the intro) and measures N seconds; the order of toddle and the lean pages rotates, and medians of the runs are
shown, scaled to 60 s. CPU time is the scheduler's count in nanoseconds
(/proc/PID/task/*/schedstat), summed over the browser's processes of each --type.
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tools', 'web'))
import chromium  # noqa: E402  (tools/web: how a headless Chromium is started)

LEAN = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'lean_page.html')


def children(pid):
    found = []
    for name in os.listdir('/proc'):
        if not name.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % name) as f:
                stat = f.read()
        except OSError:
            continue
        if int(stat[stat.rfind(')') + 2:].split()[1]) == pid:
            found.append(int(name))
    return found


def tree(pid):
    out = [pid]
    for c in children(pid):
        out += tree(c)
    return out


def kind(pid):
    try:
        with open('/proc/%d/cmdline' % pid, 'rb') as f:
            args = f.read().split(b'\0')
    except OSError:
        return None
    # A child rewrites its command line as one string: the flags are split at spaces too.
    words = b' '.join(args).split()
    if not words or not words[0].endswith(b'/chromium'):
        return None
    for w in words:
        if w.startswith(b'--type='):
            return w[7:].decode()
    return 'browser'



def cpu_ns(pid):
    total = 0
    try:
        for task in os.listdir('/proc/%d/task' % pid):
            with open('/proc/%d/task/%s/schedstat' % (pid, task)) as f:
                total += int(f.read().split()[0])
    except OSError:
        pass
    return total


def by_kind(root):
    sums = {}
    for pid in tree(root):
        k = kind(pid)
        if k:
            sums[k] = sums.get(k, 0) + cpu_ns(pid)
    return sums


class Browser:
    def __init__(self, width, height, ratio):
        self.profile = tempfile.mkdtemp(prefix='toddle-bench-web-')
        self.driver = chromium.start(self.profile)
        chromium.set_viewport(self.driver, width, height, ratio)
        self.root = self.driver.service.process.pid

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)


def measure(page, width, height, ratio, seconds):
    b = Browser(width, height, ratio)
    try:
        b.driver.get(page if page.startswith('file:') else 'file://' + page)
        time.sleep(5)
        before = by_kind(b.root)
        time.sleep(seconds)
        after = by_kind(b.root)
        scale = 60.0 / seconds / 1e6  # ns over the run -> ms per 60 s
        cpu = {k: (after.get(k, 0) - before.get(k, 0)) * scale for k in ('renderer', 'gpu-process')}
        extra = b.driver.execute_script(
            'return [window.Module && Module.toddleFirstPut || 0, window.toddle ? toddle.memoryBytes() : 0]')
        return cpu, extra
    finally:
        b.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--seconds', type=int, default=20)
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('page')
    args = parser.parse_args()
    page = os.path.abspath(args.page)
    print('Browser: %s (%d KB), headless Chromium, medians of %d runs of %d s after 5 s, per 60 s'
          % (os.path.basename(page), os.path.getsize(page) // 1000, args.runs, args.seconds))
    print('| At 1280 x 720 CSS pixels | toddle | lean | toddle / lean | lean with putImageData | toddle / it | toddle / lean, run by run |')
    print('| --- | ---: | ---: | ---: | ---: | ---: | --- |')
    first_frames = []
    for ratio in (1, 2):
        runs = {'toddle': [], 'lean': [], 'put': []}
        where = {'toddle': page, 'lean': LEAN, 'put': 'file://' + LEAN + '?put'}
        for i in range(args.runs):
            order = ('toddle', 'lean', 'put')
            order = order[i % 3:] + order[:i % 3]
            for who in order:
                cpu, extra = measure(where[who], 1280, 720, ratio, args.seconds)
                runs[who].append(cpu)
                if who == 'toddle' and extra[0]:
                    first_frames.append(extra[0])
        for k, label in (('renderer', 'renderer'), ('gpu-process', 'GPU process'), (None, 'renderer + GPU')):
            def value(c):
                return c['renderer'] + c['gpu-process'] if k is None else c[k]
            t = statistics.median(value(c) for c in runs['toddle'])
            l = statistics.median(value(c) for c in runs['lean'])
            u = statistics.median(value(c) for c in runs['put'])
            # A browser's CPU moves a lot from one run to the next (its own background work):
            # each run's toddle beside the lean page of the same round shows how much.
            rounds = ' '.join('%.2f' % (value(a) / value(b)) for a, b in zip(runs['toddle'], runs['lean']) if value(b))
            print('| ratio %d: %s CPU | %.0f ms | %.0f ms | %.2f | %.0f ms | %.2f | %s |'
                  % (ratio, label, t, l, t / l if l else 0, u, t / u if u else 0, rounds))
    if first_frames:
        print('| navigation to the first intro frame (median) | %.0f ms | | |' % statistics.median(first_frames))
    cpu, extra = measure(page, 1920, 1080, 2, args.seconds)
    print('| WebAssembly memory at 3840 x 2160 (ratio 2), after %d s | %.1f MB | | |' % (args.seconds + 5, extra[1] / 1e6))
    print('| page size | %d KB | %d KB | |' % (os.path.getsize(page) // 1000, os.path.getsize(LEAN) // 1000))


if __name__ == '__main__':
    main()
