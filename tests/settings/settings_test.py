#!/usr/bin/python3
"""The settings window (toddle-settings) used as a person uses it, through its accessibility
tree (AT-SPI, pyatspi): on a private Xvfb (rig x11) or a private headless sway (rig sway), in a
session bus of the test's own, with a home, configuration and runtime folder of its own.

Cases:
  keyboard the switch and the delay with the keyboard alone
  gnome_blank  on GNOME, GNOME's own blank at or before the delay is said beside it, and
           followed when it changes while the window is open
  mate     where MATE's screen saver shows Toddle (its name on the bus, on X11), the window
           offers its preferences instead of the switch; in a Wayland session, the switch
  close_while_applying  with a watcher slow to start: switched on, 7 minutes chosen and the
           window closed at once, it ends with the entry of 7 minutes and that watcher
  pending  with a watcher slow to start, the switch turned on shows the change pending (its
           track not the accent colour) until the watcher runs, then on
  first_delay  the delay first shown under the desktop's own blank (4 on GNOME and KDE Plasma,
           else 5); a delay chosen while off is there when the window is opened again, and
           turning on then uses it
  language the window in Japanese (LANGUAGE=ja): its controls' names, and the credit's headings
           the settings dialog's own; in English, the headings in English
  lock     the lock switch: said when this desktop has no lock to ask for, not when logind (on
           a private system bus) or a screen saver's lock (on the session bus) answers; by
           default GNOME's own choice; turned on with it, the entry locks
  desktop_id  the window names its launcher: WM_CLASS on X11, app_id on sway; the launcher's
           StartupWMClass and icon are the same name, and the icon is in the build's share/
  switch   turning it on writes the autostart entry with the delay and starts a watcher; one
           that ends while the window is open is reaped by it; a new delay replaces both; the window opened again shows what is set; off removes both
  show_now the saver covers the screen, the window steps aside; a key ends the saver and the
           window is back
  preview  the pane animates: two pictures of it a second apart differ, and each shows the
           saver's black and the sprite
  link     the home-page link is a link to the built-in address, and opens it (the test's
           browser records what it is given)

  settings_test.py --rig x11|sway --settings PATH --source DIR [--shots DIR] CASE

The outer run starts the display server and a session bus and runs the case inside them (on
sway as the session's user, whom sway needs); everything it starts is ended by its PID.
TODDLE_SETTINGS_SHOTS=DIR (or --shots) keeps the screenshots it looked at.
"""

import argparse
import ctypes
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

DEADLINE = 20.0
SESSION_USER = 65534


def fail(message):
    print(f"settings_test: {message}", file=sys.stderr)
    sys.exit(1)


def wait_for(what, check, deadline=DEADLINE, interval=0.1):
    """Polls `check` until it answers something true; fails with `what` and the last answer."""
    end = time.monotonic() + deadline
    last = None
    while time.monotonic() < end:
        last = check()
        if last:
            return last
        time.sleep(interval)
    fail(f"after {deadline:.0f} s, still not: {what} (last seen: {last!r})")


