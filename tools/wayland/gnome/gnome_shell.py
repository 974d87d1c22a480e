#!/usr/bin/python3
"""What the tests ask of a GNOME Shell session, over its session bus (DBUS_SESSION_BUS_ADDRESS):

  gnome_shell.py started               exits 0 once the shell answers on the bus
  gnome_shell.py serve                 answers questions about the screen (below)
  gnome_shell.py input                 a keyboard and a pointer of the tests' own (below)

`serve` stays, so that a question costs the shell's time alone; it prints "ready", then takes
questions on standard input, one a line, and answers each with one line:
  monitors               "monitors CONNECTOR X Y WIDTH HEIGHT;..." (the active monitors)
  shot X Y W H OUT.ppm   "ok" once what the screen shows in that box is in OUT.ppm (binary PPM)
  only CONNECTOR...      "ok" once the shell has applied the layout: these monitors on, side by
                         side in that order, every other off (for this session only)
or "failed" (with a line on stderr).

Input goes through the shell's remote desktop service, whose devices live as long as this
program's connection: `input` stays, takes commands on standard input, one a line,
  key KEYSYM     a press and release of the key of that X keysym (a number, e.g. 97 for a)
  move DX DY     the pointer by DX, DY pixels
and prints "ok" once the shell has taken each (or "failed"). It prints "ready" once its devices
reach clients, and stops them and exits at the end of its input.

Exits 1 with a line on stderr when the shell refuses or does not answer.
"""
import math
import os
import sys
import tempfile
import time

import gi

gi.require_version('Gio', '2.0')
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

DISPLAY_CONFIG = ('org.gnome.Mutter.DisplayConfig', '/org/gnome/Mutter/DisplayConfig',
                  'org.gnome.Mutter.DisplayConfig')
REMOTE_DESKTOP = ('org.gnome.Mutter.RemoteDesktop', '/org/gnome/Mutter/RemoteDesktop',
                  'org.gnome.Mutter.RemoteDesktop')
SCREENSHOT = ('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot', 'org.gnome.Shell.Screenshot')


def call(bus, target, method, args=None):
    return bus.call_sync(*target, method, args, None, Gio.DBusCallFlags.NONE, 10000, None).unpack()


def current_state(bus):
    serial, monitors, logical, _ = call(bus, DISPLAY_CONFIG, 'GetCurrentState')
    return serial, monitors, logical


def monitors(bus):
    """The active monitors, each (connector, x, y, width, height) in logical pixels."""
    _, known, logical = current_state(bus)
    sizes = {}
    for (connector, *_), modes, _props in known:
        for mode in modes:
            if mode[6].get('is-current'):
                sizes[connector] = (mode[1], mode[2])
    return [(connector, x, y, round(sizes[connector][0] / scale), round(sizes[connector][1] / scale))
            for x, y, scale, _transform, _primary, connectors, _props in logical
            for connector, *_ in connectors]


def may_take_screenshots(bus):
    # The shell lets its screenshot tool's bus name take screenshots, and no one else.
    call(bus, ('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus'), 'RequestName',
         GLib.Variant('(su)', ('org.gnome.Screenshot', 4)))


def shot(bus, x, y, w, h, out):
    fd, png = tempfile.mkstemp(suffix='.png', dir=os.path.dirname(os.path.abspath(out)))
    os.close(fd)
    try:
        ok, _ = call(bus, SCREENSHOT, 'ScreenshotArea', GLib.Variant('(iiiibs)', (x, y, w, h, False, png)))
        if not ok:
            raise RuntimeError('the shell took no screenshot')
        image = GdkPixbuf.Pixbuf.new_from_file(png)
    finally:
        os.unlink(png)
    width, height, stride, channels = image.get_width(), image.get_height(), image.get_rowstride(), image.get_n_channels()
    data = image.get_pixels()
    rgb = bytearray(width * height * 3)
    for row in range(height):
        line = data[row * stride:row * stride + width * channels]
        if channels == 3:
            rgb[row * width * 3:(row + 1) * width * 3] = line
        else:
            # The alpha left out a row at a time, by slices.
            for c in range(3):
                rgb[row * width * 3 + c:(row + 1) * width * 3:3] = line[c::4]
    with open(out, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (width, height))
        f.write(rgb)


