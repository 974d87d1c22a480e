#!/usr/bin/python3
"""A busy session bus for the idle watcher's bench: what a desktop's bus carries all day, many
times a second: a media player's and a power service's PropertiesChanged, a network service's
own signal, each broadcast to whoever listens. Runs on DBUS_SESSION_BUS_ADDRESS until SIGTERM;
prints "ready" once it sends.
  usage: bus_traffic.py [PER_SECOND]   (each signal that many times a second; 50 by default)
"""
import signal
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402


def main():
    per_second = int(sys.argv[1]) if len(sys.argv) > 1 else 50
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    changed = GLib.Variant('(sa{sv}as)', ('org.mpris.MediaPlayer2.Player',
                                          {'Position': GLib.Variant('x', 0)}, []))
    power = GLib.Variant('(sa{sv}as)', ('org.freedesktop.UPower.Device',
                                        {'Percentage': GLib.Variant('d', 50.0)}, []))
    count = [0]

    def send():
        count[0] += 1
        bus.emit_signal(None, '/org/mpris/MediaPlayer2', 'org.freedesktop.DBus.Properties', 'PropertiesChanged',
                        changed)
        bus.emit_signal(None, '/org/freedesktop/UPower/devices/battery_BAT0', 'org.freedesktop.DBus.Properties',
                        'PropertiesChanged', power)
        bus.emit_signal(None, '/org/freedesktop/NetworkManager', 'org.freedesktop.NetworkManager', 'StateChanged',
                        GLib.Variant('(u)', (70,)))
        return True

    GLib.timeout_add(max(1, 1000 // per_second), send)
    print('ready', flush=True)
    loop.run()


if __name__ == '__main__':
    main()