def stop(process):
    """Ends a child by its PID (TERM, then KILL) and reaps it."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


# --- The outer run: the display server, the folders, the bus ---------------------------------


def start_x11(source):
    server = subprocess.Popen(["bash", os.path.join(source, "tools/xserver.sh"), "--screen", "1024x768x24"],
                              stdout=subprocess.PIPE, text=True, start_new_session=True)
    line = server.stdout.readline().split()
    if len(line) != 2:
        stop(server)
        fail("the X server did not start")
    # A backdrop that is not black, so that only what the saver draws is.
    subprocess.run(["xsetroot", "-display", line[0], "-solid", "#808080"], check=True)
    return server, {"DISPLAY": line[0], "GDK_BACKEND": "x11"}


def start_sway(source, folder):
    server = subprocess.Popen(["bash", os.path.join(source, "tools/wayland/sway.sh"), "--dir", folder,
                               "--output", "1024x768", "--user", str(SESSION_USER)],
                              stdout=subprocess.PIPE, text=True, start_new_session=True)
    line = server.stdout.readline().split()
    if len(line) != 3:
        stop(server)
        fail("sway did not start")
    wayland, ipc, _ = line
    return server, {"WAYLAND_DISPLAY": os.path.basename(wayland), "XDG_RUNTIME_DIR": os.path.dirname(wayland),
                    "SWAYSOCK": ipc, "GDK_BACKEND": "wayland"}


def outer(args):
    folder = tempfile.mkdtemp(prefix="toddle-settings-test.")
    os.chmod(folder, 0o755)
    server = None
    try:
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "WAYLAND_", "XDG_"))}
        env.pop("DISPLAY", None)
        as_user = []
        if args.rig == "x11":
            server, display = start_x11(args.source)
            runtime = os.path.join(folder, "runtime")
            os.mkdir(runtime, 0o700)
            display["XDG_RUNTIME_DIR"] = runtime
        else:
            server, display = start_sway(args.source, folder)
            if os.getuid() == 0:
                as_user = ["setpriv", f"--reuid={SESSION_USER}", f"--regid={SESSION_USER}", "--clear-groups"]
        env.update(display)
        for name in ("home", "xdg-config", "xdg-data", "out"):
            os.mkdir(os.path.join(folder, name))
            if as_user:
                os.chown(os.path.join(folder, name), SESSION_USER, SESSION_USER)
        env.update({"HOME": os.path.join(folder, "home"), "XDG_CONFIG_HOME": os.path.join(folder, "xdg-config"),
                    "XDG_DATA_HOME": os.path.join(folder, "xdg-data"), "TODDLE_TEST_OUT": os.path.join(folder, "out"),
                    # GTK's leaks at exit are not the program's; a software renderer, there is no GPU.
                    "ASAN_OPTIONS": "detect_leaks=0", "GSK_RENDERER": "cairo", "NO_AT_BRIDGE": "0",
                    "GTK_A11Y": "atspi"})
        command = as_user + ["dbus-run-session", "--", "/usr/bin/python3", os.path.abspath(__file__), "--inner",
                             "--rig", args.rig, "--settings", args.settings, "--source", args.source, args.case]
        if args.shots:
            os.makedirs(args.shots, exist_ok=True)
            os.chmod(args.shots, 0o777)
            command[-1:-1] = ["--shots", args.shots]
        return subprocess.run(command, env=env).returncode
    finally:
        stop(server)
        shutil.rmtree(folder, ignore_errors=True)


# --- The inner run: the window, through AT-SPI -------------------------------------------------


class Rig:
    def __init__(self, args):
        import pyatspi  # before the window starts: the registry must be there when it looks
        self.atspi = pyatspi
        self.args = args
        self.wayland = args.rig == "sway"
        self.shots = args.shots or os.environ.get("TODDLE_SETTINGS_SHOTS")
        self.shot_count = 0
        self.app = None
        self.vnc = None
        self.wayvnc = None

    # The window.
    def open(self, command=None, env=None):
        """Opens the window: toddle-settings itself, or `command` (toddle --settings, which
        becomes it); `env` adds to its environment."""
        self.app = subprocess.Popen(command or [self.args.settings], env=dict(os.environ, **(env or {})))
        self.tree = wait_for("the window in the accessibility tree", self._find_app)
        wait_for("the window showing", lambda: self.frame_showing())

    def close(self):
        stop(self.app)
        self.app = None

    def close_as_user(self):
        """Asks the window to close, as its close button does (the desktop's close request)."""
        if self.wayland:
            subprocess.run(["swaymsg", f"[pid={self.app.pid}]", "kill"], check=True, stdout=subprocess.DEVNULL)
        else:
            x11_close(x11_window_of(self.app.pid))

    def _find_app(self):
        desktop = self.atspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.app.pid and app.childCount > 0:
                    return app
            except Exception:
                continue
        return None

    def nodes(self, role, node=None):
        node = node or self.tree
        found = [node] if node.getRoleName() == role else []
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                found += self.nodes(role, child)
        return found

    def node(self, role, name_part=""):
        matches = [n for n in self.nodes(role) if name_part in n.name]
        if len(matches) != 1:
            fail(f"{len(matches)} controls of role {role!r} named with {name_part!r}: "
                 f"{[n.name for n in self.nodes(role)]}")
        return matches[0]

    def frame_showing(self):
        frames = self.nodes("frame")
        return bool(frames) and frames[0].getState().contains(self.atspi.STATE_SHOWING)

    def status(self):
        """What the window's status line says, while it shows."""
        for line in self.nodes("status bar"):
            # (GTK 4.8 marks controls visible, and only windows showing.)
            if line.getState().contains(self.atspi.STATE_VISIBLE):
                text = line.queryText()
                return text.getText(0, text.characterCount)
        return ""

    # The screen.
    def screenshot(self, label):
        if self.wayland:
            data = subprocess.run(["grim", "-t", "ppm", "-"], check=True, capture_output=True).stdout
        else:
            data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
        picture = Picture(data)
        if self.shots:
            self.shot_count += 1
            with open(os.path.join(self.shots, f"{self.args.rig}-{self.args.case}-{self.shot_count}-{label}.ppm"),
                      "wb") as f:
                f.write(data)
        return picture

    def press_key(self):
        self.keys("space")

    def keys(self, *chords):
        """Key chords as xdotool names them ("alt+s", "space"), to the focused window."""
        if not self.wayland:
            subprocess.run(["xdotool", "key", "--delay", "50", *chords], check=True)
            return
        for chord in chords:
            # Through wayvnc, Shift and Tab type Tab: Shift+Tab is its own keysym there.
            names = ["shift", "ISO_Left_Tab"] if chord == "shift+Tab" else chord.split("+")
            for name in names:
                self.vnc_event(KEYSYMS[name], True)
            for name in reversed(names):
                self.vnc_event(KEYSYMS[name], False)
            time.sleep(0.05)

    def focus_window(self):
        """The window takes the keyboard, as when a person clicks it or the desktop gives it."""
        if self.wayland:
            self.start_vnc()  # sway has given the new window the focus; the keys come through wayvnc
            return
        subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Toddle$",
                        "windowfocus", "--sync"], check=True, stdout=subprocess.DEVNULL)

    # Input on sway: wayvnc's virtual keyboard, kept for as long as a VNC client is connected.
    def start_vnc(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        self.wayvnc = subprocess.Popen(["wayvnc", "127.0.0.1", str(port)], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)

        def connect():
            try:
                return socket.create_connection(("127.0.0.1", port), timeout=5)
            except OSError:
                return None
        self.vnc = wait_for("wayvnc taking connections", connect)
        # RFB 3.8: the version, no security, a shared session, the server's description.
        self.vnc.recv(12)
        self.vnc.sendall(b"RFB 003.008\n")
        count = self.vnc.recv(1)[0]
        types = self.vnc.recv(count)
        if 1 not in types:
            fail(f"wayvnc offers no plain connection: {list(types)}")
        self.vnc.sendall(b"\x01")
        if struct.unpack(">I", self.vnc.recv(4))[0] != 0:
            fail("wayvnc refused the connection")
        self.vnc.sendall(b"\x01")
        header = b""
        while len(header) < 24:
            header += self.vnc.recv(24 - len(header))
        name_length = struct.unpack(">I", header[20:24])[0]
        while name_length > 0:
            name_length -= len(self.vnc.recv(name_length))

    def vnc_event(self, keysym, down):
        self.vnc.sendall(struct.pack(">BBxxI", 4, 1 if down else 0, keysym))

    def cleanup(self):
        self.close()
        if self.vnc is not None:
            self.vnc.close()
        stop(self.wayvnc)
        for pid, _ in watchers():
            os.kill(pid, signal.SIGTERM)


# --- X11: the window of a process, its class, and the close request a window manager sends ----


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def _xlib():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                     ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


def x11_window_of(pid):
    """The top-level window whose _NET_WM_PID is `pid` (the last one mapped), or None."""
    x = _xlib()
    display = x.XOpenDisplay(None)
    if not display:
        fail("cannot open the X display")
    try:
        atom = x.XInternAtom(display, b"_NET_WM_PID", 0)
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        x.XQueryTree(display, x.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                     ctypes.byref(children), ctypes.byref(count))
        found = None
        for i in range(count.value):
            kind, fmt, items, after, data = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), \
                ctypes.c_void_p()
            if x.XGetWindowProperty(display, children[i], atom, 0, 1, 0, 6, ctypes.byref(kind), ctypes.byref(fmt),
                                    ctypes.byref(items), ctypes.byref(after), ctypes.byref(data)) == 0 and data.value:
                if items.value == 1 and ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[0] == pid:
                    found = children[i]
                x.XFree(data)
        if children:
            x.XFree(children)
        return found
    finally:
        x.XCloseDisplay(display)


