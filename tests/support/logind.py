#!/usr/bin/python3
"""A stand-in for logind (org.freedesktop.login1) on a private system bus
(DBUS_SYSTEM_BUS_ADDRESS), for the tests of the idle watcher: one seat with one session, as
much of logind as a client that follows sleep, session switches and the session's lock uses.

The manager at /org/freedesktop/login1: GetSession(s) and GetSessionByPID(u) name the one
session (any id or process); Inhibit(what, who, why, mode) hands out one end of a pipe as the
inhibitor and notes when its holder lets go (the other end hangs up); the signal
PrepareForSleep(b). The session at /org/freedesktop/login1/session/_31: the properties Active
and LockedHint (with PropertiesChanged), the method Lock() (counted; it sends the session's
Lock signal, which a desktop's locker answers, and, with "answer on", raises LockedHint as a
desktop's lock does once it is up) and the signals Lock and Unlock.

Commands on standard input, one a line, each answered by one line on standard output once its
signals have been sent: "sleep" -> "sleeping" (PrepareForSleep(true)), "wake" -> "woken",
"away" -> "away" (Active false: another session is in front), "back" -> "back", "locked" ->
"locked" (LockedHint true, as a locker sets it once its lock is up), "unlock" -> "unlocked", "answer on|off" -> "answering"/"silent", and "state" ->
"locks=N held=N released=N" (Lock calls, inhibitors held now, inhibitors let go), with
"inhibited=WHAT:MODE" after it for the last inhibitor asked for. It prints "ready" once it
owns the name, and exits 0 on end of input or SIGTERM.

With --display-manager it also stands in for the display manager's
org.gnome.DisplayManager (/org/gnome/DisplayManager/Manager: the property Version and the
method RegisterSession), which GNOME Shell asks before it makes its lock. With --no-input it
reads no commands and runs until SIGTERM (for a rig that starts it in the background).
"""
import os
import signal
import sys

import gi

gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib  # noqa: E402

NAME = 'org.freedesktop.login1'
MANAGER_PATH = '/org/freedesktop/login1'
MANAGER = 'org.freedesktop.login1.Manager'
SESSION_PATH = '/org/freedesktop/login1/session/_31'
SESSION = 'org.freedesktop.login1.Session'

XML = '''<node>
<interface name="org.freedesktop.login1.Manager">
  <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
  <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="h" direction="out"/></method>
  <property name="BlockInhibited" type="s" access="read"/>
  <signal name="PrepareForSleep"><arg type="b"/></signal>
</interface>
<interface name="org.freedesktop.login1.Session">
  <method name="Lock"/>
  <method name="Unlock"/>
  <method name="SetLockedHint"><arg type="b" direction="in"/></method>
  <property name="Id" type="s" access="read"/>
  <property name="Active" type="b" access="read"/>
  <property name="LockedHint" type="b" access="read"/>
  <signal name="Lock"/>
  <signal name="Unlock"/>
</interface>
</node>'''


def say(line):
    print(line, flush=True)


DISPLAY_MANAGER_XML = '''<node><interface name="org.gnome.DisplayManager.Manager">
  <method name="RegisterSession"><arg type="a{sv}" direction="in"/></method>
  <property name="Version" type="s" access="read"/>
</interface></node>'''


def main():
    display_manager = '--display-manager' in sys.argv[1:]
    no_input = '--no-input' in sys.argv[1:]
    bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    state = {'Active': True, 'LockedHint': False, 'answer': False, 'locks': 0, 'held': 0, 'released': 0,
             'inhibited': ''}

    def emit(path, interface, member, args=None):
        bus.emit_signal(None, path, interface, member, args)

    def set_property(name, value):
        if state[name] == value:
            return
        state[name] = value
        emit(SESSION_PATH, 'org.freedesktop.DBus.Properties', 'PropertiesChanged',
             GLib.Variant('(sa{sv}as)', (SESSION, {name: GLib.Variant('b', value)}, [])))

    def released(fd, _condition):
        os.close(fd)
        state['held'] -= 1
        state['released'] += 1
        return False

    def on_manager_call(_bus, _sender, _path, _interface, method, args, invocation):
        if method in ('GetSession', 'GetSessionByPID'):
            invocation.return_value(GLib.Variant('(o)', (SESSION_PATH,)))
        elif method == 'Inhibit':
            what, _who, _why, mode = args.unpack()
            reader, writer = os.pipe()
            fds = Gio.UnixFDList.new()
            fds.append(writer)
            os.close(writer)
            state['held'] += 1
            state['inhibited'] = what + ':' + mode
            GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, reader, GLib.IOCondition.HUP | GLib.IOCondition.ERR,
                                  released)
            invocation.return_value_with_unix_fd_list(GLib.Variant('(h)', (0,)), fds)
        else:
            invocation.return_dbus_error('org.freedesktop.DBus.Error.UnknownMethod', method)

    def on_session_call(_bus, _sender, _path, _interface, method, args, invocation):
        if method == 'Lock':
            state['locks'] += 1
            emit(SESSION_PATH, SESSION, 'Lock')
            if state['answer']:
                set_property('LockedHint', True)
        elif method == 'Unlock':
            emit(SESSION_PATH, SESSION, 'Unlock')
        elif method == 'SetLockedHint':
            set_property('LockedHint', bool(args.unpack()[0]))
        invocation.return_value(None)

    def get_property(_bus, _sender, _path, _interface, name):
        if name == 'BlockInhibited':
            return GLib.Variant('s', '')
        if name == 'Id':
            return GLib.Variant('s', '1')
        return GLib.Variant('b', state[name])

    def command(line):
        if line in ('sleep', 'wake'):
            emit(MANAGER_PATH, MANAGER, 'PrepareForSleep', GLib.Variant('(b)', (line == 'sleep',)))
            return 'sleeping' if line == 'sleep' else 'woken'
        if line in ('away', 'back'):
            set_property('Active', line == 'back')
            return line
        if line in ('locked', 'unlock'):
            set_property('LockedHint', line == 'locked')
            return line + ('' if line == 'locked' else 'ed')
        if line in ('answer on', 'answer off'):
            state['answer'] = line == 'answer on'
            return 'answering' if state['answer'] else 'silent'
        if line == 'state':
            return 'locks=%d held=%d released=%d inhibited=%s' % (state['locks'], state['held'], state['released'],
                                                                   state['inhibited'])
        return 'unknown command'

    def on_input(_fd, _condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        answer = command(line.strip())
        bus.flush_sync(None)
        say(answer)
        return True

    node = Gio.DBusNodeInfo.new_for_xml(XML)
    bus.register_object(MANAGER_PATH, node.interfaces[0], on_manager_call, get_property, None)
    bus.register_object(SESSION_PATH, node.interfaces[1], on_session_call, get_property, None)

    if display_manager:
        manager = Gio.DBusNodeInfo.new_for_xml(DISPLAY_MANAGER_XML)
        bus.register_object('/org/gnome/DisplayManager/Manager', manager.interfaces[0],
                            lambda *call: call[-1].return_value(None),
                            lambda *_args: GLib.Variant('s', '43.0'), None)
        Gio.bus_own_name_on_connection(bus, 'org.gnome.DisplayManager', Gio.BusNameOwnerFlags.NONE, None, None)

    def on_acquired(_bus, _name):
        say('ready')
        if not no_input:
            GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_input)

    def on_lost(_bus, _name):
        print('logind.py: cannot own ' + NAME, file=sys.stderr)
        sys.exit(1)

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, on_acquired, on_lost)
    loop.run()


if __name__ == '__main__':
    main()
