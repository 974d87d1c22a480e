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
import signal
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402


def main():
    name, path = 'org.gnome.ScreenSaver', '/org/gnome/ScreenSaver'
    if sys.argv[1:] == ['--freedesktop']:
        name, path = 'org.freedesktop.ScreenSaver', '/ScreenSaver'
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    active = [False]
    node = Gio.DBusNodeInfo.new_for_xml(
        '<node><interface name="%s"><method name="GetActive"><arg type="b" direction="out"/></method>'
        '<signal name="ActiveChanged"><arg type="b"/></signal></interface></node>' % name)

    def on_call(_bus, _sender, _path, _interface, method, _args, invocation):
        if method == 'GetActive':
            invocation.return_value(GLib.Variant('(b)', (active[0],)))
        else:
            invocation.return_dbus_error('org.freedesktop.DBus.Error.UnknownMethod', method)

    bus.register_object(path, node.interfaces[0], on_call, None, None)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)

    def say(line):
        print(line, flush=True)

    def on_input(_fd, _condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        command = line.strip()
        if command in ('lock', 'unlock'):
            active[0] = command == 'lock'
            bus.emit_signal(None, path, name, 'ActiveChanged', GLib.Variant('(b)', (command == 'lock',)))
            bus.flush_sync(None)
            say(command + 'ed')
        else:
            say('unknown command')
        return True

    def on_acquired(_bus, _name):
        say('ready')
        GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input)

    def on_lost(_bus, _name):
        print('desktop_lock.py: cannot own ' + name, file=sys.stderr)
        sys.exit(1)

    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, on_acquired, on_lost)
    loop.run()


if __name__ == '__main__':
    main()