def x11_close(window):
    """Sends `window` WM_DELETE_WINDOW, as a window manager's close button does."""
    x = _xlib()
    display = x.XOpenDisplay(None)
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x.XFlush(display)
    finally:
        x.XCloseDisplay(display)


# The keysyms of the keys the cases press (X11's names and values, which VNC uses too).
KEYSYMS = {"space": 0x20, "Tab": 0xff09, "ISO_Left_Tab": 0xfe20, "alt": 0xffe9, "ctrl": 0xffe3, "shift": 0xffe1, "a": 0x61, "m": 0x6d,
           "s": 0x73, "3": 0x33}


class Picture:
    """A binary PPM screenshot."""

    def __init__(self, data):
        parts = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not parts or parts.group(3) != b"255":
            fail("a screenshot that is not a binary PPM of 8-bit channels")
        self.width, self.height = int(parts.group(1)), int(parts.group(2))
        self.pixels = data[parts.end():]

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def black_band(self, width):
        """The top-left corner of the first run of pure black (the saver's background) at least
        `width` pixels long, top row first: where a pane of that width starts. None if none."""
        run = b"\0\0\0" * width
        for y in range(self.height):
            x = self.pixels.find(run, y * self.width * 3, (y + 1) * self.width * 3)
            while x >= 0 and x % 3:
                x = self.pixels.find(run, x + 1, (y + 1) * self.width * 3)
            if x >= 0:
                left = (x // 3) % self.width
                # Below a rounded corner the edge lies further left.
                below = min(y + 8, self.height - 1)
                while left > 0 and self.at(left - 1, below) == (0, 0, 0):
                    left -= 1
                return left, y
        return None

    def count(self, box, test):
        left, top, right, bottom = box
        return sum(1 for y in range(top, bottom) for x in range(left, right) if test(self.at(x, y)))

    def crop(self, box):
        left, top, right, bottom = box
        return b"".join(self.pixels[(y * self.width + left) * 3:(y * self.width + right) * 3]
                        for y in range(top, bottom))


def is_black(p):
    return p == (0, 0, 0)


def is_sprite(p):
    # The rodent's fur: warm orange and brown, far from the grey of a theme.
    r, g, b = p
    return r > 120 and r - b > 70 and r >= g


def watchers():
    """The idle watchers of this session (by its runtime folder), not counting exited ones."""
    found = []
    runtime = os.environ["XDG_RUNTIME_DIR"]
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv = f.read().split(b"\0")
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
        except OSError:
            continue
        if os.path.basename(argv[0]) == b"toddle-idle" and state != "Z" \
                and env.get(b"XDG_RUNTIME_DIR") == runtime.encode():
            found.append((int(pid), [a.decode() for a in argv if a]))
    return found


def entry_exec():
    path = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "toddle-idle.desktop")
    try:
        with open(path) as f:
            lines = [line for line in f.read().splitlines() if line.startswith("Exec=")]
    except FileNotFoundError:
        return None
    return lines[0] if lines else ""


