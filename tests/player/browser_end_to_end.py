#!/usr/bin/env python3
"""The browser package played headless on the virtual clock with timed input.

usage: browser_end_to_end.py <kalidor> <make_demo>
(DEMO_KEEP=<folder> builds and records into that folder and keeps it.)

Builds the browser package, clicks the first thumbnail cell, Next twice, Zoom,
and Save with the save dialog answered by a timed "save" event, and checks the
recording: before the click the viewer is empty; after it, and after each
Next, the viewer shows the folder's next picture, fitted and centred (its
pixels are the picture's, sampled as the viewer stretches it); Zoom adds 0.5
to the zoom and the screen shows the picture at that zoom; the name label
changes with the picture; the saved file is a JPEG djpeg reads, of the shown
picture's size and content.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_end_to_end import fail, snapshot_at  # noqa: E402

# The layout of browser.scr in the 720 x 480 client area.
CLIENT_W, CLIENT_H = 720, 480
VIEWER = (200, 0, 520, 400)  # left, top, width, height
LABEL = (200, 440, 520, 40)
THUMB_BACKGROUND = (0x20, 0x20, 0x28)
NEXT, ZOOM, SAVE = (395, 420), (525, 420), (655, 420)
SCREEN = (1024, 768)


def parse_pnm(data):
    parts = data.split(b"\n", 3)
    if parts[0] != b"P6":
        fail("not a colour picture")
    width, height = map(int, parts[1].split())
    return width, height, parts[3]


def djpeg(path):
    result = subprocess.run(["djpeg", "-pnm", path], capture_output=True)
    if result.returncode != 0:
        fail("djpeg cannot read %s: %s" % (path, result.stderr.decode(errors="replace")))
    return parse_pnm(result.stdout)


def screen_at(folder, times, ms):
    """The screen as it stood at ms."""
    screen = snapshot_at(folder, times, ms)
    if screen is None:
        fail("no snapshot before %d ms" % ms)
    return screen


def pixel(image, x, y):
    width, _, pixels = image
    i = (y * width + x) * 3
    return pixels[i], pixels[i + 1], pixels[i + 2]


def client_origin(screen):
    """The client area's top-left corner: the thumbnail area's background
    reaches the client's left edge and its bottom."""
    width, height, _ = screen
    xs, ys = [], []
    for y in range(0, height):
        for x in range(0, width):
            if pixel(screen, x, y) == THUMB_BACKGROUND:
                xs.append(x)
                ys.append(y)
    if not xs:
        fail("the browser window is not on the screen")
    return min(xs), max(ys) + 1 - CLIENT_H


def viewer_samples(step=7):
    left, top, width, height = VIEWER
    for y in range(top + 3, top + height - 3, step):
        for x in range(left + 3, left + width - 3, step):
            yield x, y


