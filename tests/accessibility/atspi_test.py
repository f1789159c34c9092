#!/usr/bin/env python3
"""The real program on an X server of its own with the accessibility bus, read as a screen
reader reads it: over AT-SPI, with python3-pyatspi, and driven with real input (xdotool).

Everything this starts (the X server, the window manager, a session bus, at-spi2-core's bus
launcher and what it starts, the program) is stopped by its process id when the test ends.

    atspi_test.py --binary build/polymark --sample sample/Image.jpg [--keep FOLDER]

Exit status 0 when every check passed, 1 when one failed, 77 when a tool is missing.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
TOOLS = ["Xvfb", "openbox", "dbus-daemon", "xdotool", "xwininfo"]

failures = []


def check(condition, what, seen=""):
    if condition:
        print(f"ok: {what}")
    else:
        failures.append(what)
        print(f"FAIL: {what}" + (f"; seen: {seen}" if seen != "" else ""), file=sys.stderr)
    return condition


class Failed(Exception):
    """A check that the rest of a case cannot go on without."""


def require(condition, what, seen=""):
    if not check(condition, what, seen):
        raise Failed(what)


def descendants(pid):
    """The processes below `pid`, children before their own children."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(0), []):
            found.append(child)
            queue.append(child)
    return found


class Processes:
    """The processes a run starts, each stopped by its id, the last started first."""

    def __init__(self, folder):
        self.folder = folder
        self.started = []

    def start(self, name, command, env, **options):
        log = open(os.path.join(self.folder, name + ".log"), "wb")
        process = subprocess.Popen(command, env=env, stdout=options.pop("stdout", log),
                                   stderr=log, stdin=subprocess.DEVNULL, **options)
        self.started.append((name, process))
        return process

    def stop_one(self, process):
        # What a process started for us (the bus launcher's own bus and registry) goes with
        # it, each by its id.
        below = descendants(process.pid)
        for pid in [process.pid] + below:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        for pid in below:
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and os.path.exists(f"/proc/{pid}"):
                try:
                    with open(f"/proc/{pid}/stat") as stat:
                        if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                            break
                except OSError:
                    break
                time.sleep(0.05)
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def stop_all(self):
        while self.started:
            self.stop_one(self.started.pop()[1])

    def log(self, name):
        try:
            with open(os.path.join(self.folder, name + ".log"), errors="replace") as log:
                return log.read()
        except OSError:
            return ""


def wait_for(what, probe, seconds=20, pump=None):
    """Asks `probe` until it gives something true or the time is up; returns its last answer.
    Waits are for states the test can see, never for a fixed time."""
    deadline = time.monotonic() + seconds
    while True:
        if pump:
            pump()
        answer = probe()
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(0.05)


class Desktop:
    """An X server with a window manager, a session bus and the accessibility bus on it."""

    def __init__(self, processes, home, wm_probe=None):
        self.processes = processes
        self.wm_probe = wm_probe
        self.env = dict(os.environ)
        for name in ["DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XAUTHORITY",
                     "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR",
                     "QT_ACCESSIBILITY", "NO_AT_BRIDGE"]:
            self.env.pop(name, None)
        self.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_RUNTIME_DIR=os.path.join(home, "run"),
                        XDG_DATA_HOME=os.path.join(home, "data"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)

        read, write = os.pipe()
        # As the end-to-end tests' desktop runs it: no reset when a client that was the only
        # one (a probe below, or one that picked our display number) leaves.
        xvfb = processes.start("xvfb", ["Xvfb", "-displayfd", str(write), "-nolisten", "tcp",
                                        "-noreset", "-screen", "0", "1280x1024x24"], self.env,
                               pass_fds=(write,))
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as told:
            number = told.readline().strip()
        require(number != b"", "Xvfb gives its display", processes.log("xvfb"))
        self.env["DISPLAY"] = ":" + number.decode()

        processes.start("openbox", ["openbox", "--sm-disable"], self.env)
        # Openbox announces itself on the root window before it has finished starting, and a
        # window mapped in between is never managed; the work area is published once it is
        # ready for windows.
        require(wait_for("openbox", lambda: b"window id #" in self.run(
            ["xprop", "-root", "-notype", "_NET_SUPPORTING_WM_CHECK"]) and b"CARDINAL" in
            self.run(["xprop", "-root", "_NET_WORKAREA"])),
            "openbox manages the screen",
            f"{processes.log('openbox')}; Xvfb on {self.env['DISPLAY']} "
            f"{'running' if xvfb.poll() is None else f'gone with {xvfb.returncode}'}; "
            f"its log: {processes.log('xvfb')[-2000:]}")
        # Openbox publishes all that before it has looked at the windows already there, and
        # a window mapped in that span can wait unshown for ever; the probe returns once its
        # main loop answers, which is only after that.
        if self.wm_probe:
            try:
                answered = subprocess.run([self.wm_probe], env=self.env, capture_output=True,
                                          timeout=20).returncode == 0
            except subprocess.TimeoutExpired:
                answered = False
            require(answered, "openbox answers a request from its main loop",
                    processes.log("openbox"))

        bus = processes.start("session-bus", ["dbus-daemon", "--session", "--nofork",
                                              "--print-address=1"], self.env,
                              stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        require(address != "", "the session bus gives its address", processes.log("session-bus"))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

        # The accessibility bus, as a desktop session starts it; the launcher starts the bus
        # itself and the registry that screen readers ask.
        processes.start("at-spi-bus-launcher", [BUS_LAUNCHER, "--launch-immediately"], self.env)
        require(wait_for("the accessibility bus", lambda: b"unix:" in self.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"])), "the accessibility bus is up",
            processes.log("at-spi-bus-launcher"))

    def run(self, command):
        try:
            return subprocess.run(command, env=self.env, capture_output=True, timeout=10).stdout
        except subprocess.TimeoutExpired:
            return b""

    def client_origin(self, window):
        info = self.run(["xwininfo", "-id", window]).decode()
        fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]))

    def click(self, x, y):
        self.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])

    def keys(self, *names):
        self.run(["xdotool", "key", *names])


