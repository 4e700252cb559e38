#!/usr/bin/python3
"""The reader as a screen reader meets it: through the accessibility bus.

Runs the program on a copy of the sample course, with a HOME of its own, in a
D-Bus session of its own (dbus-run-session) with the accessibility bus
launched and a screen reader announced on it (ScreenReaderEnabled, as Orca
sets it), then reads the program's accessibility tree with pyatspi and
drives it with the keyboard and mouse through the bus. Needs a display
(the web suites run under Xvfb).

Usage: a11y_reader.py PROGRAM SAMPLE_DB SAMPLE_HTML
Fails (exit 1) when anything it needs cannot be started; every wait is
bounded.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

INNER = "--inner"
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
START_TIMEOUT = 60  # the program's window in the tree
LOAD_TIMEOUT = 30  # a page in the tree
SHORT_TIMEOUT = 10


class Failure(Exception):
    pass


def outer(args):
    """Starts the suite again inside a D-Bus session of its own."""
    if not os.environ.get("DISPLAY"):
        print("FAIL: no display; run under Xvfb (xvfb-run)")
        return 1
    session = shutil.which("dbus-run-session")
    if not session:
        print("FAIL: dbus-run-session is not installed (package dbus)")
        return 1
    try:
        return subprocess.run([session, "--", sys.executable, os.path.abspath(__file__), INNER] + args,
                              timeout=540).returncode
    except subprocess.TimeoutExpired:
        print("FAIL: the suite did not end in 540 s")
        return 1


def wait_for(what, check, timeout, pump=None):
    end = time.monotonic() + timeout
    while True:
        if pump:
            pump()
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


class Session:
    """The accessibility bus, the program, and a listener to the focus."""

    def __init__(self, program, sample_db, sample_html):
        self.processes = []
        self.folder = tempfile.mkdtemp(prefix="a11y-reader-")
        home = os.path.join(self.folder, "home")
        course = os.path.join(self.folder, "course")
        os.makedirs(home)
        os.makedirs(course)
        shutil.copy(sample_db, os.path.join(course, "db.mdb"))
        shutil.copytree(sample_html, os.path.join(course, "html"))
        self.env = dict(os.environ, HOME=home)
        for name in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY",
                     "QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY"):
            self.env.pop(name, None)

        if not os.access(LAUNCHER, os.X_OK):
            raise Failure(LAUNCHER + " is missing (package at-spi2-core)")
        self.start([LAUNCHER, "--launch-immediately"])
        from gi.repository import Gio, GLib
        self.GLib = GLib
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def launched():
            reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                                  GLib.Variant("(s)", ("org.a11y.Bus",)), None, Gio.DBusCallFlags.NONE, 2000, None)
            return reply.unpack()[0]

        wait_for("the accessibility bus", launched, SHORT_TIMEOUT)
        # What a screen reader does when it starts: the program then turns
        # its pages' accessibility on.
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.a11y.Status", "ScreenReaderEnabled", GLib.Variant("b", True))), None,
                      Gio.DBusCallFlags.NONE, 2000, None)

        import pyatspi
        self.atspi = pyatspi
        self.focus = []  # (role, name) of each object that got the focus
        pyatspi.Registry.registerEventListener(self.focused, "object:state-changed:focused")
        self.program = self.start([program, course])
        self.app = wait_for("the program in the accessibility tree", self.find_app, START_TIMEOUT, self.pump)
        self.main = wait_for("the main window", lambda: self.find(self.app, "frame", "Электронный учебник", partial=True),
                             START_TIMEOUT, self.pump)

    def start(self, command):
        process = subprocess.Popen(command, env=getattr(self, "env", None), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(5)
        shutil.rmtree(self.folder, ignore_errors=True)

    def focused(self, event):
        if event.detail1 == 1:
            try:
                self.focus.append((event.source.getRoleName(), event.source.name))
            except Exception:  # the object is gone already
                pass

    def pump(self):
        context = self.GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        if self.processes and any(p.poll() is not None for p in self.processes):
            raise Failure("a process of the session ended: " + str([p.args[0] for p in self.processes if p.poll() is not None]))

    def settle(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump()
            time.sleep(0.05)

    def find_app(self):
        desktop = self.atspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "textbook":
                return app
        return None

    def walk(self, node, depth=0):
        yield node
        try:
            count = node.childCount
        except Exception:
            return
        for i in range(min(count, 500)):
            child = node.getChildAtIndex(i)
            if child is not None and depth < 40:
                yield from self.walk(child, depth + 1)

    def find(self, root, role, name=None, partial=False, showing=False):
        for node in self.walk(root):
            try:
                if node.getRoleName() != role:
                    continue
                if name is not None and not (name in node.name if partial else node.name == name):
                    continue
                if showing and not node.getState().contains(self.atspi.STATE_SHOWING):
                    continue
                return node
            except Exception:
                continue
        return None

    def press(self, button):
        action = button.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click"):
                action.doAction(i)
                return
        raise Failure("the button %r has no press action" % button.name)

    def click(self, node):
        x, y, width, height = node.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
        self.atspi.Registry.generateMouseEvent(x + width // 2, y + height // 2, "b1c")

    def key(self, keysym):
        self.atspi.Registry.generateKeyboardEvent(keysym, None, self.atspi.KEY_SYM)

    def page_heading(self, text):
        document = self.find(self.main, "document web")
        return document is not None and self.find(document, "heading", text) is not None


def labelled(session, box):
    """What a screen reader says a box is: its name, or its label's."""
    if box.name:
        return box.name
    for relation in box.getRelationSet():
        if relation.getRelationType() == session.atspi.RELATION_LABELLED_BY and relation.getNTargets():
            return relation.getTarget(0).name
    return ""


