#!/usr/bin/python3
"""The review of a round and the practice of its missed plants, in the real program.

Usage: review.py play KVETLOR MAKE_PICTURES GRAB
       review.py screenshot KVETLOR MAKE_PICTURES GRAB SCREENSHOTS [SAMPLE_SET]
Runs inside a11y-session.sh. play: on pictures of its own, one plant's flowers missing, it plays a
beginner's round by keys alone, answering right where the photographs (each plant in a colour of
its own) say which plant it is; reads the review as a screen reader does, row by row; practises
the missed plants by keys and then by the mouse until none is left; and starts a full round
again. screenshot: at the advanced level, on the sample set where there is one, it practises all
eighteen plants with near misses typed and saves that review as SCREENSHOTS/review.png. Every wait
is bounded.
"""

import os
import subprocess
import sys
import tempfile

# The screen reader test's helpers, without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import screen_reader as sr  # noqa: E402
from gi.repository import Atspi  # noqa: E402

NAMES = ["Čičorka pestrá", "Jetel luční", "Hrachor luční", "Jetel nachový", "Jetel pochybný",
         "Jetel plazivý", "Komonice lékařská", "Úročník lékařský", "Štírovník růžkatý",
         "Vičenec ligrus", "Vojtěška setá", "Tolice", "(jetel prostřední)",
         "(jetel zvrhlý švédský)", "(komonice bílá)", "(vikev plotní)", "(vikev ptačí)",
         "(vojtěška srpovitá)"]
LATIN = ["Securigera varia", "Trifolium pratense", "Lathyrus pratensis", "Trifolium rubens",
         "Trifolium dubium", "Trifolium repens", "Melilotus officinalis", "Anthyllis vulneraria",
         "Lotus corniculatus", "Onobrychis viciifolia", "Medicago sativa", "Medicago",
         "Trifolium medium", "Trifolium hybridum", "Melilotus albus", "Vicia sepium",
         "Vicia cracca", "Medicago falcata"]
# The beginner's list, top to bottom: Home and Down presses pick a name.
LIST = NAMES[:1] + [NAMES[i] for i in (2, 1, 3, 5, 4, 6, 8, 11, 7, 9, 10)] + NAMES[12:]
# The plant whose flowers (obr/2/3.jpg) the test takes away.
BROKEN = 3

grab = ""


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, timeout=20).stdout.strip()


def xwindow(title):
    """The visible X window titled exactly title, or None."""
    for wid in run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split():
        if run("xdotool", "getwindowname", wid) == title:
            return wid
    return None


def geometry(wid):
    values = dict(line.split("=") for line in run("xdotool", "getwindowgeometry", "--shell", wid).split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def pixel(x, y):
    colour = run(grab, "-", str(x), str(y), "1", "1")
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5)) if colour.startswith("#") else None


def item_on_screen():
    """The plant the quiz window shows, told by the blue of its photograph (item × 97 mod 256):
    the left one, or the right one where the plant has no photograph on the left."""
    wid = xwindow("Kvetlor")
    if wid is None:
        return None
    x, y, _, _ = geometry(wid)
    for point in [(x + 119, y + 232), (x + 660, y + 232)]:
        for _ in range(40):
            colour = pixel(*point)
            if colour and colour[:2] != (255, 168):
                blue = colour[2]
                return min(range(18), key=lambda i: abs((i * 97) % 256 - blue))
            sr.pump(0.05)
    return None


def dismiss_box():
    """Closes the error box that the broken photograph brings, once it is there."""
    if sr.wait_until(lambda: xwindow("kvetlor"), 5):
        sr.key("Return")
        return sr.wait_until(lambda: not xwindow("kvetlor"), 5)
    return False