def only(bus, connectors):
    serial, known, _ = current_state(bus)
    preferred = {}
    for (connector, *_), modes, _props in known:
        for mode in modes:
            if mode[6].get('is-preferred'):
                preferred[connector] = mode
    logical, x = [], 0
    for connector in connectors:
        mode = preferred[connector]
        logical.append((x, 0, 1.0, 0, not logical, [(connector, mode[0], {})]))
        x += mode[1]
    # Method 1: temporary, as a monitor that is unplugged or comes back.
    call(bus, DISPLAY_CONFIG, 'ApplyMonitorsConfig',
         GLib.Variant('(uua(iiduba(ssa{sv}))a{sv})', (serial, 1, logical, {})))


def serve(bus):
    may_take_screenshots(bus)
    print('ready', flush=True)
    for line in sys.stdin:
        words = line.split()
        try:
            if words == ['monitors']:
                answer = 'monitors ' + ';'.join(' '.join(map(str, m)) for m in monitors(bus))
            elif len(words) == 6 and words[0] == 'shot':
                shot(bus, *map(int, words[1:5]), words[5])
                answer = 'ok'
            elif len(words) > 1 and words[0] == 'only':
                only(bus, words[1:])
                answer = 'ok'
            else:
                raise ValueError(line.strip())
        except (ValueError, KeyError, RuntimeError, GLib.Error) as error:
            print('gnome_shell.py:', error, file=sys.stderr)
            answer = 'failed'
        print(answer, flush=True)


def remote_input(bus):
    session = call(bus, REMOTE_DESKTOP, 'CreateSession')[0]
    target = (REMOTE_DESKTOP[0], session, 'org.gnome.Mutter.RemoteDesktop.Session')

    def key(keysym):
        for pressed in (True, False):
            call(bus, target, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (keysym, pressed)))

    def move(dx, dy):
        call(bus, target, 'NotifyPointerMotionRelative', GLib.Variant('(dd)', (dx, dy)))

    call(bus, target, 'Start')
    # The session's devices come to the seat with its first events, and clients miss events
    # while they bind the new devices: a Shift and a one-pixel move first, then a second's wait.
    key(0xffe1)
    move(1, 0)
    move(-1, 0)
    time.sleep(1)
    print('ready', flush=True)
    for line in sys.stdin:
        words = line.split()
        try:
            if len(words) == 2 and words[0] == 'key':
                key(int(words[1], 0))
            elif len(words) == 3 and words[0] == 'move':
                dx, dy = float(words[1]), float(words[2])
                if not (math.isfinite(dx) and math.isfinite(dy)):
                    raise ValueError(line.strip())
                move(dx, dy)
            else:
                raise ValueError(line.strip())
            answer = 'ok'
        except (ValueError, OverflowError, GLib.Error) as error:
            print('gnome_shell.py:', error, file=sys.stderr)
            answer = 'failed'
        print(answer, flush=True)
    call(bus, target, 'Stop')


def main(argv):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    command = argv[1] if len(argv) > 1 else ''
    if command == 'serve' and len(argv) == 2:
        serve(bus)
    elif command == 'input' and len(argv) == 2:
        remote_input(bus)
    elif command == 'started' and len(argv) == 2:
        current_state(bus)
        call(bus, ('org.gnome.Shell', '/org/gnome/Shell', 'org.freedesktop.DBus.Properties'), 'Get',
             GLib.Variant('(ss)', ('org.gnome.Shell', 'ShellVersion')))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv))
    except (GLib.Error, RuntimeError, KeyError) as error:
        print('gnome_shell.py:', error, file=sys.stderr)
        sys.exit(1)
