#!/usr/bin/python3
"""A stand-in for a desktop's own screen lock, for the tests of the idle watcher: it owns
org.gnome.ScreenSaver (GNOME's) or, with --freedesktop, org.freedesktop.ScreenSaver (KDE's and
others') on the session bus (DBUS_SESSION_BUS_ADDRESS) and says when the lock is up, as those do:
the signal ActiveChanged(b) of the interface of the same name, on /org/gnome/ScreenSaver or
/ScreenSaver, and the methods GetActive() -> b and Lock() there. Lock() is counted; with
"answer on" it brings the lock up at once (ActiveChanged(true)), as a desktop does once its lock
screen shows.

Commands on standard input, one a line, each answered by one line on standard output once the
signal has been sent: "lock" -> "locked", "unlock" -> "unlocked", "answer on|off" ->
"answering"/"silent", "asked" -> "asked N" (how many Lock calls came). It prints "ready" once it
owns the name, and exits 0 on end of input or SIGTERM.
"""
import sys

from gi.repository import GLib

from standin_service import serve


def main():
    name, path = 'org.gnome.ScreenSaver', '/org/gnome/ScreenSaver'
    if sys.argv[1:] == ['--freedesktop']:
        name, path = 'org.freedesktop.ScreenSaver', '/ScreenSaver'
    xml = ('<node><interface name="%s"><method name="GetActive"><arg type="b" direction="out"/></method>'
           '<method name="Lock"/><signal name="ActiveChanged"><arg type="b"/></signal></interface></node>' % name)
    active = [False]
    state = {'answer': False, 'asked': 0, 'bus': None}

    def set_active(bus, value):
        active[0] = value
        bus.emit_signal(None, path, name, 'ActiveChanged', GLib.Variant('(b)', (value,)))
        bus.flush_sync(None)

    def lock(_args):
        state['asked'] += 1
        if state['answer'] and not active[0]:
            set_active(state['bus'], True)
        return None

    def command(bus, line):
        state['bus'] = bus
        if line in ('lock', 'unlock'):
            set_active(bus, line == 'lock')
            return line + 'ed'
        if line in ('answer on', 'answer off'):
            state['answer'] = line == 'answer on'
            return 'answering' if state['answer'] else 'silent'
        if line == 'asked':
            return 'asked %d' % state['asked']
        return 'unknown command'

    serve('desktop_lock.py', name, path, xml,
          {'GetActive': lambda _args: GLib.Variant('(b)', (active[0],)), 'Lock': lock}, command)


if __name__ == '__main__':
    main()