def pick(item):
    """Selects item's name in the beginner's list by keys."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Home"] +
                   ["Down"] * LIST.index(NAMES[item]), check=True, timeout=20)
    sr.pump(0.15)


def focused(app, title):
    nodes = sr.window(app, title) or []
    return next((n for n in nodes if n.focused), None)


def node(app, title, role, name):
    found = sr.shown(sr.window(app, title) or [], role, name)
    return found[0] if found else None


def click(n):
    extents = n.accessible.get_extents(Atspi.CoordType.SCREEN)
    subprocess.run(["xdotool", "mousemove", str(extents.x + extents.width // 2),
                    str(extents.y + extents.height // 2), "click", "1"], check=True, timeout=10)
    sr.pump(0.3)


def play(app, length, wrong, changes):
    """Answers length questions at the beginner level; wrong(q, item) gives None for the right
    name, "" for no answer or another item to pick. Returns the items asked."""
    asked = []
    for q in range(1, length + 1):
        # Each question after the first is announced; the first comes with the window.
        came = sr.wait_until(lambda: xwindow("Kvetlor")) if q == 1 else \
            sr.wait_until(lambda: changes.seen(f"Otázka {q}"), 10)
        if not came:
            sr.fail(f"question {q} did not come ({changes.names})")
            return asked
        item = item_on_screen()
        if item is None:
            sr.fail(f"question {q}: no photograph tells the plant")
            return asked
        asked.append(item)
        if item == BROKEN and not dismiss_box():
            sr.fail(f"question {q}: no error box for the missing photograph")
        answer = wrong(q, item)
        if answer is None:
            pick(item)
        elif answer != "":
            pick(answer)
        changes.names.clear()
        sr.key("Return")
        if answer is not None:
            sr.wait_until(lambda: any(n.startswith("Chyb:") for n in changes.names), 5)
            sr.key("Return")
    return asked


def sentence(q, item, answer):
    return f"Otázka {q}: {NAMES[item]}, {LATIN[item]}. Vaše odpověď: {answer or '(nic)'}."


def review_rows(app):
    return [n for n in sr.shown(sr.window(app, "Přehled chyb") or [], "list item")]


def tab_to(app, title, name, limit=30):
    """Tab until name has the focus, at most limit times."""
    for tabs in range(limit + 1):
        f = focused(app, title)
        if f is not None and f.name == name:
            return True
        if tabs < limit:
            sr.key("Tab")
    return False


def keyboard_and_mouse(program, app):
    changes = sr.NameChanges()
    if not sr.check(sr.wait_until(lambda: sr.window(app, "Start page")) is not None,
                    "the start window is seen"):
        return
    sr.key("Return")

    # Question 1 (item 0) is left empty, the broken plant too, and the first other question gets
    # another plant's name.
    missed = {}

    def wrong(q, item):
        if q == 1 or item == BROKEN:
            missed[q] = (item, "")
            return ""
        if not any(answer for _, answer in missed.values()):
            other = (item + 1) % 18
            missed[q] = (item, NAMES[other])
            return other
        return None

    play(app, 18, wrong, changes)
    score = f"Začátečník: Skore: {len(missed)} / 18"
    sr.check(sr.wait_until(lambda: changes.seen(score), 10), f"the score {score!r} is announced")

    # Tab: Konec, Znovu, then Přehled chyb; Enter opens the review with the first row focused.
    sr.check(tab_to(app, "Start page", "Přehled chyb", 3), "Tab reaches Přehled chyb third")
    sr.key("Return")
    if not sr.check(sr.wait_until(lambda: sr.window(app, "Přehled chyb")) is not None,
                    "Enter on Přehled chyb opens the review"):
        return
    expected = [sentence(q, item, answer) for q, (item, answer) in sorted(missed.items())]
    rows = sr.wait_until(lambda: review_rows(app))
    sr.check([r.name for r in rows] == expected, f"the rows read as sentences: {[r.name for r in rows]}")
    first = sr.wait_until(lambda: focused(app, "Přehled chyb"))
    sr.check(first is not None and first.role == "list item" and first.name == expected[0],
             f"the first row has the focus ({first})")
    described = {r.name: r.description for r in rows}
    others = [sentence(q, item, answer) for q, (item, answer) in missed.items() if answer]
    sr.check(len(others) == 1 and described.get(others[0]) == "Jiná rostlina.",
             f"another plant's name is described as such ({described})")
    photos = [n for n in sr.shown(sr.window(app, "Přehled chyb") or [], "push button")
              if n.name.startswith("Fotografie")]
    broken = [n for n in photos if "3.jpg" in n.description]
    sr.check(len(broken) == 1 and broken[0].name == "Fotografie 2",
             f"the missing photograph is an empty thumbnail that tells why ({broken})")
    sr.check(not xwindow("kvetlor"), "the review brings no error box")

    # Tab to a photograph, Enter enlarges it, Escape brings the focus back.
    sr.key("Tab")
    photo = focused(app, "Přehled chyb")
    sr.check(photo is not None and photo.name == "Fotografie 1", f"Tab goes to the row's first photograph ({photo})")
    sr.key("Return")
    sr.check(sr.wait_until(lambda: xwindow("Detajl")), "Enter on a photograph enlarges it")
    sr.key("Escape")
    sr.check(sr.wait_until(lambda: not xwindow("Detajl")), "Escape closes the enlarged photograph")
    back = sr.wait_until(lambda: focused(app, "Přehled chyb"))
    sr.check(back is not None and back.name == "Fotografie 1", f"the photograph has the focus back ({back})")

    # Escape closes the review: the focus is back on Přehled chyb.
    sr.key("Escape")
    sr.check(sr.wait_until(lambda: not xwindow("Přehled chyb")), "Escape closes the review")
    back = sr.wait_until(lambda: focused(app, "Start page"))
    sr.check(back is not None and back.name == "Přehled chyb", f"the focus is back on Přehled chyb ({back})")

    # Practice by keys: Enter, Tab to Procvičit chyby, Enter; the first practice question is missed.
    sr.key("Return")
    sr.wait_until(lambda: xwindow("Přehled chyb"))
    sr.check(tab_to(app, "Přehled chyb", "Procvičit chyby"), "Tab reaches Procvičit chyby")
    changes.names.clear()
    sr.key("Return")
    practised = play(app, len(missed), lambda q, item: "" if q == 1 else None, changes)
    sr.check(sorted(practised) == sorted(item for item, _ in missed.values()),
             f"the practice asks the missed plants once each ({practised})")
    score = f"Začátečník: Procvičení: Skore: 1 / {len(missed)}"
    sr.check(sr.wait_until(lambda: changes.seen(score), 10), f"the score {score!r} is announced")

    # Practice by the mouse: one plant, answered right; then no review is offered.
    button = sr.wait_until(lambda: node(app, "Start page", "push button", "Přehled chyb"))
    if not sr.check(button is not None, "the practice's result offers its review"):
        return
    click(button)
    rows = sr.wait_until(lambda: review_rows(app))
    sr.check(len(rows) == 1 and rows[0].name.endswith("Vaše odpověď: (nic)."),
             f"the practice's review has its one missed plant ({[r.name for r in rows]})")
    thumbnail = node(app, "Přehled chyb", "push button", "Fotografie 1")
    if thumbnail is not None:
        click(thumbnail)
        shown = sr.wait_until(lambda: xwindow("Detajl"))
        sr.check(shown, "a click on a thumbnail enlarges it")
        if shown:
            subprocess.run(["xdotool", "mousemove", "640", "540", "click", "1"], check=True, timeout=10)
            sr.check(sr.wait_until(lambda: not xwindow("Detajl")), "a click on it closes it")
    practise = node(app, "Přehled chyb", "push button", "Procvičit chyby")
    if not sr.check(practise is not None, "the review offers Procvičit chyby"):
        return
    changes.names.clear()
    click(practise)
    play(app, 1, lambda q, item: None, changes)
    score = "Začátečník: Procvičení: Skore: 0 / 1"
    sr.check(sr.wait_until(lambda: changes.seen(score), 10), f"the score {score!r} is announced")
    sr.check(node(app, "Start page", "push button", "Přehled chyb") is None,
             "nothing missed: no review offered")

    # Znovu, OK: a full round from item 0 again. The window itself has the focus, as after any
    # change of panel, so Enter is Znovu.
    f = focused(app, "Start page")
    sr.check(f is not None and f.name == "Start page", f"the result panel has the focus itself ({f})")
    sr.key("Return")
    sr.check(sr.wait_until(lambda: node(app, "Start page", "panel", "Obtížnost")) is not None,
             "Znovu brings the level panel")
    sr.key("Return")
    sr.check(sr.wait_until(lambda: node(app, "Kvetlor", "label", "Otázka 1")) is not None
             and item_on_screen() == 0, "OK starts a full round at item 0")
    quit_program(program, "Kvetlor")


def quit_program(program, title):
    wid = xwindow(title)
    if wid:
        run("xdotool", "windowactivate", "--sync", wid)
    sr.key("alt+F4")
    code = sr.ended(program)
    sr.check(code == 0, f"the program ends with 0 ({code})")


def ascii_miss(name):
    """What a hurried student without Czech letters types: no diacritics, no parentheses, a
    small first letter."""
    plain = name.translate(str.maketrans("áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ", "acdeeinorstuuyzACDEEINORSTUUYZ",
                                         "()"))
    return plain[:1].lower() + plain[1:]


def photographs_seen(work):
    """What the quiz window's photographs look like now: the bytes of a picture of their area,
    once two in a row agree (the photographs are drawn a moment after the question)."""
    wid = xwindow("Kvetlor")
    if wid is None:
        return None
    x, y, _, _ = geometry(wid)
    shot = os.path.join(work, "photographs.png")
    last = None
    for _ in range(20):
        sr.pump(0.1)
        run(grab, shot, str(x + 8), str(y + 16), "785", "553")
        with open(shot, "rb") as f:
            now = f.read()
        if now == last:
            return now
        last = now
    return last


def save_window(title, path):
    """Saves the window titled title with its frame."""
    wid = xwindow(title)
    if wid is None:
        return False
    frame = run("xprop", "-id", wid, "_NET_FRAME_EXTENTS").split("=")[-1].replace(",", " ").split()
    left, right, top, bottom = (int(v) for v in frame) if len(frame) == 4 else (0, 0, 0, 0)
    # The client area where it is on the screen; xdotool's position is off by the frame.
    info = dict(line.strip().split(":", 1) for line in run("xwininfo", "-id", wid).splitlines()
                if ":" in line)
    x, y, w, h = (int(info[k].strip()) for k in
                  ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
    return subprocess.run([grab, path, str(x - left), str(y - top), str(w + left + right),
                           str(h + top + bottom)], timeout=20).returncode == 0


def screenshot(program, app, shots, work):
    """A full round left empty teaches which photographs are which plant (the correction names
    it); the practice of all eighteen then gets the near misses, and its review is saved."""
    changes = sr.NameChanges()
    if not sr.wait_until(lambda: sr.window(app, "Start page")):
        sr.fail("no start window for the screenshot")
        return
    sr.key("Down")
    sr.key("Return")
    plants = {}
    for q in range(1, 19):
        sr.wait_until(lambda: xwindow("Kvetlor")) if q == 1 else \
            sr.wait_until(lambda: changes.seen(f"Otázka {q}"), 10)
        seen = photographs_seen(work)
        changes.names.clear()
        sr.key("Return")
        named = sr.wait_until(lambda: [n for n in changes.names if n in NAMES], 5)
        if seen and named:
            plants[seen] = NAMES.index(named[0])
        sr.key("Return")
    sr.check(len(plants) == 18, f"a round shows eighteen plants, each its own photographs ({len(plants)})")
    sr.check(sr.wait_until(lambda: changes.seen("Pokročilý: Skore: 18 / 18"), 10),
             f"the round scored 18 / 18 (last announced: {changes.names[-3:]})")

    # Alt+P twice: the review, then its Procvičit chyby.
    sr.key("alt+p")
    sr.wait_until(lambda: xwindow("Přehled chyb"))
    changes.names.clear()
    sr.key("alt+p")
    for q in range(1, 19):
        sr.wait_until(lambda: xwindow("Kvetlor")) if q == 1 else \
            sr.wait_until(lambda: changes.seen(f"Otázka {q}"), 10)
        item = plants.get(photographs_seen(work))
        # Question 2 gets a trailing space; "Tolice" needs no Czech letter, so it comes right.
        typed = "Tolice" if item == 11 else ascii_miss(NAMES[item]) if item is not None else ""
        if item is not None and q == 2 and item != 11:
            typed += " "
        subprocess.run(["xdotool", "type", "--delay", "20", typed], check=True, timeout=20)
        changes.names.clear()
        sr.key("Return")
        if item != 11:
            sr.wait_until(lambda: any(n.startswith("Chyb:") for n in changes.names), 5)
            sr.key("Return")
    score = "Pokročilý: Procvičení: Skore: 17 / 18"
    sr.check(sr.wait_until(lambda: changes.seen(score), 10),
             f"the practice scored {score!r} (last announced: {changes.names[-3:]})")
    sr.key("alt+p")
    if sr.check(sr.wait_until(lambda: xwindow("Přehled chyb")), "Alt+P opens the practice's review"):
        sr.pump(1)
        sr.check(save_window("Přehled chyb", os.path.join(shots, "review.png")),
                 "the review is saved as review.png")
        sr.key("Escape")
    quit_program(program, "Start page")


def main():
    global grab
    mode, kvetlor, make_pictures, grab = sys.argv[1:5]
    work = tempfile.mkdtemp()
    pictures = os.path.join(work, "pictures")
    subprocess.run([make_pictures, pictures], check=True, timeout=60)
    if mode == "play":
        os.remove(os.path.join(pictures, "obr", "2", f"{BROKEN}.jpg"))
        scenario = keyboard_and_mouse
    else:
        shots = sys.argv[5]
        os.makedirs(shots, exist_ok=True)
        # The sample set where the build has drawn one, as for the other screenshots.
        if len(sys.argv) > 6 and os.path.isdir(os.path.join(sys.argv[6], "obr")):
            pictures = sys.argv[6]

        def scenario(program, app):
            screenshot(program, app, shots, work)
    log = open(os.path.join(work, "kvetlor.log"), "w")
    program = subprocess.Popen([kvetlor], cwd=pictures, stdout=log, stderr=subprocess.STDOUT)
    try:
        app = sr.wait_until(sr.application, 20)
        if sr.check(app is not None, "the program is on the AT-SPI bus"):
            scenario(program, app)
    finally:
        sr.reap(program)
    print(f"{sr.failures} failed", flush=True)
    return 1 if sr.failures else 0


if __name__ == "__main__":
    sys.exit(main())