def states(node):
    return sorted(pyatspi.stateToString(s) for s in node.getState().getStates())


def vanished(error):
    """Whether a call failed because the program no longer has the object: a window that
    closed between being listed and being read, as the error box does once OK is pressed.
    The program answers every call in turn, so it can list a window and take it down before
    the next call about it comes in. Any other failure is the program's."""
    return isinstance(error, GLib.Error) and error.domain == "atspi_error" and \
        error.message.startswith("No such object path")


def tree_lines(node, depth=0):
    """The tree as a screen reader reads it, one node a line: role, name, description,
    states."""
    try:
        lines = [f"{'  ' * depth}{node.getRoleName()} {node.name!r} {node.description!r} "
                 f"[{' '.join(states(node))}]"]
    except GLib.Error as error:
        if not vanished(error):
            raise
        return [f"{'  ' * depth}(gone while read: {error.message})"]
    for child in node:
        lines += tree_lines(child, depth + 1)
    return lines


class Run:
    """One start of the program in a folder of its own, with the events it sent."""

    def __init__(self, desktop, processes, binary, folder, picture_bytes):
        self.desktop = desktop
        self.folder = folder
        os.makedirs(folder)
        if picture_bytes is not None:
            with open(os.path.join(folder, "Image.jpg"), "wb") as picture:
                picture.write(picture_bytes)
        self.events = []
        self.program = None
        # Listening before the program starts: what it says at once is heard too.
        listen(self)
        env = dict(desktop.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.program = processes.start("polymark-" + os.path.basename(folder), [binary], env,
                                       cwd=folder)

    def heard(self, event):
        # Only what this program said; the source is read now, while it still exists.
        try:
            if self.program is None or \
                    event.host_application.get_process_id() != self.program.pid:
                return
            self.events.append((event.type, event.source.getRoleName(), event.source.name,
                                event.source.description))
        except Exception as error:  # a source gone by now: say so in the record
            self.events.append((event.type, "?", str(error), ""))

    def application(self):
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == self.program.pid:
                    return app
            except Exception:
                continue
        return None

    def top_level(self, role):
        """The program's top-level window in `role` that is showing, or None. A window that
        goes while the windows are read is gone: they are listed again, without it. Listed
        again after it was gone, it is a window the program lists and cannot answer for,
        and that fails."""
        app = self.application()
        if app is None:
            return None
        gone = set()
        while True:
            for window in app:
                if window is None:
                    continue
                try:
                    if window.getRole() == role and "showing" in states(window):
                        return window
                except GLib.Error as error:
                    if not vanished(error) or window.path in gone:
                        raise
                    gone.add(window.path)
                    break
            else:
                return None

    def running(self):
        return self.program.poll() is None


def pump():
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def events_since(run, mark, kind, role):
    return [e for e in run.events[mark:] if e[0] == kind and e[1] == role]


EXPECTED_CONTROLS = [
    # role, name, the states that must be there, the states that must not
    ("push button", "Clear polygon", {"enabled", "focusable", "sensitive", "showing"},
     {"checked"}),
    ("check box", "Show connected", {"enabled", "focusable", "sensitive", "showing"},
     {"checked"}),
    ("check box", "Show/draw polygon", {"enabled", "focusable", "checked", "showing"}, set()),
    ("check box", "Fill polygon", {"focusable", "showing"}, {"enabled", "sensitive", "checked"}),
]


def check_sample(desktop, processes, binary, sample, folder):
    print("--- the sample picture")
    with open(sample, "rb") as picture:
        run = Run(desktop, processes, binary, folder, picture.read())
    frame = wait_for("the window", lambda: run.top_level(pyatspi.ROLE_FRAME), pump=pump)
    require(frame is not None, "the program's window is read as a frame",
            "\n".join(tree_lines(run.application())) if run.application() else "no application")
    print("the tree at start:\n" + "\n".join(tree_lines(run.application())))
    check(frame.name == "Form1", "the frame is named by its caption", frame.name)
    # The window manager activates the window some time after the program shows it.
    check(wait_for("active", lambda: "active" in states(frame), pump=pump),
          "the frame is the active window", states(frame))

    children = list(frame)
    require(len(children) == 5, "the frame holds the paint area and the four controls",
            [c.getRoleName() for c in children])
    image = children[0]
    check(image.getRole() == pyatspi.ROLE_IMAGE, "the paint area is an image",
          image.getRoleName())
    check(image.name == "Image.jpg", "the paint area is named after the picture's file",
          image.name)
    check("focusable" not in states(image), "the paint area takes no focus", states(image))
    check(image.description == "320 × 320 pixels; no vertices",
          "at start the paint area describes the picture and no vertices", image.description)
    for child, (role, name, present, absent) in zip(children[1:], EXPECTED_CONTROLS):
        seen = set(states(child))
        check(child.getRoleName() == role and child.name == name,
              f"the control {name!r} is a {role}", f"{child.getRoleName()} {child.name!r}")
        check(present <= seen and not (absent & seen),
              f"{name!r} has the states {sorted(present)} and none of {sorted(absent)}",
              sorted(seen))

    # Where the screen reader says the paint area is, is where the X server shows it. The
    # window manager maps the window and puts it in place in its own time, and the program
    # hears where it went after that: both are read until they agree or the time is up.
    window = wait_for("Form1 on the screen", lambda: desktop.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^Form1$"]).split(), pump=pump)
    require(window, "the X server shows Form1")

    def placed():
        origin = desktop.client_origin(window[0].decode())
        extents = image.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return origin, (extents.x - origin[0], extents.y - origin[1])

    wait_for("the paint area in place", lambda: placed()[1] == (139, 8), pump=pump)
    origin, offset = placed()
    check(offset == (139, 8), "the paint area's extents start at (139, 8) of the client area",
          offset)

    def step(what, act, wanted):
        mark = len(run.events)
        act()
        described = wait_for(what, lambda: image.description == wanted, pump=pump)
        check(described, f"after {what} the paint area reads {wanted!r}", image.description)
        told = wait_for(what, lambda: events_since(
            run, mark, "object:property-change:accessible-description", "image"), pump=pump)
        check(told, f"{what} is told as a description change of the image",
              run.events[mark:])

    vertices = [(40, 30), (200, 60), (120, 250)]
    for count, (x, y) in enumerate(vertices, 1):
        noun = "vertex, as a dot" if count == 1 else "vertices, as dots"
        step(f"click {count}", lambda x=x, y=y: desktop.click(origin[0] + 139 + x,
                                                              origin[1] + 8 + y),
             f"320 × 320 pixels; {count} {noun}; last vertex at {x}, {y}")
    show_connected = children[2]
    step("Show connected", lambda: desktop.click(origin[0] + 16, origin[1] + 72),
         "320 × 320 pixels; 3 vertices, connected; last vertex at 120, 250")
    check(wait_for("checked", lambda: "checked" in states(show_connected), pump=pump),
          "Show connected reads as checked", states(show_connected))
    check(wait_for("enabled", lambda: "enabled" in states(children[4]), pump=pump),
          "Fill polygon reads as enabled once Show connected is on", states(children[4]))
    step("Fill polygon", lambda: desktop.click(origin[0] + 16, origin[1] + 95),
         "320 × 320 pixels; 3 vertices, connected and filled; last vertex at 120, 250")
    step("Clear polygon", lambda: desktop.click(origin[0] + 69, origin[1] + 20),
         "320 × 320 pixels; no vertices")
    step("Show/draw polygon off", lambda: desktop.click(origin[0] + 16, origin[1] + 49),
         "320 × 320 pixels; no vertices, hidden")
    print("the tree at the end:\n" + "\n".join(tree_lines(run.application())))
    return run


def check_error_box(desktop, processes, binary, folder, picture_bytes, wanted_text):
    print(f"--- the error box: {wanted_text}")
    run = Run(desktop, processes, binary, folder, picture_bytes)
    wanted_text = wanted_text.replace("<folder>", os.path.realpath(folder))
    box = wait_for("the error box", lambda: run.top_level(pyatspi.ROLE_ALERT), pump=pump)
    require(box is not None, "the error box is read as an alert",
            "\n".join(tree_lines(run.application())) if run.application() else
            f"no application; running: {run.running()}")
    print("the tree with the box:\n" + "\n".join(tree_lines(run.application())))
    check(box.name == "polymark", "the alert is named by the box's caption", box.name)
    check(box.description == wanted_text, "the alert's description is the message as shown",
          box.description)
    labels = [c.name for c in box if c.getRole() == pyatspi.ROLE_LABEL]
    check(wanted_text in labels, "the alert shows the message in a label", labels)
    check(run.top_level(pyatspi.ROLE_FRAME) is None,
          "the box comes before the window is shown")
    announced = wait_for("the announcement", lambda: events_since(
        run, 0, "window:activate", "alert"), pump=pump)
    check(announced, "the alert is announced as it becomes the active window", run.events)
    check(bool(announced) and announced[0][2] == "polymark" and
          announced[0][3] == wanted_text, "the announced alert carries the message",
          announced)

    desktop.keys("Return")
    check(wait_for("the box to close", lambda: run.top_level(pyatspi.ROLE_ALERT) is None,
                   pump=pump), "after OK the alert is no longer shown")
    frame = wait_for("the window", lambda: run.top_level(pyatspi.ROLE_FRAME), pump=pump)
    require(frame is not None, "after OK the window is read as a frame")
    image = list(frame)[0]
    check(image.name == "Image.jpg" and image.description == "no picture shown; no vertices",
          "the paint area says no picture is shown", (image.name, image.description))
    return run


def listen(run):
    run.listener = run.heard
    for kind in ["object:property-change:accessible-description",
                 "object:property-change:accessible-name", "window:activate"]:
        pyatspi.Registry.registerEventListener(run.listener, kind)


def unlisten(run):
    for kind in ["object:property-change:accessible-description",
                 "object:property-change:accessible-name", "window:activate"]:
        pyatspi.Registry.deregisterEventListener(run.listener, kind)


def main():
    global pyatspi, GLib
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--keep")
    parser.add_argument("--wm-probe", help="the end-to-end tests' window manager probe")
    arguments = parser.parse_args()
    arguments.binary = os.path.abspath(arguments.binary)
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if not os.access(BUS_LAUNCHER, os.X_OK):
        missing.append(BUS_LAUNCHER)
    try:
        import gi  # noqa: F401
        import pyatspi as _pyatspi  # noqa: F401
    except ImportError:
        missing.append("python3-pyatspi")
    if missing:
        if os.environ.get("POLYMARK_REQUIRE_TOOLS") == "1":
            print(f"FAIL: not installed: {' '.join(missing)} (scripts/setup installs them)")
            return 1
        print(f"SKIP: not installed: {' '.join(missing)} (scripts/setup installs them)")
        return 77

    scratch = tempfile.mkdtemp(prefix="polymark-atspi-")
    processes = Processes(scratch)
    # An error no check caught fails the run too: its logs are kept as a failed check's are.
    finished = False
    try:
        desktop = Desktop(processes, os.path.join(scratch, "home"), arguments.wm_probe)
        # The reader finds the accessibility bus through the session bus, as a screen reader
        # does; libatspi reads where to look when it first connects.
        os.environ.update(desktop.env)
        import pyatspi as reader
        from gi.repository import GLib as loop
        pyatspi, GLib = reader, loop
        for name, case in [
                ("sample", lambda f: check_sample(desktop, processes, arguments.binary,
                                                  arguments.sample, f)),
                ("missing", lambda f: check_error_box(
                    desktop, processes, arguments.binary, f, None,
                    'Cannot open file "<folder>/Image.jpg". No such file or directory.')),
                ("not-jpeg", lambda f: check_error_box(
                    desktop, processes, arguments.binary, f,
                    b"\x89PNG\r\n\x1a\n not a JPEG at all", "JPEG error #53."))]:
            try:
                run = case(os.path.join(scratch, name))
                unlisten(run)
                processes.stop_one(run.program)
            except Failed:
                pass
        finished = True
    except Failed:
        finished = True
    finally:
        if (failures or not finished) and arguments.keep:
            os.makedirs(arguments.keep, exist_ok=True)
            for log in os.listdir(scratch):
                if log.endswith(".log"):
                    shutil.copy(os.path.join(scratch, log), arguments.keep)
        processes.stop_all()
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    print("every check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