def check_login_boxes(s):
    s.press(s.find(s.main, "push button", "Администрирование"))
    login = wait_for("the login window", lambda: s.find(s.app, "frame", "Авторизация", showing=True), SHORT_TIMEOUT, s.pump)
    boxes = [node for node in s.walk(login) if node.getRoleName() in ("text", "password text", "entry")]
    names = [labelled(s, box) for box in boxes]
    if names != ["Введите логин", "Введите пароль"]:
        raise Failure("the login boxes read %r" % names)
    s.press(s.find(login, "push button", "Выход"))
    wait_for("the login window to close", lambda: not s.find(s.app, "frame", "Авторизация", showing=True), SHORT_TIMEOUT,
             s.pump)


def check_search_results(s):
    field = s.find(s.main, "text", "Поиск по учебнику")
    if field is None:
        raise Failure("no search field named «Поиск по учебнику»")
    field.queryEditableText().setTextContents("указател")
    results = wait_for("search results", lambda: s.find(s.main, "list", "Найдено", showing=True), LOAD_TIMEOUT, s.pump)
    entries = wait_for("a found entry", lambda: [n for n in s.walk(results) if n.getRoleName() in ("list item", "table cell")],
                       LOAD_TIMEOUT, s.pump)
    first = entries[0]
    if first.name != "Лекция 5. Массивы и указатели, Лекции":
        raise Failure("the best result reads %r" % first.name)
    passage = first.description
    if "указател" not in passage.lower() or "<" in passage or "&" in passage:
        raise Failure("the best result's passage reads %r" % passage)
    field.queryEditableText().setTextContents("")
    wait_for("the lecture list back", lambda: s.find(s.main, "table", "Лекции", showing=True), SHORT_TIMEOUT, s.pump)


def check_enter_reads_the_page(s):
    lectures = s.find(s.main, "table", "Лекции", showing=True)
    first = lectures.queryTable().getAccessibleAt(0, 0)
    # A click opens the entry's page and leaves the focus in the list.
    s.click(first)
    wait_for("lecture 1 in the tree", lambda: s.page_heading("Лекция 1. Введение в C++"), LOAD_TIMEOUT, s.pump)
    s.settle(1)
    if s.focus and s.focus[-1][0] == "document web":
        raise Failure("a click moved the focus into the page")
    # Down moves in the list and opens nothing.
    s.key(0xFF54)  # Down
    wait_for("the second entry focused", lambda: s.focus and s.focus[-1] == ("table cell", "Лекция 2. Переменные и типы данных"),
             SHORT_TIMEOUT, s.pump)
    s.settle(1)
    if s.page_heading("Лекция 2. Переменные и типы данных"):
        raise Failure("moving in the list opened a page")
    # Enter opens it, and the focus goes to the page once it is in: to the
    # pane holding the page's document, which a screen reader then reads from
    # its heading. (Qt WebEngine 6.4 raises the focus event on the pane, not
    # on the document inside it.)
    s.key(0xFF0D)  # Return
    wait_for("lecture 2's heading in the tree", lambda: s.page_heading("Лекция 2. Переменные и типы данных"), LOAD_TIMEOUT,
             s.pump)
    pane = s.find(s.main, "filler", "Страница")
    document = s.find(pane, "document web") if pane is not None else None
    if document is None or document.name != "Лекция 2. Переменные и типы данных":
        raise Failure("no page «Лекция 2» in the pane «Страница»")
    try:
        wait_for("the focus in the page", lambda: s.focus and s.focus[-1] in (("filler", "Страница"), ("document web", document.name)),
                 SHORT_TIMEOUT, s.pump)
    except Failure as error:
        raise Failure("%s; the focus went to %r" % (error, s.focus[-3:]))
    if not document.getState().contains(s.atspi.STATE_FOCUSED):
        raise Failure("the page's document is not focused")


CHECKS = [
    ("the login window's boxes are named by their labels", check_login_boxes),
    ("search results are read with category and passage", check_search_results),
    ("Enter on an entry puts the focus in its page, whose heading is read", check_enter_reads_the_page),
]


def inner(args):
    if len(args) != 3:
        print("FAIL: usage: a11y_reader.py PROGRAM SAMPLE_DB SAMPLE_HTML")
        return 1
    try:
        session = Session(*args)
    except Exception as error:  # nothing to test without the session
        traceback.print_exc()
        print("FAIL: cannot start the session: %s" % error)
        return 1
    failed = 0
    try:
        for name, check in CHECKS:
            try:
                check(session)
                print("PASS: " + name)
            except Exception as error:
                failed += 1
                print("FAIL: %s: %s" % (name, error))
                if not isinstance(error, Failure):
                    traceback.print_exc()
    finally:
        session.close()
    print("%d passed, %d failed" % (len(CHECKS) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == INNER:
        sys.exit(inner(sys.argv[2:]))
    sys.exit(outer(sys.argv[1:]))