def home_page(source):
    with open(os.path.join(source, "src/program/settings/ddr.h")) as f:
        return re.search(r'kHomePage = "([^"]+)"', f.read()).group(1)


# --- The cases -----------------------------------------------------------------------------------


def case_switch(rig):
    rig.open()
    switch = rig.node("check box", "Start by itself")
    delay = rig.node("spin button", "Minutes of idle")
    if switch.getState().contains(rig.atspi.STATE_CHECKED) or entry_exec() is not None or watchers():
        fail("not off at the start")

    switch.queryAction().doAction(0)

    def watcher_of(minutes, seconds, not_pid=None):
        """The one watcher, of `seconds`, when the entry names `minutes`; else none."""
        exec_line = entry_exec() or ""
        running = watchers()
        if exec_line.endswith(f" --idle {minutes}") and len(running) == 1 and running[0][1][2] == str(seconds) \
                and running[0][0] != not_pid:
            return running[0][0]
        return None
    first = wait_for("an entry of 5 minutes and one watcher of 300 s", lambda: watcher_of(5, 300))
    said = wait_for("the window saying what it did", rig.status)
    # In the window's own words: no file, no command line.
    if "/" in said or "toddle" in said or "--" in said:
        fail(f"the window says what turning on did in a terminal's words: {said!r}")

    # A watcher that ends while the window is open (toddle --autostart off in a terminal, the
    # session's end) is reaped by the window: no zombie is left behind it.
    os.kill(first, signal.SIGTERM)
    # Its process id goes only when it is reaped.
    wait_for("the window's ended watcher reaped", lambda: not os.path.exists(f"/proc/{first}"))

    delay.queryValue().currentValue = 7
    second = wait_for("an entry of 7 minutes and a new watcher of 420 s", lambda: watcher_of(7, 420, first))

    # Opened again, as the application entry opens it, the window shows what is set.
    rig.close()
    rig.open([os.path.join(os.path.dirname(rig.args.settings), "toddle"), "--settings"])
    switch = rig.node("check box", "Start by itself")
    delay = rig.node("spin button", "Minutes of idle")
    if not switch.getState().contains(rig.atspi.STATE_CHECKED) or delay.queryValue().currentValue != 7:
        fail(f"opened again, the window shows checked={switch.getState().contains(rig.atspi.STATE_CHECKED)} "
             f"minutes={delay.queryValue().currentValue}, not on after 7")
    if [pid for pid, _ in watchers()] != [second]:
        fail("opening the window again changed the watcher")

    switch.queryAction().doAction(0)
    wait_for("no entry and no watcher", lambda: entry_exec() is None and not watchers())


def case_keyboard(rig):
    """The switch and the delay with the keyboard alone: their mnemonics, Tab, Space, typing."""
    rig.open()
    switch = rig.node("check box", "Start by itself")
    rig.focus_window()

    def settled(minutes, seconds):
        """On, with the entry and the one watcher of that delay, and the switch showing it."""
        return (entry_exec() or "").endswith(f" --idle {minutes}") \
            and [w[1][2] for w in watchers()] == [str(seconds)] and switch.getState().contains(rig.atspi.STATE_CHECKED)
    rig.keys("alt+s")  # the switch's mnemonic switches it
    wait_for("on after 5 minutes, from Alt+S", lambda: settled(5, 300))
    rig.keys("alt+m", "ctrl+a", "3", "Tab")  # Tab leaves the delay for Show now
    wait_for("on after 3 minutes, from Alt+M, typing and Tab", lambda: settled(3, 180))
    rig.keys("shift+Tab", "shift+Tab", "space")  # back past the delay to the switch
    wait_for("no entry and no watcher, from Shift+Tab and Space",
             lambda: entry_exec() is None and not watchers() and not switch.getState().contains(rig.atspi.STATE_CHECKED))
    if [p for p in os.listdir("/proc") if p.isdigit() and _is_saver(p, rig.app.pid)]:
        fail("a key reached Show now")


def visible_labels(rig, part):
    return [n.name for n in rig.nodes("label") if part in n.name and n.getState().contains(rig.atspi.STATE_VISIBLE)]


