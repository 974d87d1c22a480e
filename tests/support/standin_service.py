"""What the tests' one-name stand-ins on the session bus share (desktop_lock.py,
idle_monitor.py): the bus, one object served from its introspection XML, the name owned, and
commands read from standard input, one a line, each answered by one line on standard output.
"""
import signal
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402


def say(line):
    print(line, flush=True)


def serve(program, name, path, xml, methods, command):
    """Owns NAME on DBUS_SESSION_BUS_ADDRESS's bus with the object PATH (the first interface of
    XML). METHODS maps a method's name to a function of its arguments (a tuple) returning its
    reply (a GLib.Variant or None). COMMAND(bus, line) answers a line of standard input with the
    line to say. Prints "ready" once it owns the name; exits 0 on end of input or SIGTERM, and
    1 with a line on stderr when it cannot own the name."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)

    def on_call(_bus, _sender, _path, _interface, method, args, invocation):
        if method in methods:
            invocation.return_value(methods[method](args.unpack()))
        else:
            invocation.return_dbus_error('org.freedesktop.DBus.Error.UnknownMethod', method)

    def on_input(_fd, _condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        say(command(bus, line.strip()))
        return True

    def on_acquired(_bus, _name):
        say('ready')
        GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input)

    def on_lost(_bus, _name):
        print(program + ': cannot own ' + name, file=sys.stderr)
        sys.exit(1)

    node = Gio.DBusNodeInfo.new_for_xml(xml)
    bus.register_object(path, node.interfaces[0], on_call, None, None)
    Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, on_acquired, on_lost)
    loop.run()
