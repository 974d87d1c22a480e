#!/usr/bin/python3
"""A stand-in session manager for the tests of the idle watcher: it owns org.gnome.SessionManager
and org.freedesktop.PowerManagement on the session bus (DBUS_SESSION_BUS_ADDRESS) and tells who
asks whether idle is inhibited, the two ways desktops ask:

  /org/gnome/SessionManager, org.gnome.SessionManager (what GNOME's compositor and others read)
    property InhibitedActions (u), with PropertiesChanged when it changes
    IsInhibited(u flags) -> b, Inhibit(s app_id, u toplevel_xid, s reason, u flags) -> u cookie,
    Uninhibit(u cookie)
  /org/freedesktop/PowerManagement/Inhibit, org.freedesktop.PowerManagement.Inhibit (Xfce's)
    HasInhibit() -> b, signal HasInhibitChanged(b), Inhibit(s app, s reason) -> u cookie,
    UnInhibit(u cookie)

Both answer from one set of inhibitors; PowerManagement's inhibit idle (flag 8). A caller's
inhibitors go when it leaves the bus, as the real session manager's do.

Commands on standard input, one a line, each answered by one line on standard output once the
change has been sent on the bus:
  inhibit    an inhibitor of idle (flag 8) of its own        -> "inhibited"
  release    takes back its latest such inhibitor            -> "released" ("nothing to release")
anything else -> "unknown command". It prints "ready" once it owns both names. On end of input
or SIGTERM it drops every inhibitor (telling the bus) and exits 0; it exits 1 with a line on
stderr when it cannot own the names.
"""
import os
import signal
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402

IDLE = 8  # GsmInhibitorFlag: inhibit the session being marked as idle

INTERFACES = '''
<node>
  <interface name="org.gnome.SessionManager">
    <property name="InhibitedActions" type="u" access="read"/>
    <method name="IsInhibited">
      <arg name="flags" type="u" direction="in"/>
      <arg name="is_inhibited" type="b" direction="out"/>
    </method>
    <method name="Inhibit">
      <arg name="app_id" type="s" direction="in"/>
      <arg name="toplevel_xid" type="u" direction="in"/>
      <arg name="reason" type="s" direction="in"/>
      <arg name="flags" type="u" direction="in"/>
      <arg name="inhibit_cookie" type="u" direction="out"/>
    </method>
    <method name="Uninhibit">
      <arg name="inhibit_cookie" type="u" direction="in"/>
    </method>
  </interface>
  <interface name="org.freedesktop.PowerManagement.Inhibit">
    <method name="Inhibit">
      <arg name="application" type="s" direction="in"/>
      <arg name="reason" type="s" direction="in"/>
      <arg name="cookie" type="u" direction="out"/>
    </method>
    <method name="UnInhibit">
      <arg name="cookie" type="u" direction="in"/>
    </method>
    <method name="HasInhibit">
      <arg name="has_inhibit" type="b" direction="out"/>
    </method>
    <signal name="HasInhibitChanged">
      <arg name="has_inhibit" type="b"/>
    </signal>
  </interface>
</node>
'''
SESSION_MANAGER = ('org.gnome.SessionManager', '/org/gnome/SessionManager', 'org.gnome.SessionManager')
POWER_MANAGEMENT = ('org.freedesktop.PowerManagement', '/org/freedesktop/PowerManagement/Inhibit',
                    'org.freedesktop.PowerManagement.Inhibit')


