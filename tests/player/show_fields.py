#!/usr/bin/env python3
"""Decodes a show file's tables field by field, on its own, and prints them
one a line: the header's settings and cues, then each slide with its
background, sound and captions.

usage: show_fields.py <show file>
"""
import struct
import sys

HEADER, SLIDE, CAPTION, CUE = 51702, 16808, 396, 328


def i32(b, at):
    return struct.unpack_from("<i", b, at)[0]


def text(b, at, size):
    return b[at:at + size].split(b"\0")[0].decode("latin-1")


def cue(b, at, name):
    return ("%s file=%s volume=%d start=%d crop=%d length=%d fadeIn=%d fadeOut=%d keep=%d useDuck=%d duck=%d "
            "down=%d up=%d seconds=%.3f" % (name, text(b, at, 264), i32(b, at + 268), i32(b, at + 272), i32(b, at + 276),
                                            i32(b, at + 280), i32(b, at + 288), i32(b, at + 292), i32(b, at + 296),
                                            i32(b, at + 300), i32(b, at + 304), i32(b, at + 308), i32(b, at + 312),
                                            struct.unpack_from("<d", b, at + 316)[0]))


def background(b, at, name):
    return "%s on=%d colour=%d border=%d picture=%s fit=%d brightness=%d shadow=%d" % (
        name, i32(b, at), i32(b, at + 4), i32(b, at + 8), text(b, at + 12, 260), i32(b, at + 272), i32(b, at + 276),
        i32(b, at + 280))


def main():
    b = open(sys.argv[1], "rb").read()
    if b[0] != 0:
        sys.exit("version %d" % b[0])
    h = 1
    out = ["title=%s soundOn=%d window=%dx%d last=%d noMenu=%d loopSet=%d margins=%d,%d" % (
        text(b, h, 520), i32(b, h + 520), i32(b, h + 4196), i32(b, h + 4200), i32(b, h + 47044), i32(b, h + 47316),
        i32(b, h + 47906), i32(b, h + 47886), i32(b, h + 47890))]
    out.append("duck=%d down=%d up=%d track=%d slideVolume=%d" % (
        i32(b, h + 5064), i32(b, h + 5068), i32(b, h + 5072), i32(b, h + 5060), i32(b, h + 5076)))
    out.append(background(b, h + 4776, "default"))
    cues = i32(b, h + 5088)
    slides = i32(b, h + 46936)
    at = h + HEADER
    for n in range(cues):
        out.append(cue(b, at, "cue"))
        at += CUE
    for k in range(slides):
        s = at
        out.append("slide %d on=%d picture=%s fit=%d zoom=%d offset=%d,%d useShowBackground=%d duration=%d "
                   "transition=%d ms=%d captions=%d" % (
                       k, i32(b, s), text(b, s + 4, 260), i32(b, s + 264), i32(b, s + 268), i32(b, s + 272),
                       i32(b, s + 276), i32(b, s + 324), i32(b, s + 948), i32(b, s + 956), i32(b, s + 960),
                       i32(b, s + 964)))
        out.append(background(b, s + 328, "background"))
        at += SLIDE
        out.append(cue(b, at, "sound"))
        at += CUE
        for c in range(i32(b, s + 964)):
            r = at
            at += CAPTION
            length = i32(b, at)
            at += 4
            words = b[at:at + length].split(b"\0")[0].decode("latin-1")
            at += length
            out.append("caption x=%d y=%d height=%d weight=%d face=%s colour=%d opacity=%d shadow=%d,%d align=%d "
                       "outline=%d,%d text=%s" % (
                           i32(b, r), i32(b, r + 4), i32(b, r + 20), i32(b, r + 20 + 16), text(b, r + 20 + 28, 32),
                           i32(b, r + 80), i32(b, r + 84), i32(b, r + 88), i32(b, r + 92), i32(b, r + 96),
                           i32(b, r + 100), i32(b, r + 104), words))
    if at != len(b):
        sys.exit("%d bytes after the last slide" % (len(b) - at))
    print("\n".join(out))


if __name__ == "__main__":
    main()
