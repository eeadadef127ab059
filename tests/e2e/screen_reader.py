#!/usr/bin/python3
"""What a screen reader learns of the real program, read through AT-SPI while it is played by keys.

Usage: screen_reader.py KVETLOR MAKE_PICTURES [SAMPLE_SET]
Runs inside a11y-session.sh (own X display, window manager, D-Bus session and AT-SPI bus). Plays
one round at the beginner level by Enter alone and checks, on every question, that the controls
have their names and that no photograph carries a plant's name; the correction and the score
must be announced by a name change. Every wait is bounded.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

failures = 0


def fail(message):
    global failures
    failures += 1
    print(f"FAIL: {message}", flush=True)


def check(condition, message):
    if condition:
        print(f"ok: {message}", flush=True)
    else:
        fail(message)
    return condition


def pump(seconds):
    """Lets AT-SPI deliver its events for a while."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not context.iteration(False):
            time.sleep(0.02)


def wait_until(probe, seconds=10.0):
    """probe() until it gives something true, at most seconds; its last result."""
    end = time.monotonic() + seconds
    while True:
        result = probe()
        if result or time.monotonic() >= end:
            return result
        pump(0.1)


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True, timeout=10)
    pump(0.15)


def explain(what, program):
    """When a wait runs out: the windows shown, the one with the focus, and where each of the
    program's threads is, so that a failure seen once on a busy machine can be told from the log."""
    def out(*command):
        try:
            return subprocess.run(command, capture_output=True, text=True, timeout=60).stdout
        except (OSError, subprocess.TimeoutExpired):
            return ""
    print(f"--- {what}: visible windows (id, name); active: {out('xdotool', 'getactivewindow').strip()}")
    for wid in out("xdotool", "search", "--onlyvisible", "--name", ".").split():
        print(f"    {wid} {out('xdotool', 'getwindowname', wid).strip()}")
    if program.poll() is None:
        backtrace = out("gdb", "-p", str(program.pid), "-batch", "-nx", "-ex", "thread apply all bt 12")
        for line in backtrace.splitlines():
            if line.startswith(("Thread", "#")):
                print(f"    {line}")
    sys.stdout.flush()


def reap(program):
    """Ends the program if it still runs; a death by a signal of its own is said so, in the words
    that window-test.sh never forgives."""
    if program.poll() is None:
        program.kill()
        program.wait(timeout=10)
    elif program.returncode < 0:
        print(f"the program died of signal {-program.returncode} "
              f"({signal.Signals(-program.returncode).name})", flush=True)


def ended(program, seconds=20):
    """The program's exit code once it ends, or "running" (explained) after seconds."""
    try:
        return program.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        explain("still running", program)
        return "running"


class Node:
    """One accessible object as the screen reader sees it, read at once."""

    def __init__(self, accessible, path):
        self.accessible = accessible
        self.role = accessible.get_role_name()
        self.name = accessible.get_name() or ""
        self.description = accessible.get_description() or ""
        states = accessible.get_state_set()
        self.showing = states.contains(Atspi.StateType.SHOWING)
        self.focused = states.contains(Atspi.StateType.FOCUSED)
        self.path = path

    def __repr__(self):
        return f"{self.role} {self.name!r} ({self.path})"


def walk(accessible, path=""):
    nodes = []
    try:
        node = Node(accessible, path)
        nodes.append(node)
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            if child is not None:
                nodes.extend(walk(child, f"{path}/{i}"))
    except GLib.Error as error:
        # An object may go away while it is read; the next walk sees the tree as it is then.
        print(f"note: {error.message}", flush=True)
    return nodes


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "kvetlor":
            return app
    return None


def window(app, title):
    """The shown top-level window titled title, as a list of its nodes, or None."""
    for i in range(app.get_child_count()):
        frame = app.get_child_at_index(i)
        if frame is None or frame.get_name() != title:
            continue
        nodes = walk(frame)
        if nodes and nodes[0].showing:
            return nodes
    return None


def shown(nodes, role, name=None):
    return [n for n in nodes if n.showing and n.role == role and (name is None or n.name == name)]


def photographs(nodes):
    return [n for n in nodes if n.role == "image"]


class NameChanges:
    """The accessible names announced by name-change events, in order."""

    def __init__(self):
        self.names = []
        self.listener = Atspi.EventListener.new(self.changed)
        self.listener.register("object:property-change:accessible-name")

    def changed(self, event):
        try:
            self.names.append(event.source.get_name() or "")
        except GLib.Error:
            pass

    def seen(self, name):
        return name in self.names


def main():
    kvetlor, make_pictures = sys.argv[1], sys.argv[2]
    samples = sys.argv[3] if len(sys.argv) > 3 else ""
    scratch = tempfile.mkdtemp()
    pictures = os.path.join(scratch, "pictures")
    subprocess.run([make_pictures, pictures], check=True, timeout=60)
    if samples and os.path.isdir(os.path.join(samples, "obr")):
        pictures = samples

    log = open(os.path.join(scratch, "kvetlor.log"), "w")
    program = subprocess.Popen([kvetlor], cwd=pictures, stdout=log, stderr=subprocess.STDOUT)
    try:
        play(program)
    finally:
        reap(program)
    print(f"{failures} failed", flush=True)
    return 1 if failures else 0


