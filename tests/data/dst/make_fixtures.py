#!/usr/bin/env python3
"""Writes the stitch-file fixtures of the DST reader's tests.

Each file is a 512-byte header (label text, blanks, an end-of-text byte)
followed by 3-byte records. Record bytes, worked out from the bit layout
(units of 0.1 mm, the file's y axis pointing up):
  01 00 03  stitch x +1        80 00 03  stitch y +1
  02 00 03  stitch x -1        40 00 03  stitch y -1
  00 00 83  jump, no move      A5 A5 A7  jump x +121, y +121 (the largest)
  00 00 C3  colour change      00 00 F3  end of the design
  00 00 43  ignored            00 00 00  invalid control code 00
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def header(label):
    text = ("LA:%-16s\r" % label).encode("ascii")
    return text + b" " * (511 - len(text)) + b"\x1a"


STITCH_X = bytes([0x01, 0x00, 0x03])
STITCH_Y = bytes([0x80, 0x00, 0x03])
STITCH_MX = bytes([0x02, 0x00, 0x03])
JUMP = bytes([0x00, 0x00, 0x83])
JUMP_MAX = bytes([0xA5, 0xA5, 0xA7])
COLOR = bytes([0x00, 0x00, 0xC3])
END = bytes([0x00, 0x00, 0xF3])
IGNORED = bytes([0x00, 0x00, 0x43])
INVALID = bytes([0x00, 0x00, 0x00])

FIXTURES = {
    # One run: (0.1, 0) -> (0.1, -0.1) -> (0.2, -0.1).
    "stitches.dst": header("stitches") + STITCH_X + STITCH_Y + STITCH_X + IGNORED + END,
    # Two runs split by a jump that does not move.
    "jumps.dst": header("jumps") + STITCH_X + STITCH_X + JUMP + STITCH_Y + STITCH_Y + END,
    # Two runs split by a colour change: the second takes thread colour 1.
    "colours.dst": header("colours") + STITCH_X + STITCH_X + COLOR + STITCH_Y + STITCH_Y + END,
    # The design stops without its end record.
    "no_end.dst": header("no end") + STITCH_X + STITCH_Y,
    # The last record is cut after two bytes.
    "truncated.dst": header("truncated") + STITCH_X + STITCH_Y + bytes([0x01, 0x00]),
    # 1000 of the largest jumps, then a run: starts at (12100.1, -12100).
    "huge_jump.dst": header("huge jump") + JUMP_MAX * 1000 + STITCH_X + STITCH_MX + STITCH_X + END,
    # Two records with an unknown control code between the stitches.
    "invalid.dst": header("invalid") + STITCH_X + INVALID + STITCH_Y + INVALID + STITCH_X + END,
    # Shorter than a header.
    "short.dst": header("short")[:100],
}

for name, data in FIXTURES.items():
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)
