#!/usr/bin/python3
"""A stand-in for a desktop's own screen lock, for the tests of the idle watcher: it owns
org.gnome.ScreenSaver (GNOME's) or, with --freedesktop, org.freedesktop.ScreenSaver (KDE's and
others') on the session bus (DBUS_SESSION_BUS_ADDRESS) and says when the lock is up, as those do:
the signal ActiveChanged(b) of the interface of the same name, on /org/gnome/ScreenSaver or
/ScreenSaver, and the method GetActive() -> b there.

Commands on standard input, one a line, each answered by one line on standard output once the
signal has been sent: "lock" -> "locked", "unlock" -> "unlocked". It prints "ready" once it owns
the name, and exits 0 on end of input or SIGTERM.
"""
import sys

from gi.repository import GLib

from standin_service import serve


def main():
    name, path = 'org.gnome.ScreenSaver', '/org/gnome/ScreenSaver'
    if sys.argv[1:] == ['--freedesktop']:
        name, path = 'org.freedesktop.ScreenSaver', '/ScreenSaver'
    xml = ('<node><interface name="%s"><method name="GetActive"><arg type="b" direction="out"/></method>'
           '<signal name="ActiveChanged"><arg type="b"/></signal></interface></node>' % name)
    active = [False]

    def command(bus, line):
        if line not in ('lock', 'unlock'):
            return 'unknown command'
        active[0] = line == 'lock'
        bus.emit_signal(None, path, name, 'ActiveChanged', GLib.Variant('(b)', (active[0],)))
        bus.flush_sync(None)
        return line + 'ed'

    serve('desktop_lock.py', name, path, xml, {'GetActive': lambda _args: GLib.Variant('(b)', (active[0],))},
          command)


if __name__ == '__main__':
    main()