class SessionManager:
    def __init__(self, bus, loop):
        self.bus, self.loop = bus, loop
        self.inhibitors = {}  # cookie -> (flags, owner: a bus name, or None for standard input's)
        self.mine = []  # cookies of standard input's inhibitors, oldest first
        self.next_cookie = 1
        self.watches = {}  # owner -> name watch id
        self.owned = set()
        self.pending = b''
        self.status = 0
        interfaces = Gio.DBusNodeInfo.new_for_xml(INTERFACES).interfaces
        bus.register_object(SESSION_MANAGER[1], interfaces[0], self.on_call, self.on_get, None)
        bus.register_object(POWER_MANAGEMENT[1], interfaces[1], self.on_call, None, None)
        for name in (SESSION_MANAGER[0], POWER_MANAGEMENT[0]):
            Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                                           self.on_acquired, self.on_lost)

    def actions(self):
        result = 0
        for flags, _ in self.inhibitors.values():
            result |= flags
        return result

    def add(self, flags, owner):
        before = self.actions()
        cookie = self.next_cookie
        self.next_cookie += 1
        self.inhibitors[cookie] = (flags, owner)
        if owner is not None and owner not in self.watches:
            self.watches[owner] = Gio.bus_watch_name_on_connection(
                self.bus, owner, Gio.BusNameWatcherFlags.NONE, None, self.on_owner_gone)
        self.announce(before)
        return cookie

    def remove(self, cookies):
        before = self.actions()
        for cookie in cookies:
            self.inhibitors.pop(cookie, None)
        self.announce(before)

    def announce(self, before):
        """Tells the bus when what is inhibited changed, and sends it before going on."""
        now = self.actions()
        if now == before:
            return
        self.bus.emit_signal(None, SESSION_MANAGER[1], 'org.freedesktop.DBus.Properties', 'PropertiesChanged',
                             GLib.Variant('(sa{sv}as)', (SESSION_MANAGER[2],
                                                         {'InhibitedActions': GLib.Variant('u', now)}, [])))
        if bool(now & IDLE) != bool(before & IDLE):
            self.bus.emit_signal(None, POWER_MANAGEMENT[1], POWER_MANAGEMENT[2], 'HasInhibitChanged',
                                 GLib.Variant('(b)', (bool(now & IDLE),)))
        self.bus.flush_sync(None)

    def on_owner_gone(self, _bus, owner):
        Gio.bus_unwatch_name(self.watches.pop(owner))
        self.remove([c for c, (_, o) in self.inhibitors.items() if o == owner])

    def on_get(self, _bus, _sender, _path, _interface, name):
        return GLib.Variant('u', self.actions()) if name == 'InhibitedActions' else None

    def on_call(self, _bus, sender, _path, interface, method, parameters, invocation):
        args = parameters.unpack()
        if method == 'IsInhibited':
            invocation.return_value(GLib.Variant('(b)', (bool(self.actions() & args[0]),)))
        elif method == 'HasInhibit':
            invocation.return_value(GLib.Variant('(b)', (bool(self.actions() & IDLE),)))
        elif method == 'Inhibit':
            flags = args[3] if interface == SESSION_MANAGER[2] else IDLE
            if flags == 0:
                invocation.return_dbus_error('org.gnome.SessionManager.GeneralError', 'no flags to inhibit')
                return
            invocation.return_value(GLib.Variant('(u)', (self.add(flags, sender),)))
        elif method in ('Uninhibit', 'UnInhibit'):
            cookie = args[0]
            if cookie not in self.inhibitors or self.inhibitors[cookie][1] != sender:
                invocation.return_dbus_error('org.gnome.SessionManager.GeneralError', 'unknown cookie')
                return
            self.remove([cookie])
            invocation.return_value(None)

    def on_acquired(self, _bus, name):
        self.owned.add(name)
        if len(self.owned) == 2:
            self.say('ready')
            GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR,
                              self.on_input)

    def on_lost(self, _bus, name):
        if self.status == 0:
            print('session_manager.py: cannot own', name, file=sys.stderr)
        self.status = 1
        self.loop.quit()

    def on_input(self, fd, _condition):
        try:
            data = os.read(fd, 4096)
        except OSError:
            data = b''
        if not data:
            self.loop.quit()
            return False
        self.pending += data
        *lines, self.pending = self.pending.split(b'\n')
        for line in lines:
            self.command(line.strip())
        return True

    def command(self, line):
        if line == b'inhibit':
            self.mine.append(self.add(IDLE, None))
            self.say('inhibited')
        elif line == b'release':
            if not self.mine:
                self.say('nothing to release')
                return
            self.remove([self.mine.pop()])
            self.say('released')
        else:
            self.say('unknown command')

    def say(self, line):
        try:
            print(line, flush=True)
        except BrokenPipeError:
            self.loop.quit()

    def finish(self):
        """Drops every inhibitor, so that no one stays inhibited by a manager that is gone."""
        self.remove(list(self.inhibitors))


def main():
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    except GLib.Error as error:
        print('session_manager.py:', error.message, file=sys.stderr)
        return 1
    loop = GLib.MainLoop()
    manager = SessionManager(bus, loop)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, lambda: loop.quit() or False)
    loop.run()
    if manager.status == 0:
        try:
            manager.finish()
        except GLib.Error:
            pass  # the bus went first
    return manager.status


if __name__ == '__main__':
    sys.exit(main())
