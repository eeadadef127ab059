#!/usr/bin/python3
"""What Orca, the screen reader, says while the real program is played by keys.

Usage: orca_speech.py KVETLOR MAKE_PICTURES
Runs inside a11y-session.sh. Starts Orca with its debug log on a terminal of the test's own (so
that each line is written at once) and reads what it speaks from the log's "SPEECH OUTPUT" lines;
no speech server is started. First an error box (a missing photograph) must be read out; then a
beginner's round: the windows as frames, each question's number, each correction (the count and
the right name) and the score once each, and the closed list's new name when a key changes it,
the focus staying on the list. Each key waits for what it should make Orca say; the whole run
stays under 120 s. Exits with 77 when Orca is not installed.
"""

import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

# The screen reader test's helpers, without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import review  # noqa: E402
import screen_reader as sr  # noqa: E402

DEADLINE = time.monotonic() + 110
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\w+)?\s?(?:\{|None|$)")
check = sr.check


def plain(utterance):
    """An utterance without the full stop Orca ends it with."""
    return utterance.strip().removesuffix(".")


class Orca:
    """Orca on the test's display and bus, its debug log read as it is written."""

    def __init__(self, scratch):
        home = os.path.join(scratch, "orca-home")
        os.makedirs(os.path.join(home, "prefs"))
        # Its own home, English role names, no settings written to the desktop's store, and no
        # speech server started (the log has what it would have spoken).
        env = dict(os.environ, HOME=home, LC_ALL="C.UTF-8", LANGUAGE="",
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"),
                   GSETTINGS_BACKEND="memory", SPEECHD_CMD="/bin/false")
        # Orca writes its log through Python's buffer; to a terminal that is line by line.
        # The test keeps the terminal's other end open: were it closed until Orca opens it, the
        # reads here would end.
        self.master, self.slave = pty.openpty()
        self.lines = []
        self.copy = open(os.path.join(scratch, "orca-debug.log"), "w")
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        self.home, self.env = home, env
        self.output = open(os.path.join(scratch, "orca-output.log"), "w")
        self.process = None
        self.apart = []

    def start(self):
        """Starts Orca; true once it has said so. Orca refuses to start while any other Orca of
        the same user runs anywhere on the machine (another copy of this suite, or the user's own
        screen reader), so it runs in a process namespace of its own, where it sees none."""
        end = min(time.monotonic() + 70, DEADLINE)
        self.apart = alone()
        self.process = subprocess.Popen(
            self.apart + ["orca", "-u", os.path.join(self.home, "prefs"), "--debug-file",
                       os.ttyname(self.slave)],
            env=self.env, stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT)
        while self.process.poll() is None:
            if "Screen reader on" in self.spoken():
                return True
            if time.monotonic() >= end:
                return False
            time.sleep(0.1)
        return False

    def read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            pending += chunk
            *complete, pending = pending.split(b"\n")
            for line in complete:
                text = line.decode("utf-8", "replace").rstrip("\r")
                self.copy.write(text + "\n")
                match = SPOKEN.search(text)
                if match:
                    self.lines.append(match.group(1))

    def spoken(self):
        return [plain(u) for u in list(self.lines)]

    def wait_for(self, after, probe, seconds=20):
        """Waits until probe(utterance) holds for one said after the first `after`; its index."""
        end = min(time.monotonic() + seconds, DEADLINE)
        while True:
            said = self.spoken()
            for i in range(after, len(said)):
                if probe(said[i]):
                    return i
            if time.monotonic() >= end:
                return None
            time.sleep(0.05)

    def stop(self):
        if self.process is None or self.process.poll() is not None:
            return
        # Orca itself is sent SIGTERM: directly, or by unshare when that is killed.
        self.process.send_signal(signal.SIGKILL if self.apart else signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)
        self.copy.flush()


def alone():
    """The command prefix that runs a program in a process namespace of its own, with its own
    /proc: as root directly, otherwise inside a user namespace. Exits with 77 (skipped) where
    neither is allowed and another Orca of this user runs, which would refuse ours."""
    # unshare ignores SIGTERM itself; killed, it has its child sent SIGTERM, and Orca's end ends
    # everything else in its namespace.
    namespace = ["--pid", "--fork", "--mount-proc", "--kill-child=SIGTERM"]
    for prefix in (["unshare"] + namespace,
                   ["unshare", "--user", "--map-root-user"] + namespace):
        if os.geteuid() != 0 and "--user" not in prefix:
            continue
        if subprocess.run(prefix + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=10).returncode == 0:
            return prefix
    others = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"],
                            stdout=subprocess.PIPE, text=True, timeout=10).stdout.split()
    if others:
        print("SKIP: another Orca of this user runs (process " + ", ".join(others) + ") and this "
              "machine allows no process namespace (unshare --pid) to run ours apart", flush=True)
        sys.exit(77)
    return []


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True, timeout=10)


def main():
    kvetlor, make_pictures = (os.path.realpath(a) for a in sys.argv[1:3])
    if shutil.which("orca") is None:
        print("SKIP: Orca is not installed (script/bootstrap installs it)", flush=True)
        return 77
    scratch = tempfile.mkdtemp()
    pictures = os.path.join(scratch, "pictures")
    subprocess.run([make_pictures, pictures], check=True, timeout=60)
    broken = os.path.join(scratch, "broken")
    shutil.copytree(pictures, broken)
    os.remove(os.path.join(broken, "obr", "0", "0.jpg"))

    orca = Orca(scratch)
    # The program finds the bridge on because a screen reader runs, not because it is told to.
    env = {k: v for k, v in os.environ.items() if k != "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"}
    try:
        if not orca.start():
            # The screen reader is the test's environment: without it nothing was tested.
            print(open(os.path.join(scratch, "orca-output.log")).read(), flush=True)
            print("HARNESS: Orca did not start", flush=True)
            return 75
        for folder, part in [(broken, error_box), (pictures, play)]:
            log = open(os.path.join(scratch, f"kvetlor-{part.__name__}.log"), "w")
            program = subprocess.Popen([kvetlor], cwd=folder, env=env, stdout=log,
                                       stderr=subprocess.STDOUT)
            try:
                part(orca, folder, program)
            finally:
                sr.reap(program)
    finally:
        orca.stop()
        if sr.failures:
            print("Orca said:", *orca.spoken(), sep="\n  ", flush=True)
            print(f"Orca's log and the program's output are in {scratch}", flush=True)
        else:
            shutil.rmtree(scratch)
    print(f"{sr.failures} failed", flush=True)
    return 1 if sr.failures else 0