def expected_pixel(picture, zoom, x, y):
    """What the viewer draws at client (x, y): the picture stretched to its
    zoomed size (nearest pixel), centred; None outside it."""
    w, h, _ = picture
    dw, dh = int(w * zoom), int(h * zoom)
    left = VIEWER[0] + (VIEWER[2] - dw) // 2
    top = VIEWER[1] + (VIEWER[3] - dh) // 2
    if not (left <= x < left + dw and top <= y < top + dh):
        return None
    return pixel(picture, (x - left) * w // dw, (y - top) * h // dh)


def fit_zoom(picture):
    w, h, _ = picture
    return min(max(min(VIEWER[2] / w, VIEWER[3] / h), 0.1), 100)


def share_matching(screen, origin, picture, zoom):
    ox, oy = origin
    n = ok = 0
    for x, y in viewer_samples():
        want = expected_pixel(picture, zoom, x, y)
        if want is None:
            continue
        got = pixel(screen, ox + x, oy + y)
        n += 1
        if max(abs(a - b) for a, b in zip(got, want)) <= 24:
            ok += 1
    return ok / max(n, 1)


def region(screen, origin, box):
    ox, oy = origin
    left, top, width, height = box
    return [pixel(screen, ox + x, oy + y) for y in range(top, top + height, 2) for x in range(left, left + width, 2)]


def main():
    kalidor, make_demo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as scratch:
        work = os.environ.get("DEMO_KEEP") or scratch
        package = os.path.join(work, "browser")
        record = os.path.join(work, "recording")
        saved = os.path.join(work, "saved.jpg")
        subprocess.run([make_demo, package, "--browser"], check=True)
        names = sorted(os.listdir(os.path.join(package, "pictures")), key=lambda n: n.encode().upper())
        pictures = [djpeg(os.path.join(package, "pictures", n)) for n in names]

        # (ms, event): the first cell, Next twice, Zoom, the save dialog's
        # answer and Save.
        steps = [(800, "click 90 20"), (1600, "click %d %d" % NEXT), (2400, "click %d %d" % NEXT),
                 (3200, "click %d %d" % ZOOM), (4000, "save " + saved), (4100, "click %d %d" % SAVE)]
        events = os.path.join(work, "input.txt")
        with open(events, "w") as out:
            for ms, event in steps:
                out.write("%d %s\n" % (ms, event))
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        env.update(KALIDOR_BACKEND="headless", KALIDOR_CLOCK="virtual", KALIDOR_SCREEN="%dx%d" % SCREEN,
                   KALIDOR_RECORD=record, KALIDOR_STOP_MS="5000", KALIDOR_INPUT=events,
                   KALIDOR_PROGRAM_PATH=os.path.join(package, "kalidor"))
        result = subprocess.run([kalidor], cwd=package, env=env, timeout=600)
        if result.returncode != 0:
            fail("the program ended with %d" % result.returncode)

        times = sorted(int(f[7:14]) for f in os.listdir(record) if f.startswith("screen_"))
        before = screen_at(record, times, 799)
        origin = client_origin(before)
        if len(set(region(before, origin, VIEWER))) > 2:
            fail("the viewer is not empty before the first click")

        # The first cell, then Next twice: the folder's pictures in order.
        labels = []
        for n, ms in enumerate((1599, 2399, 3199)):
            screen = screen_at(record, times, ms)
            share = share_matching(screen, origin, pictures[n], fit_zoom(pictures[n]))
            if share < 0.95:
                fail("after step %d the viewer does not show %s (%.2f of its pixels)" % (n + 1, names[n], share))
            for m in range(len(pictures)):
                if m != n and share_matching(screen, origin, pictures[m], fit_zoom(pictures[m])) >= 0.95:
                    fail("after step %d the viewer shows %s as well as %s" % (n + 1, names[m], names[n]))
            labels.append(region(screen, origin, LABEL))
        if len(set(map(tuple, labels))) != len(labels):
            fail("the name label did not change with the picture")

        # Zoom adds 0.5.
        zoomed = screen_at(record, times, 3999)
        zoom = fit_zoom(pictures[2]) + 0.5
        if region(zoomed, origin, VIEWER) == region(screen_at(record, times, 3199), origin, VIEWER):
            fail("Zoom did not change the screen")
        share = share_matching(zoomed, origin, pictures[2], zoom)
        if share < 0.95:
            fail("after Zoom the viewer does not show %s at zoom %.3f (%.2f)" % (names[2], zoom, share))

        # Save wrote the shown picture.
        if not os.path.exists(saved):
            fail("Save wrote no file")
        w, h, data = djpeg(saved)
        ref = pictures[2]
        if (w, h) != ref[:2]:
            fail("the saved picture is %dx%d, not %dx%d" % (w, h, ref[0], ref[1]))
        step = max(1, len(data) // 30000 // 3 * 3)
        worst = max(abs(data[i] - ref[2][i]) for i in range(0, len(data), step))
        if worst > 40:
            fail("the saved picture differs from %s by up to %d" % (names[2], worst))
        print("browser played: 3 pictures shown, zoomed to %.3f, saved %dx%d" % (zoom, w, h))


if __name__ == "__main__":
    main()