def case_gnome_blank(rig):
    """On GNOME, a delay at or past GNOME's own blank (five minutes here) is said beside the
    delay, in words for the window; a shorter one is not; GNOME's blank changed while the window
    is open is followed; turning on does not say it twice."""
    os.environ["XDG_CURRENT_DESKTOP"] = "GNOME"
    subprocess.run(["gsettings", "set", "org.gnome.desktop.session", "idle-delay", "300"], check=True)
    rig.open()
    delay = rig.node("spin button", "Minutes of idle")
    wait_for("no word of GNOME's blank at the first delay, 4 minutes", lambda: not visible_labels(rig, "GNOME blanks"))
    delay.queryValue().currentValue = 5
    advice = wait_for("GNOME's blank said beside a delay of 5 minutes", lambda: visible_labels(rig, "GNOME blanks"))
    if any(text.startswith("toddle:") or "toddle --autostart" in text or "gsettings" in text for text in advice):
        fail(f"the advice speaks of the command line, not the window: {advice}")
    delay.queryValue().currentValue = 4
    wait_for("no word of GNOME's blank at 4 minutes", lambda: not visible_labels(rig, "GNOME blanks"))
    delay.queryValue().currentValue = 6
    wait_for("GNOME's blank said again at 6 minutes", lambda: visible_labels(rig, "GNOME blanks"))
    # GNOME's blank changed in its own settings while the window is open.
    subprocess.run(["gsettings", "set", "org.gnome.desktop.session", "idle-delay", "600"], check=True)
    wait_for("no word of GNOME's blank once it comes at 10 minutes", lambda: not visible_labels(rig, "GNOME blanks"))
    subprocess.run(["gsettings", "set", "org.gnome.desktop.session", "idle-delay", "120"], check=True)
    wait_for("GNOME's blank of 2 minutes said", lambda: [t for t in visible_labels(rig, "GNOME blanks") if "2 minutes" in t])
    rig.node("check box", "Start by itself").queryAction().doAction(0)
    status = wait_for("the window saying what turning on did", rig.status)
    rig.screenshot("on")
    if "GNOME blanks" in status or status.startswith("toddle:"):
        fail(f"the status line repeats the advice or the command line's prefix: {status!r}")


# A stand-in of MATE's screen saver on the session bus: its name, owned until it is ended.
MATE_SAVER = """
from gi.repository import Gio, GLib
Gio.bus_own_name(Gio.BusType.SESSION, "org.mate.ScreenSaver", Gio.BusNameOwnerFlags.NONE, None,
                 lambda *_: print("ready", flush=True), None)
GLib.MainLoop().run()
"""


def case_mate(rig):
    """Where MATE's screen saver shows Toddle (its name on the session bus), the window says so
    and opens that saver's preferences instead of offering the switch."""
    os.environ["XDG_CURRENT_DESKTOP"] = "MATE"
    tools = os.path.join(os.environ["TODDLE_TEST_OUT"], "bin")
    ran = os.path.join(os.environ["TODDLE_TEST_OUT"], "ran")
    os.mkdir(tools)
    # The preferences program, as the test's own: it notes that it ran.
    with open(os.path.join(tools, "mate-screensaver-preferences"), "w") as f:
        f.write(f"#!/bin/sh\necho ran > {ran}\n")
    os.chmod(os.path.join(tools, "mate-screensaver-preferences"), 0o755)
    os.environ["PATH"] = tools + ":" + os.environ["PATH"]
    saver = subprocess.Popen([sys.executable, "-c", MATE_SAVER], stdout=subprocess.PIPE, text=True)
    try:
        if saver.stdout.readline().strip() != "ready":
            fail("the stand-in of MATE's screen saver did not start")
        rig.open()
        if rig.wayland:
            # MATE's screen saver shows nothing over a Wayland session: Toddle's own watcher does.
            switch = rig.node("check box", "Start by itself")
            switch.queryAction().doAction(0)
            wait_for("an entry and its watcher", lambda: entry_exec() is not None and len(watchers()) == 1)
            if visible_labels(rig, "MATE's screen saver"):
                fail("the window says MATE's screen saver shows Toddle in a Wayland session")
            return
        wait_for("the window saying that MATE's screen saver shows Toddle", lambda: visible_labels(rig, "MATE's screen saver"))
        if [n for n in rig.nodes("check box") + rig.nodes("spin button") if n.getState().contains(rig.atspi.STATE_VISIBLE)]:
            fail("the switch is offered where MATE's screen saver shows Toddle")
        rig.node("push button", "settings").queryAction().doAction(0)
        wait_for("the screen saver's preferences started", lambda: os.path.exists(ran))
    finally:
        stop(saver)


def checked(rig, node):
    return node.getState().contains(rig.atspi.STATE_CHECKED)


def slow_watcher_folder(rig):
    """A folder of the window and the saver as built, beside a toddle-idle that waits two
    seconds before it becomes the real one: a watcher slow to start. Its toddle-settings."""
    build = os.path.dirname(rig.args.settings)
    folder = os.path.join(os.environ["TODDLE_TEST_OUT"], "slow")
    os.mkdir(folder)
    for name in ("toddle-settings", "toddle"):
        shutil.copy2(os.path.join(build, name), folder)
    with open(os.path.join(folder, "toddle-idle"), "w") as f:
        f.write(f"#!/bin/sh\nsleep 2\nexec '{os.path.join(build, 'toddle-idle')}' \"$@\"\n")
    os.chmod(os.path.join(folder, "toddle-idle"), 0o755)
    return os.path.join(folder, "toddle-settings")


