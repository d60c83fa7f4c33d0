#!/usr/bin/python3
"""Draws the application icon of kelvo-tablet at the sizes of the desktop's icon theme:
packaging/icons/<N>x<N>/invalid.kelvo.tablet.png for N in SIZES.

The look follows scripts/gen_images.py: the blue accent, white, rounded shapes. A cloud
with an arrow pointing up into it, on a rounded square. Every size is drawn at SUPERSAMPLE
times its size and box-filtered down, so small sizes stay sharp and the output is
deterministic (no time or size metadata is written). The output is committed; the build
does not run this script.
    /usr/bin/python3 scripts/gen_icons.py [--output DIR]
"""

import argparse
import os
import sys

try:
    from PIL import Image, ImageDraw
except ImportError:
    sys.exit("gen_icons.py needs Pillow: apt-get install python3-pil, then run it with "
             "/usr/bin/python3")

ICON_NAME = "invalid.kelvo.tablet"
SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
SUPERSAMPLE = 8

ACCENT = (0x2F, 0x7B, 0xE5, 255)
ACCENT_DARK = (0x1F, 0x5F, 0xBF, 255)
WHITE = (255, 255, 255, 255)


def draw_icon(size):
    """The icon at size x size pixels."""
    s = size * SUPERSAMPLE
    image = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)

    def box(x0, y0, x1, y1):
        return [round(x0 * s), round(y0 * s), round(x1 * s), round(y1 * s)]

    # the tile: a rounded square with a darker lower edge
    draw.rounded_rectangle(box(0.04, 0.06, 0.96, 0.96), radius=round(0.2 * s), fill=ACCENT_DARK)
    draw.rounded_rectangle(box(0.04, 0.04, 0.96, 0.93), radius=round(0.2 * s), fill=ACCENT)

    # the cloud: three circles over a rounded base
    draw.ellipse(box(0.17, 0.40, 0.45, 0.68), fill=WHITE)
    draw.ellipse(box(0.32, 0.24, 0.68, 0.60), fill=WHITE)
    draw.ellipse(box(0.53, 0.36, 0.83, 0.66), fill=WHITE)
    draw.rounded_rectangle(box(0.17, 0.50, 0.83, 0.72), radius=round(0.11 * s), fill=WHITE)

    # the arrow, cut out of the cloud in the accent colour
    draw.polygon([(round(0.50 * s), round(0.36 * s)), (round(0.38 * s), round(0.50 * s)),
                  (round(0.62 * s), round(0.50 * s))], fill=ACCENT)
    draw.rectangle(box(0.455, 0.49, 0.545, 0.66), fill=ACCENT)

    return image.resize((size, size), Image.Resampling.BOX)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=os.path.join(here, "..", "packaging", "icons"))
    args = parser.parse_args()
    for size in SIZES:
        folder = os.path.join(args.output, "%dx%d" % (size, size))
        os.makedirs(folder, exist_ok=True)
        draw_icon(size).save(os.path.join(folder, ICON_NAME + ".png"), optimize=True)


if __name__ == "__main__":
    main()
