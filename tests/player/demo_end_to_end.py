#!/usr/bin/env python3
"""The demo package played headless on the virtual clock, from start to end.

usage: demo_end_to_end.py <kalidor> <make_demo>
(DEMO_KEEP=<folder> builds and records into that folder and keeps it.)

Builds the demo without its menu, plays it (the set loops all shows once and
ends), and checks the recording: every slide came in within one 50 ms show
tick of its due time by the manifest, the screen after each transition holds
that slide steadily and differs from the one before, a snapshot in the middle
of a transition lies between both pictures, each show's sound track is heard
from its first picture on (the recording matches the track's samples), first
slides ring their sound over the ducked track, and the program ended by itself
with 0.
"""
import os
import struct
import subprocess
import sys
import tempfile

TICK_MS = 50
# The pushes and slides move the pictures: halfway through, the screen holds
# both pictures moved, not a mix of them in place.
MOVING_IDS = set(range(177, 195)) | set(range(303, 311))
STOP_MS = 120000


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def read_manifest(path):
    slides, ends = {}, {}
    for line in open(path):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if words[0] == "slide":
            show, index, due = int(words[1]), int(words[2]), int(words[3])
            slides[(show, index)] = (due, words[4], int(words[5]), int(words[6]))
        elif words[0] == "end":
            ends[int(words[1])] = int(words[2])
    return slides, ends


def read_log(path):
    rows = []
    for line in open(path):
        t, show, slide, picture, asked, run, ms = line.split()
        rows.append((int(t), int(show), int(slide), picture, int(asked), int(run), int(ms)))
    return rows


def read_ppm(path):
    data = open(path, "rb").read()
    parts = data.split(b"\n", 3)
    width, height = map(int, parts[1].split())
    return width, height, parts[3]


def snapshot_at(folder, times, ms):
    """The newest snapshot taken at or before ms (the screen as it stood then)."""
    best = None
    for t in times:
        if t <= ms:
            best = t
    return read_ppm(os.path.join(folder, "screen_%07d.ppm" % best)) if best is not None else None


def samples(pixels, width, box, step=3):
    left, top, right, bottom = box
    for y in range(top, bottom, step):
        row = y * width * 3
        for x in range(left, right, step):
            yield row + x * 3


def differing(a, b, width, box):
    n = d = 0
    for i in samples(a, width, box):
        n += 1
        if max(abs(a[i + c] - b[i + c]) for c in range(3)) > 24:
            d += 1
    return d / max(n, 1)


def between(mid, a, b, width, box):
    n = ok = 0
    for i in samples(mid, width, box):
        n += 1
        if all(min(a[i + c], b[i + c]) - 12 <= mid[i + c] <= max(a[i + c], b[i + c]) + 12 for c in range(3)):
            ok += 1
    return ok / max(n, 1)