def case_close_while_applying(rig):
    """A watcher slow to start (two seconds): switched on, 7 minutes chosen and the window
    closed at once, the program ends with the entry of 7 minutes and its one watcher."""
    rig.open([slow_watcher_folder(rig)])
    switch = rig.node("check box", "Start by itself")
    delay = rig.node("spin button", "Minutes of idle")
    switch.queryAction().doAction(0)
    # (The switch slides over before it is on.)
    wait_for("the switch on", lambda: checked(rig, switch))
    delay.queryValue().currentValue = 7
    rig.close_as_user()
    end = time.monotonic() + 60
    while rig.app.poll() is None:
        if time.monotonic() > end:
            fail(f"closed while turning on, the program is still there, saying {rig.status()!r}")
        time.sleep(0.1)
    exec_line, running = entry_exec(), watchers()
    if not (exec_line or "").endswith(" --idle 7") or [w[1][2] for w in running] != ["420"]:
        fail(f"closed while turning on, it ended (status {rig.app.returncode}) with the entry {exec_line!r} and "
             f"the watchers {running}, not 7 minutes")
    if rig.app.returncode != 0:
        fail(f"the program ended with status {rig.app.returncode}")


def accent_pixels(shot):
    """Pixels of the theme's accent blue (Adwaita's, 53 132 228): a switch's track while it is
    on, and nothing else in the window."""
    return sum(1 for y in range(shot.height) for x in range(0, shot.width)
               if all(abs(a - b) <= 8 for a, b in zip(shot.at(x, y), (53, 132, 228))))


def case_pending(rig):
    """As GNOME's own switches do, a switch turned on shows the change as pending (the knob
    over, the track not yet the accent colour) while a slow watcher starts, and on once it
    runs."""
    rig.open([slow_watcher_folder(rig)])
    switch = rig.node("check box", "Start by itself")
    if accent_pixels(rig.screenshot("off")) > 20:
        fail("the accent colour shows while everything is off")
    switch.queryAction().doAction(0)
    wait_for("the switch moved over", lambda: checked(rig, switch))
    pending = accent_pixels(rig.screenshot("pending"))
    if entry_exec() is not None or watchers():
        fail("the watcher started too soon to see the switch pending")
    if pending > 20:
        fail(f"the switch shows on ({pending} pixels of the accent colour) before its watcher runs")
    wait_for("an entry and its watcher", lambda: entry_exec() is not None and len(watchers()) == 1)
    wait_for("the switch showing on once its watcher runs", lambda: accent_pixels(rig.screenshot("on")) > 200)


def case_first_delay(rig):
    """The delay first shown, with no entry: under the desktop's own blank. A delay chosen while
    off is shown when the window is opened again, and turning on uses it."""
    for desktop, minutes in (("GNOME", 4), ("ubuntu:GNOME", 4), ("KDE", 4), ("XFCE", 5), ("", 5)):
        rig.open(env={"XDG_CURRENT_DESKTOP": desktop})
        shown = rig.node("spin button", "Minutes of idle").queryValue().currentValue
        rig.close()
        if shown != minutes:
            fail(f"on {desktop or 'no named desktop'}, the first delay is {shown}, not {minutes}")

    rig.open()
    rig.node("spin button", "Minutes of idle").queryValue().currentValue = 7
    rig.close_as_user()
    wait_for("the program ended", lambda: rig.app.poll() is not None)
    rig.open()
    switch = rig.node("check box", "Start by itself")
    shown = rig.node("spin button", "Minutes of idle").queryValue().currentValue
    if shown != 7 or checked(rig, switch):
        fail(f"opened again after 7 minutes were chosen while off, it shows {shown} (on: {checked(rig, switch)})")
    switch.queryAction().doAction(0)
    wait_for("an entry of 7 minutes and its watcher",
             lambda: (entry_exec() or "").endswith(" --idle 7") and [w[1][2] for w in watchers()] == ["420"])


def ddr_text(source, name):
    """The text of an element of the settings dialog's layout, from its source."""
    with open(os.path.join(source, "src/program/settings/ddr.cpp"), encoding="utf-8") as f:
        return re.search(r'"%s"[^;]*?WithText\("([^"]+)"\)' % name, f.read()).group(1)


def case_language(rig):
    """The window in the user's language: its controls named in Japanese under LANGUAGE=ja,
    with the settings dialog's own credit headings; in English, those headings in English."""
    for language, switch, delay, lock, author, home in (
            ("en", "Start by itself", "Minutes of idle", "Lock the screen", "Author", "Author's home page"),
            ("ja", "操作がないときに自動で始める", "始まるまでの待ち時間", "画面をロック", ddr_text(rig.args.source, "Text6"),
             ddr_text(rig.args.source, "Text4"))):
        rig.open(env={"LANGUAGE": language, "LANG": "C.UTF-8", "LC_ALL": ""})
        labels = [n.name for n in rig.nodes("label")]
        if author not in labels or home not in labels:
            fail(f"in {language!r}, the credit's headings are not {author!r} and {home!r}: {labels}")
        rig.node("check box", switch)
        rig.node("check box", lock)
        rig.node("spin button", delay)
        rig.node("push button", "今すぐ表示" if language == "ja" else "Show now")
        rig.close()


