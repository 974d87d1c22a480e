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
from gi.repository import GLib

from standin_service import say, serve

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
    watches = []

    def add(args):
        watches.append(len(watches) + 1)
        say('added %d' % args[0])
        return GLib.Variant('(u)', (watches[-1],))

    def command(bus, line):
        if line != 'fire':
            return 'unknown command'
        if not watches:
            return 'no watch'
        bus.emit_signal(None, PATH, INTERFACE, 'WatchFired', GLib.Variant('(u)', (watches[-1],)))
        bus.flush_sync(None)
        return 'fired'

    serve('idle_monitor.py', NAME, PATH, XML, {'AddIdleWatch': add, 'RemoveWatch': lambda _args: None}, command)


if __name__ == '__main__':
    main()
