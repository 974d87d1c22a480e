#!/usr/bin/python3
"""A stand-in for GNOME's idle monitor, for the tests of the idle watcher: it owns
org.gnome.Mutter.IdleMonitor on the session bus (DBUS_SESSION_BUS_ADDRESS) and serves
/org/gnome/Mutter/IdleMonitor/Core, org.gnome.Mutter.IdleMonitor:
    AddIdleWatch(t interval_ms) -> u id, RemoveWatch(u id), signal WatchFired(u id)
It fires a watch only when told to, so that a test decides when the user is idle.

It prints "ready" once it owns the name, and "added MS" each time a client adds a watch.
Commands on standard input, one a line: "fire" sends WatchFired for the latest watch and
answers "fired" ("no watch" when there is none). It exits 0 on end of input or SIGTERM, and 1
with a line on stderr when it cannot own the name.
"""
import signal
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402

NAME, PATH, INTERFACE = 'org.gnome.Mutter.IdleMonitor', '/org/gnome/Mutter/IdleMonitor/Core', \
    'org.gnome.Mutter.IdleMonitor'
XML = '''
<node>
  <interface name="org.gnome.Mutter.IdleMonitor">
    <method name="AddIdleWatch">
      <arg name="interval" type="t" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="RemoveWatch">
      <arg name="id" type="u" direction="in"/>
    </method>
    <signal name="WatchFired">
      <arg name="id" type="u"/>
    </signal>
  </interface>
</node>
'''


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    watches = []

    def say(line):
        print(line, flush=True)

    def on_call(_bus, _sender, _path, _interface, method, args, invocation):
        if method == 'AddIdleWatch':
            watches.append(len(watches) + 1)
            invocation.return_value(GLib.Variant('(u)', (watches[-1],)))
            say('added %d' % args.unpack()[0])
        elif method == 'RemoveWatch':
            invocation.return_value(None)
        else:
            invocation.return_dbus_error('org.freedesktop.DBus.Error.UnknownMethod', method)

    def on_input(_fd, _condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        if line.strip() == 'fire':
            if watches:
                bus.emit_signal(None, PATH, INTERFACE, 'WatchFired', GLib.Variant('(u)', (watches[-1],)))
                bus.flush_sync(None)
                say('fired')
            else:
                say('no watch')
        else:
            say('unknown command')
        return True

    def on_acquired(_bus, _name):
        say('ready')
        GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input)

    def on_lost(_bus, _name):
        print('idle_monitor.py: cannot own ' + NAME, file=sys.stderr)
        sys.exit(1)

    node = Gio.DBusNodeInfo.new_for_xml(XML)
    bus.register_object(PATH, node.interfaces[0], on_call, None, None)
    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, on_acquired, on_lost)
    loop.run()


if __name__ == '__main__':
    main()