def case_lock(rig):
    """The lock switch: by default GNOME's own choice (org.gnome.desktop.screensaver
    lock-enabled) on GNOME, else off; said when the desktop has no lock the watcher can ask for,
    not when one is on the session bus; on with it, the entry locks."""
    for enabled in (True, False):
        subprocess.run(["gsettings", "set", "org.gnome.desktop.screensaver", "lock-enabled",
                        "true" if enabled else "false"], check=True)
        rig.open(env={"XDG_CURRENT_DESKTOP": "GNOME"})
        shown = checked(rig, rig.node("check box", "Lock the screen"))
        rig.close()
        if shown != enabled:
            fail(f"on GNOME with lock-enabled {enabled}, the lock switch shows {shown}")

    rig.open()
    if checked(rig, rig.node("check box", "Lock the screen")):
        fail("the lock switch is on by default off GNOME")
    wait_for("the window saying this desktop has no lock to ask for", lambda: visible_labels(rig, "no screen lock"))
    rig.close()

    # A lock to ask for: logind's session on a system bus (a private one, with the tests' logind),
    # or the freedesktop lock's name on the session bus.
    support = os.path.join(rig.args.source, "tests/support")
    for where in ("logind", "freedesktop"):
        started = []
        try:
            env = {}
            if where == "logind":
                bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                                       stdout=subprocess.PIPE, text=True)
                started.append(bus)
                env["DBUS_SYSTEM_BUS_ADDRESS"] = bus.stdout.readline().strip()
                command = [sys.executable, os.path.join(support, "logind.py")]
            else:
                command = [sys.executable, os.path.join(support, "desktop_lock.py"), "--freedesktop"]
            provider = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        env=dict(os.environ, **env))
            started.append(provider)
            if provider.stdout.readline().strip() != "ready":
                fail(f"the stand-in lock ({where}) did not start")
            rig.open(env=env)
            lock_switch = rig.node("check box", "Lock the screen")
            if not checked(rig, lock_switch):
                lock_switch.queryAction().doAction(0)
                wait_for("the lock switch on", lambda: checked(rig, lock_switch))
            switch = rig.node("check box", "Start by itself")
            switch.queryAction().doAction(0)
            wait_for("an entry that locks, and its watcher",
                     lambda: (entry_exec() or "").endswith(" --idle 5 --lock") and len(watchers()) == 1
                     and watchers()[0][1][-1] == "--lock")
            if visible_labels(rig, "no screen lock"):
                fail(f"the window says there is no lock while one answers ({where})")
            switch.queryAction().doAction(0)
            wait_for("no entry and no watcher", lambda: entry_exec() is None and not watchers())
            rig.close()
        finally:
            for process in reversed(started):
                if process.stdin:
                    process.stdin.close()
                stop(process)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def case_desktop_id(rig):
    """The window names the launcher it is opened from: its WM_CLASS on X11, its app_id on
    sway; the launcher's StartupWMClass and icon are that name, and the icon is there, scalable
    and in the theme's sizes."""
    share = os.path.join(os.path.dirname(rig.args.settings), "share")
    if not os.path.isdir(os.path.join(share, "applications")):
        fail("no launcher in share/applications beside the window's program")
    launchers = [f for f in os.listdir(os.path.join(share, "applications")) if f.endswith(".desktop")]
    if len(launchers) != 1:
        fail(f"not one launcher in the build's share/applications: {launchers}")
    name = launchers[0][:-len(".desktop")]
    with open(os.path.join(share, "applications", launchers[0]), encoding="utf-8") as f:
        keys = dict(line.split("=", 1) for line in f.read().split("\n\n")[0].splitlines() if "=" in line)
    if keys.get("StartupWMClass") != name or keys.get("Icon") != name:
        fail(f"the launcher {launchers[0]} names StartupWMClass={keys.get('StartupWMClass')!r} "
             f"Icon={keys.get('Icon')!r}, not {name!r}")
    icons = os.path.join(share, "icons", "hicolor")
    if not os.path.isfile(os.path.join(icons, "scalable", "apps", name + ".svg")):
        fail("no scalable icon")
    for size in (16, 24, 32, 48, 64, 128, 256):
        got = png_size(os.path.join(icons, f"{size}x{size}", "apps", name + ".png"))
        if got != (size, size):
            fail(f"the {size} x {size} icon is {got}")

    rig.open()
    if rig.wayland:
        def app_id():
            tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree", "-r"], check=True, capture_output=True,
                                             text=True).stdout)
            stack = [tree]
            while stack:
                node = stack.pop()
                if node.get("pid") == rig.app.pid:
                    return node.get("app_id")
                stack += node.get("nodes", []) + node.get("floating_nodes", [])
            return None
        shown = wait_for("the window in sway's tree", app_id)
    else:
        window = wait_for("the window on the X display", lambda: x11_window_of(rig.app.pid))
        said = subprocess.run(["xprop", "-id", str(window), "WM_CLASS"], check=True, capture_output=True,
                              text=True).stdout
        classes = re.findall(r'"([^"]*)"', said)
        shown = classes[0] if classes else said
    if shown != name:
        fail(f"the window is known as {shown!r}, not {name!r}, the launcher's name")