def error_box(orca, folder, program):
    start = len(orca.spoken())
    alert = orca.wait_for(start, lambda u: u == "alert kvetlor")
    if not check(alert is not None, "the error box is read as an alert titled kvetlor"):
        return
    missing = os.path.join(folder, "obr", "0", "0.jpg")
    check(orca.wait_for(alert, lambda u: missing in u) is not None,
          "the error box's text, naming the missing photograph, is read out")
    key("Return")
    if not check(orca.wait_for(alert, lambda u: u == "Start page frame") is not None,
                 "after the box the start window is read as a frame"):
        sr.explain("the start window not read", program)
    key("alt+F4")


def play(orca, _folder, program):
    said = orca.wait_for(len(orca.spoken()), lambda u: u == "Start page frame")
    if not check(said is not None, "the start window is read as a frame"):
        sr.explain("the start window not read", program)
        return
    # The focused level is read last; keys sent before would reach no window.
    if not check(orca.wait_for(said, lambda u: u == "Začátečník") is not None,
                 "the focused level is read"):
        return
    app = sr.wait_until(sr.application, 20)
    if not check(app is not None, "the program is on the AT-SPI bus"):
        return

    def focus_on_list():
        quiz = sr.window(app, "Kvetlor") or []
        return any(n.focused and n.role == "combo box" for n in quiz)

    key("Return")
    said = orca.wait_for(said, lambda u: u == "Kvetlor frame")
    check(said is not None, "the quiz window is read as a frame")
    # The list is read by its label.
    said = orca.wait_for(said or 0, lambda u: u == "Název combo box")
    check(said is not None, "the focused list is read as the combo box Název")
    said = orca.wait_for(said or 0, lambda u: u == "Otázka 1")
    if not check(said is not None, "question 1 is read out after the window"):
        return

    for question in range(1, 19):
        if question == 2:
            said = closed_list(orca, said, focus_on_list)
        pressed = len(orca.spoken())
        key("Return")
        counted = f"Chyb: {question}/{question}"
        count = orca.wait_for(said, lambda u: u == counted)
        if not check(count is not None, f"question {question}: {counted!r} is read out"):
            return
        said = count
        if question <= 2:
            right = correction_names(app, counted)
            check(len(right) == 1 and (question > 1 or right == review.NAMES[:1]),
                  f"question {question}: the correction shows one right name {right}")
            named = orca.wait_for(count, lambda u: u in right, 10)
            time.sleep(0.5)  # a repetition would come meanwhile
            after = orca.spoken()[pressed:]
            check(len(right) == 1 and named == count + 1
                  and after.count(counted) == after.count(right[0]) == 1,
                  f"question {question}: the right name is read once, right after the count")
        key("Return")
        if question < 18:
            said = orca.wait_for(said, lambda u: u == f"Otázka {question + 1}")
            if not check(said is not None, f"question {question + 1}'s number is read out"):
                return
            if question == 1:
                check(sr.wait_until(focus_on_list, 10), "the focus is on the list at question 2")

    window = orca.wait_for(said, lambda u: u == "Start page frame")
    check(window is not None, "the start window comes back as a frame")
    score = "Začátečník: Skore: 18 / 18"
    scored = orca.wait_for(window or said, lambda u: u == score)
    check(scored is not None, f"the score {score!r} is read out after the window")
    time.sleep(1)  # a repetition would come meanwhile

    spoken = orca.spoken()
    once = [score] + [t for q in range(1, 19) for t in (f"Otázka {q}", f"Chyb: {q}/{q}")]
    repeated = [(t, spoken.count(t)) for t in once if spoken.count(t) != 1]
    check(not repeated, f"each number, count and the score is read once {repeated}")


def correction_names(app, counted):
    """The names in the shown correction panel besides its count."""
    quiz = sr.window(app, "Kvetlor") or []
    panels = [n.path + "/" for n in quiz if n.role == "panel" and n.name == "Oprava"]
    return [n.name for n in quiz if n.role == "label" and n.name != counted
            and any(n.path.startswith(p) for p in panels)]


def closed_list(orca, said, focus_on_list):
    """A letter, Home, Down and Up on the closed list, each name read out once; ends on a wrong
    one."""
    first = review.LIST[0]
    by_j = next(n for n in review.LIST if n.casefold().startswith("j"))
    for press, name in [("j", by_j), ("Home", first), ("Down", review.LIST[1]), ("Up", first)]:
        pressed = len(orca.spoken())
        key(press)
        heard = orca.wait_for(pressed, lambda u, n=name: u == n, 10)
        time.sleep(0.5)  # a repetition would come meanwhile
        check(heard is not None and orca.spoken()[pressed:].count(name) == 1,
              f"{press} on the closed list: {name!r} is read out once")
        said = max(said, len(orca.spoken()) - 1)
    check(focus_on_list(), "the focus stays on the list")
    # The first plant was question 1's, so this answer is wrong.
    return said


if __name__ == "__main__":
    sys.exit(main())