def play(program):
    app = wait_until(application, 20)
    if not check(app is not None, "the program is on the AT-SPI bus as kvetlor"):
        return
    changes = NameChanges()

    start = wait_until(lambda: window(app, "Start page"))
    if not check(start is not None, "the start window is seen"):
        return
    for role, name in [("radio button", "Začátečník"), ("radio button", "Pokročilý"),
                       ("push button", "OK"), ("panel", "Obtížnost")]:
        check(len(shown(start, role, name)) == 1, f"start window: {role} {name!r}")
    # The focus comes a moment after the window is seen, later under load.
    check(wait_until(lambda: any(n.focused and n.name == "Začátečník"
                                 for n in window(app, "Start page") or [])),
          "the focus is on the checked level")

    key("Return")
    quiz = wait_until(lambda: window(app, "Kvetlor"))
    if not check(quiz is not None, "Enter on OK shows the quiz window"):
        return
    lists = [n for n in quiz if n.role == "list item"]
    plants = sorted({n.name for n in lists if n.name}, key=len, reverse=True)
    check(len(plants) == 18, f"the answer list reads 18 plant names ({len(plants)})")
    for role, name in [("label", "Název"), ("push button", "OK"), ("label", "Otázka 1"),
                       ("panel", "Fotografie"), ("panel", "Odpověď")]:
        check(len(shown(quiz, role, name)) == 1, f"quiz window: {role} {name!r}")
    combo = shown(quiz, "combo box")
    check(len(combo) == 1 and combo[0].name == "Název rostliny"
          and combo[0].description == "Vyberte název rostliny ze seznamu",
          f"the answer list is read as the plant's name to choose ({combo})")
    check(any(n.focused and n.role == "combo box" and n.name == "Název rostliny" for n in quiz),
          "the focus is on the answer list")
    check(sorted(n.name for n in photographs(quiz) if n.showing) == ["Fotografie 1", "Fotografie 2"],
          "question 1 shows Fotografie 1 and 2 (item 0 has no third photograph)")

    # Every question: a wrong (empty) answer, then NEXT. No photograph ever tells the plant.
    leaks = []
    names_of_photographs = set()
    for question in range(1, 19):
        quiz = wait_until(lambda: window(app, "Kvetlor"))
        if quiz is None:
            fail(f"no quiz window at question {question}")
            return
        wait_until(lambda: shown(window(app, "Kvetlor") or [], "label", f"Otázka {question}"))
        for photo in photographs(quiz):
            names_of_photographs.add(photo.name)
            text = f"{photo.name} {photo.description}".casefold()
            leaks += [(question, photo.name, p) for p in plants if p.casefold() in text]
        changes.names.clear()
        key("Return")
        wrong = "Chyb: %d/%d" % (question, question)
        if not wait_until(lambda: changes.seen(wrong), 5):
            fail(f"question {question}: the counter {wrong!r} was not announced ({changes.names})")
        elif not any(changes.seen(p) for p in plants):
            fail(f"question {question}: the right name was not announced ({changes.names})")
        if question == 1:
            check(changes.seen("Čičorka pestrá"), "the correction of question 1 is announced")
            quiz = window(app, "Kvetlor") or []
            check(len(shown(quiz, "panel", "Oprava")) == 1, "the correction panel is read as Oprava")
            check(len(shown(quiz, "push button", "NEXT")) == 1, "the button now reads NEXT")
        if question < 18:
            changes.names.clear()
            key("Return")
            if not wait_until(lambda: changes.seen(f"Otázka {question + 1}"), 5):
                fail(f"question {question + 1} was not announced ({changes.names})")
    check(not leaks, f"no photograph is named after a plant in a whole round {leaks}")
    check(names_of_photographs <= {"Fotografie 1", "Fotografie 2", "Fotografie 3"},
          f"the photographs are only ever Fotografie 1 to 3 ({sorted(names_of_photographs)})")

    changes.names.clear()
    key("Return")
    score = "Začátečník: Skore: 18 / 18"
    check(wait_until(lambda: changes.seen(score), 10), f"the score {score!r} is announced")
    result = wait_until(lambda: window(app, "Start page")) or []
    check(len(shown(result, "label", score)) == 1, "the result panel's label reads the score")
    for name in ["Znovu", "Konec"]:
        check(len(shown(result, "push button", name)) == 1, f"result panel: push button {name!r}")
    check(len(shown(result, "panel", "Výsledek")) == 1, "the result panel is read as Výsledek")

    key("Tab")
    key("Return")
    code = ended(program)
    check(code == 0, f"Tab and Enter on Konec end the program with 0 ({code})")


if __name__ == "__main__":
    sys.exit(main())