def case_show_now(rig):
    rig.open()
    if rig.wayland:
        rig.start_vnc()
    rig.node("push button", "Show now").queryAction().doAction(0)

    def covered():
        # Every fourth pixel is enough to tell a covered screen from the window.
        return black_share(rig.screenshot("covered")) > 0.9 and not rig.frame_showing()
    wait_for("the saver covering the screen, the window stepped aside", covered)
    saver = [p for p in os.listdir("/proc") if p.isdigit() and _is_saver(p, rig.app.pid)]
    if len(saver) != 1:
        fail(f"{len(saver)} savers of the window while the screen is covered")

    rig.press_key()
    wait_for("the saver ended", lambda: not _is_saver(saver[0], rig.app.pid))
    wait_for("the window back", rig.frame_showing)

    wait_for("the window on the screen again", lambda: black_share(rig.screenshot("after")) < 0.7)


def black_share(shot):
    sample = [shot.at(x, y) for y in range(0, shot.height, 4) for x in range(0, shot.width, 4)]
    return sum(1 for p in sample if is_black(p)) / len(sample)


def _is_saver(pid, parent):
    """Whether `pid` is a toddle that `parent` started, still running."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv = f.read().split(b"\0")
        with open(f"/proc/{pid}/stat") as f:
            state, ppid = f.read().rsplit(")", 1)[1].split()[:2]
    except OSError:
        return False
    return os.path.basename(argv[0]) == b"toddle" and state != "Z" and int(ppid) == parent


def case_preview(rig):
    rig.open()
    pane = rig.node("image", "Preview")
    _, _, width, height = pane.queryComponent().getExtents(rig.atspi.WINDOW_COORDS)

    def pane_now(label):
        shot = rig.screenshot(label)
        # The pane's top row is the saver's black, save where the sprite crosses it.
        corner = shot.black_band(width * 3 // 4)
        if corner is None:
            return None, "no pane of the saver's black"
        box = (corner[0], corner[1], corner[0] + width, corner[1] + height)
        if box[2] > shot.width or box[3] > shot.height:
            return None, f"a pane at {box} off the screen"
        area = width * height
        black = shot.count(box, is_black)
        sprite = shot.count(box, is_sprite)
        if black < 0.5 * area or sprite < 20:
            return None, f"black {black} of {area}, sprite {sprite}"
        return shot.crop(box), None

    def two_that_differ():
        first, why = pane_now("first")
        if first is None:
            return None
        time.sleep(1)
        second, why = pane_now("second")
        return second is not None and second != first
    wait_for("two pictures of the pane a second apart that differ, each the saver's black and the sprite",
             two_that_differ, deadline=30, interval=0.2)


def case_link(rig):
    address = home_page(rig.args.source)
    out = os.path.join(os.environ["TODDLE_TEST_OUT"], "opened")
    # The test's browser: the desktop's handler of web addresses in this session records what
    # it is asked to open.
    applications = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    os.makedirs(applications)
    with open(os.path.join(applications, "toddle-test-browser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                f"Exec=/bin/sh -c 'printf %%s \"$1\" > {out}' sh %u\n"
                "MimeType=x-scheme-handler/https;x-scheme-handler/http;\n")
    with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\nx-scheme-handler/https=toddle-test-browser.desktop\n"
                "x-scheme-handler/http=toddle-test-browser.desktop\n")
    rig.open()
    link = rig.node("link", address)
    link.queryAction().doAction(0)

    def opened():
        try:
            with open(out) as f:
                return f.read()
        except FileNotFoundError:
            return None
    got = wait_for("the browser asked to open the home page", opened)
    if got != address:
        fail(f"the link opened {got!r}, not {address!r}")


CASES = {"switch": case_switch, "keyboard": case_keyboard, "gnome_blank": case_gnome_blank, "mate": case_mate,
         "show_now": case_show_now, "preview": case_preview, "link": case_link,
         "close_while_applying": case_close_while_applying, "pending": case_pending, "first_delay": case_first_delay,
         "language": case_language, "lock": case_lock, "desktop_id": case_desktop_id}


def inner(args):
    rig = Rig(args)
    try:
        CASES[args.case](rig)
    finally:
        rig.cleanup()
    print(f"settings_test: {args.rig} {args.case}: passed")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rig", choices=["x11", "sway"], required=True)
    parser.add_argument("--settings", required=True, help="the toddle-settings program")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--shots", help="a folder for the screenshots looked at")
    parser.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("case", choices=sorted(CASES))
    args = parser.parse_args()
    args.settings = os.path.abspath(args.settings)
    args.source = os.path.abspath(args.source)
    sys.exit(inner(args) if args.inner else outer(args))


if __name__ == "__main__":
    main()