def window_box(pixels, width, height):
    """The main window: the bounding box of what is not black on the screen."""
    xs, ys = [], []
    for y in range(0, height, 2):
        for x in range(0, width, 2):
            i = (y * width + x) * 3
            if pixels[i] or pixels[i + 1] or pixels[i + 2]:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def rms(wave, start_s, seconds):
    rate = 44100
    first = int(start_s * rate)
    count = int(seconds * rate)
    body = wave[44 + first * 4: 44 + (first + count) * 4]
    values = struct.unpack("<%dh" % (len(body) // 2), body)
    if not values:
        return 0.0
    return (sum(v * v for v in values) / len(values)) ** 0.5 / 32768


def packed_member(package, name):
    index = open(os.path.join(package, "ix"), "rb").read()
    for at in range(0, len(index) - 268, 269):
        if index[at:at + 260].split(b"\0")[0].decode() == name:
            size, offset = struct.unpack_from("<II", index, at + 261)
            with open(os.path.join(package, "media.dat"), "rb") as data:
                data.seek(offset)
                return data.read(size)
    fail("%s is not in the package" % name)


def left_channel(wave, rate_out):
    """A PCM WAVE's first channel at rate_out (nearest sample), as floats."""
    channels, rate = struct.unpack_from("<HI", wave, 22)
    body = wave[44:]
    values = struct.unpack("<%dh" % (len(body) // 2), body[:len(body) // 2 * 2])
    frames = len(values) // channels
    return [values[int(i * rate / rate_out) * channels] / 32768.0 for i in range(int(frames * rate_out / rate))]


def best_match(recorded, reference, start, length, lags):
    """The highest normalised correlation of recorded[start:start+length]
    with the reference from any of the lags on."""
    piece = recorded[start:start + length]
    norm_a = sum(v * v for v in piece) ** 0.5
    best = 0.0
    for lag in lags:
        ref = reference[lag:lag + length]
        if len(ref) < length:
            break
        norm_b = sum(v * v for v in ref) ** 0.5
        if norm_a and norm_b:
            best = max(best, sum(a * b for a, b in zip(piece, ref)) / (norm_a * norm_b))
    return best


def main():
    kalidor, make_demo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as scratch:
        work = os.environ.get("DEMO_KEEP") or scratch
        package = os.path.join(work, "demo")
        record = os.path.join(work, "recording")
        subprocess.run([make_demo, package, "--no-menu"], check=True)
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "KALIDOR_INPUT"):
            env.pop(name, None)
        env.update(KALIDOR_BACKEND="headless", KALIDOR_CLOCK="virtual", KALIDOR_SCREEN="488x387",
                   KALIDOR_RECORD=record, KALIDOR_STOP_MS=str(STOP_MS),
                   KALIDOR_PROGRAM_PATH=os.path.join(package, "kalidor"))
        result = subprocess.run([kalidor, os.path.join(package, "media.dat")], cwd=package, env=env, timeout=600)
        if result.returncode != 0:
            fail("the program ended with %d" % result.returncode)

        slides, ends = read_manifest(os.path.join(package, "manifest.txt"))
        log = read_log(os.path.join(record, "slides.log"))
        wave = open(os.path.join(record, "audio.wav"), "rb").read()
        length_ms = (len(wave) - 44) * 1000 // (44100 * 4)
        if length_ms >= STOP_MS - 1000:
            fail("the program did not end by itself")

        # Slides at their due times: the clock of each show starts when its
        # first slide comes in; slide k is due 100 ms + the durations and
        # transitions before it later.
        installs = {}
        for t, show, slide, picture, asked, run, ms in log:
            if slide >= 0:
                installs[(show, slide)] = (t, picture, asked, run, ms)
        for key, (due, picture, trans_id, trans_ms) in sorted(slides.items()):
            if key not in installs:
                fail("slide %s never came in" % (key,))
            t, got_picture, asked, run, ms = installs[key]
            if got_picture != picture:
                fail("slide %s showed %s, not %s" % (key, got_picture, picture))
            if asked != trans_id:
                fail("slide %s came in by transition %d, not %d" % (key, asked, trans_id))
            if run != asked:  # e.g. a mask transition whose mask is not in the package
                fail("slide %s: transition %d could not begin, %d ran instead" % (key, asked, run))
            if key[1] == 0:
                continue
            clock = installs[(key[0], 0)][0]
            if abs(t - (clock + due)) > TICK_MS:
                fail("slide %s came in at %d ms, due at %d" % (key, t - clock, due))
        last_show = max(show for show, _ in slides)
        end_due = installs[(last_show, 0)][0] + ends[last_show]
        if length_ms > end_due + 2000:
            fail("the program ran on %d ms after the last show ended" % (length_ms - end_due))

        # The screen around each transition.
        times = sorted(int(f[7:14]) for f in os.listdir(record) if f.startswith("screen_"))
        ordered = sorted((v[0], k) for k, v in installs.items())
        checked_between = 0
        box = None
        for n in range(1, len(ordered) - 1):
            t, key = ordered[n]
            t_next = ordered[n + 1][0]
            ms = installs[key][4]
            before = snapshot_at(record, times, t - 1)
            settled = snapshot_at(record, times, t_next - 1)
            steady = snapshot_at(record, times, t_next - 101)
            if not before or not settled or not steady or t_next - 101 < t + ms:
                continue
            width, height, pixels = settled
            box = box or window_box(pixels, width, height)
            if not box:
                fail("nothing on the screen before %s" % (key,))
            if differing(steady[2], pixels, width, box) > 0.01:
                fail("slide %s did not hold still after its transition" % (key,))
            if key[1] > 0 and differing(before[2], pixels, width, box) < 0.05:
                fail("slide %s looks like the picture before it" % (key,))
            if ms >= 400 and installs[key][3] != 0 and installs[key][2] not in MOVING_IDS:
                mid = snapshot_at(record, times, t + ms // 2)
                if mid and differing(mid[2], pixels, width, box) > 0.02:
                    share = between(mid[2], before[2], pixels, width, box)
                    if share < 0.9:
                        fail("the middle of the transition into %s is not between both pictures (%.2f)" % (key, share))
                    checked_between += 1
        if checked_between < 3:
            fail("only %d transitions were seen in their middle" % checked_between)

        # The sound track from the first picture on.
        for show in sorted(set(s for s, _ in slides)):
            start = installs[(show, 0)][0] / 1000.0
            level = rms(wave, start + 0.2, 1.0)
            if level < 0.01:
                fail("no sound track in show %d (rms %.4f)" % (show, level))
        # The intro's and the first show's tracks are what the recording
        # holds from their first picture on.
        rate = 2205
        recorded = left_channel(wave, rate)
        for show, track in ((-1, "theme.wav"), (0, "valley.wav")):
            reference = left_channel(packed_member(package, track), rate)
            # Past the first slide's sound and its duck, before the second slide.
            start = int((installs[(show, 0)][0] + 1300) / 1000.0 * rate)
            match = best_match(recorded, reference, start, rate * 3 // 10, range(0, 2 * rate))
            if match < 0.9:
                fail("show %d does not play %s (best correlation %.2f)" % (show, track, match))
        # The chime of the first slides of shows 0 and 2 rings out over the
        # ducked track as they come in.
        rate = 11025
        recorded = left_channel(wave, rate)
        chime = left_channel(packed_member(package, "chime.wav"), rate)
        for show in (0, 2):
            start = int((installs[(show, 0)][0] + 50) / 1000.0 * rate)
            match = best_match(recorded, chime, start, rate // 10, range(0, rate // 5))
            if match < 0.9:
                fail("show %d does not ring its first slide's sound (best correlation %.2f)" % (show, match))
        print("demo played: %d slides on time, %d transitions seen between pictures, %d ms recorded"
              % (len(installs), checked_between, length_ms))


if __name__ == "__main__":
    main()
