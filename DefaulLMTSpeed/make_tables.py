#!/usr/bin/env python3
"""Makes the default corner speed-limit tables of the program.

A device whose own "LimitAngle.txt" is missing takes one of these tables by
its machine size: n = motor X origin (mm) / 100, and the table numbered n,
else the largest number below n ("03.txt" for a machine of 300 mm, "12.txt"
for 1200 mm). A table line is "ANGLE<TAB>SPEED" (the turn angle through a
corner in degrees, the highest speed through it in mm/min), ascending by
angle, as the program itself writes the file.

The speeds follow the rule the job compilers use when a device has no table:
the working speed times (1 - angle / 90). Here the working speed is the
size's top corner speed, and no corner goes below FLOOR: that rule alone
would stop the head at a right angle and go negative beyond it. A larger
machine moves a heavier gantry over a longer beam, so its top corner speed
falls in proportion to the size above TOP_SIZE.

Run it from anywhere: the tables are written beside this script.
"""
import os

TOP_SPEED = 24000.0  # mm/min: the top corner speed up to TOP_SIZE
TOP_SIZE = 6         # hundreds of mm
FLOOR = 600.0        # mm/min: the slowest corner (10 mm/s)
SIZES = [3, 4, 6, 9, 12, 13, 14, 16]  # the machine sizes of the models, in hundreds of mm
ANGLES = range(0, 181, 10)


def top_speed(size):
    """The size's top corner speed, rounded to 100 mm/min."""
    return round(TOP_SPEED * TOP_SIZE / max(size, TOP_SIZE) / 100.0) * 100.0


def table(size):
    v = top_speed(size)
    return [(float(a), max(FLOOR, v * (1.0 - a / 90.0))) for a in ANGLES]


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    for size in SIZES:
        name = os.path.join(folder, "%d%d.txt" % (size // 10, size % 10))
        # Text lines as the program writes them: "%f\t%f" and CR LF.
        with open(name, "w", newline="\r\n") as f:
            for angle, speed in table(size):
                f.write("%f\t%f\n" % (angle, speed))


if __name__ == "__main__":
    main()
