#!/usr/bin/python3
"""Draws every picture of the tablet screens into resources/images/<name>.png, and writes
resources/images/names.txt and resources/images/README.md beside them.

The screens load pictures by name; the names in PICTURES below are the binding part, the
drawing is our own flat look: one blue accent, greys and white, rounded shapes, simple
glyphs, Chinese captions in Noto Sans CJK SC (Debian package fonts-noto-cjk). Every picture
is drawn at its size in points at scale 1; shapes are drawn at SUPERSAMPLE times that size
and box-filtered down, which gives smooth edges without any randomness.

The output is committed; the build does not run this script. It is deterministic: the same
Pillow, zlib and font give the same bytes on every run (no time or size metadata is written).
    /usr/bin/python3 scripts/gen_images.py [--output DIR]
Debian's Pillow (python3-pil) belongs to the system interpreter, hence /usr/bin/python3.
"""

import argparse
import contextlib
import io
import math
import os
import sys

try:
    from PIL import Image, ImageDraw, ImageFilter, ImageFont
except ImportError:
    sys.exit("gen_images.py needs Pillow: apt-get install python3-pil, then run it with "
             "/usr/bin/python3")

FONT_DIR = "/usr/share/fonts/opentype/noto"
FONT_FILES = {False: "NotoSansCJK-Regular.ttc", True: "NotoSansCJK-Bold.ttc"}
FONT_INDEX_SC = 2  # the collection's simplified-Chinese face
SUPERSAMPLE = 4
BIG_SUPERSAMPLE = 2  # full-screen pictures: their shapes are large, memory is not

# The palette.
ACCENT = (0x2F, 0x7B, 0xE5, 255)
ACCENT_DARK = (0x1F, 0x5F, 0xBF, 255)
ACCENT_LIGHT = (0xE8, 0xF1, 0xFD, 255)
WHITE = (255, 255, 255, 255)
GREY_900 = (0x2B, 0x2F, 0x36, 255)
GREY_700 = (0x55, 0x5D, 0x6B, 255)
GREY_500 = (0x8E, 0x97, 0xA4, 255)
GREY_300 = (0xD5, 0xDA, 0xE1, 255)
GREY_200 = (0xE6, 0xE9, 0xEE, 255)
GREY_100 = (0xF3, 0xF5, 0xF8, 255)
RED = (0xE5, 0x48, 0x3F, 255)
GREEN = (0x2F, 0xB3, 0x6B, 255)
AMBER = (0xEE, 0x9B, 0x2A, 255)
CLEAR = (0, 0, 0, 0)

# File-type hues, one per kind of file icon.
TYPE_GREEN = (0x2E, 0x9E, 0x5B, 255)
TYPE_BLUE = (0x2F, 0x6F, 0xD6, 255)
TYPE_ORANGE = (0xE0, 0x70, 0x2F, 255)
TYPE_RED = (0xD9, 0x44, 0x3A, 255)
TYPE_PURPLE = (0x8A, 0x5C, 0xD6, 255)
TYPE_PINK = (0xD6, 0x4C, 0x8A, 255)
TYPE_TEAL = (0x1E, 0x9A, 0xA6, 255)
TYPE_CYAN = (0x23, 0x9F, 0xC8, 255)
TYPE_AMBER = (0xC8, 0x8A, 0x2A, 255)
TYPE_SLATE = (0x4A, 0x55, 0x68, 255)
TYPE_GREY = (0x7C, 0x86, 0x94, 255)


def alpha(colour, a):
    return colour[:3] + (a,)


def mix(c1, c2, t):
    return tuple(round(a + (b - a) * t) for a, b in zip(c1, c2))


_fonts = {}


def font(size, bold=False):
    key = (size, bold)
    if key not in _fonts:
        path = os.path.join(FONT_DIR, FONT_FILES[bold])
        _fonts[key] = ImageFont.truetype(path, size, index=FONT_INDEX_SC)
    return _fonts[key]


class Pic:
    """A picture of w x h points drawn at a scale of ss pixels per point."""

    def __init__(self, w, h, ss=SUPERSAMPLE, background=CLEAR):
        self.w, self.h, self.ss = w, h, ss
        self.img = Image.new("RGBA", (w * ss, h * ss), background)
        self.draw = ImageDraw.Draw(self.img)

    # -- coordinates --------------------------------------------------------------------

    def p(self, v):
        return round(v * self.ss)

    def box(self, x0, y0, x1, y1):
        return [self.p(x0), self.p(y0), self.p(x1) - 1, self.p(y1) - 1]

    def pts(self, points):
        return [(self.p(x), self.p(y)) for x, y in points]

    # -- layers: translucent shapes and holes are drawn on a layer, then composited ----

    @contextlib.contextmanager
    def layer(self, blur=0):
        sub = Pic.__new__(Pic)
        sub.w, sub.h, sub.ss = self.w, self.h, self.ss
        sub.img = Image.new("RGBA", self.img.size, CLEAR)
        sub.draw = ImageDraw.Draw(sub.img)
        yield sub
        image = sub.img
        if blur:
            image = image.filter(ImageFilter.GaussianBlur(blur * self.ss))
        self.img.alpha_composite(image)

    # -- shapes -------------------------------------------------------------------------

    def rect(self, x0, y0, x1, y1, fill):
        self.draw.rectangle(self.box(x0, y0, x1, y1), fill=fill)

    def rrect(self, x0, y0, x1, y1, r, fill=None, outline=None, width=1):
        self.draw.rounded_rectangle(self.box(x0, y0, x1, y1), radius=self.p(r), fill=fill,
                                    outline=outline, width=max(1, self.p(width)))

    def rrect_sides(self, x0, y0, x1, y1, r, fill, left_round, right_round):
        """A filled rectangle whose left or right corners are rounded or square."""
        self.rrect(x0, y0, x1, y1, r, fill=fill)
        if not left_round:
            self.rect(x0, y0, x0 + r + 1, y1, fill)
        if not right_round:
            self.rect(x1 - r - 1, y0, x1, y1, fill)

    def circle(self, cx, cy, r, fill=None, outline=None, width=1):
        self.draw.ellipse(self.box(cx - r, cy - r, cx + r, cy + r), fill=fill,
                          outline=outline, width=max(1, self.p(width)))

    def ellipse(self, x0, y0, x1, y1, fill):
        self.draw.ellipse(self.box(x0, y0, x1, y1), fill=fill)

    def polygon(self, points, fill):
        self.draw.polygon(self.pts(points), fill=fill)

    def line(self, points, colour, width):
        """A polyline with round joints and round caps."""
        self.draw.line(self.pts(points), fill=colour, width=self.p(width), joint="curve")
        for x, y in (points[0], points[-1]):
            self.circle(x, y, width / 2, fill=colour)

    def arc(self, cx, cy, r, start, end, colour, width):
        self.draw.arc(self.box(cx - r, cy - r, cx + r, cy + r), start, end, fill=colour,
                      width=self.p(width))

    def vgradient(self, x0, y0, x1, y1, top, bottom):
        left, right = self.p(x0), self.p(x1) - 1
        first, last = self.p(y0), self.p(y1)
        span = max(1, last - first - 1)
        for row in range(first, last):
            self.draw.line([(left, row), (right, row)], fill=mix(top, bottom, (row - first) / span))

    # -- text ---------------------------------------------------------------------------

    def text(self, x, y, caption, size, colour, anchor="mm", bold=False):
        self.draw.text((self.p(x), self.p(y)), caption, font=font(self.p(size), bold),
                       fill=colour, anchor=anchor)

    def text_width(self, caption, size, bold=False):
        return self.draw.textlength(caption, font=font(self.p(size), bold)) / self.ss

    def paragraph(self, x, y, width, caption, size, colour, leading=1.6):
        """Wraps Chinese text at any character and Latin text at spaces; returns the y
        below the last line."""
        lines, current = [], ""
        for token in _tokens(caption):
            trial = current + token
            # closing punctuation never begins a line: it may stand past the width
            if current and token not in NO_LINE_START and self.text_width(trial, size) > width:
                lines.append(current.rstrip())
                current = token.lstrip()
            else:
                current = trial
        if current:
            lines.append(current.rstrip())
        for line in lines:
            self.text(x, y, line, size, colour, anchor="la")
            y += size * leading
        return y

    # -- output -------------------------------------------------------------------------

    def finish(self):
        if self.ss == 1:
            return self.img
        return self.img.resize((self.w, self.h), Image.Resampling.BOX)


NO_LINE_START = set("，。、；：！？）》」』")


def _tokens(caption):
    """Latin words stay whole; every other character is a token of its own."""
    token = ""
    for ch in caption:
        if ch.isascii() and not ch.isspace():
            token += ch
            continue
        if token:
            yield token
            token = ""
        yield ch
    if token:
        yield token


# ---------------------------------------------------------------------------------------
# Glyphs: each is drawn into the square (x, y, s) in one colour; holes use `hole`.
# ---------------------------------------------------------------------------------------


def glyph_cloud(pic, x, y, s, colour):
    cx, cy = x + s / 2, y + s / 2
    pic.circle(cx - 0.2 * s, cy + 0.06 * s, 0.19 * s, fill=colour)
    pic.circle(cx + 0.03 * s, cy - 0.06 * s, 0.26 * s, fill=colour)
    pic.circle(cx + 0.25 * s, cy + 0.09 * s, 0.17 * s, fill=colour)
    pic.rrect(cx - 0.39 * s, cy + 0.04 * s, cx + 0.42 * s, cy + 0.26 * s, 0.11 * s, fill=colour)


def glyph_sync(pic, x, y, s, colour):
    cx, cy, r, w = x + s / 2, y + s / 2, 0.32 * s, 0.09 * s
    for start, end in ((200, 330), (20, 150)):
        pic.arc(cx, cy, r, start, end, colour, w)
        a = math.radians(end)
        ex, ey = cx + r * math.cos(a), cy + r * math.sin(a)
        tx, ty = -math.sin(a), math.cos(a)  # direction of travel at the arc's end
        nx, ny = math.cos(a), math.sin(a)
        head = 0.16 * s
        pic.polygon([(ex + tx * head, ey + ty * head),
                     (ex + nx * head * 0.75, ey + ny * head * 0.75),
                     (ex - nx * head * 0.75, ey - ny * head * 0.75)], colour)


def glyph_photo(pic, x, y, s, colour, hole=CLEAR):
    pic.rrect(x + 0.1 * s, y + 0.2 * s, x + 0.9 * s, y + 0.82 * s, 0.08 * s, fill=colour)
    pic.rrect(x + 0.17 * s, y + 0.27 * s, x + 0.83 * s, y + 0.75 * s, 0.03 * s, fill=hole)
    pic.polygon([(x + 0.2 * s, y + 0.72 * s), (x + 0.42 * s, y + 0.44 * s),
                 (x + 0.57 * s, y + 0.62 * s), (x + 0.65 * s, y + 0.53 * s),
                 (x + 0.8 * s, y + 0.72 * s)], colour)
    pic.circle(x + 0.68 * s, y + 0.38 * s, 0.06 * s, fill=colour)


def glyph_tray_arrow(pic, x, y, s, colour, shaft, head, tray):
    """An arrow over an open tray, in fractions of the side: the shaft from its start to its
    end, the head's (side x, tip y, side y), and the height where the tray's walls begin."""
    w = 0.09 * s
    (x0, y0), (x1, y1) = shaft
    side_x, tip_y, side_y = head
    pic.line([(x + x0 * s, y + y0 * s), (x + x1 * s, y + y1 * s)], colour, w)
    pic.line([(x + side_x * s, y + side_y * s), (x + 0.5 * s, y + tip_y * s),
              (x + (1 - side_x) * s, y + side_y * s)], colour, w)
    pic.line([(x + 0.18 * s, y + tray * s), (x + 0.18 * s, y + 0.82 * s),
              (x + 0.82 * s, y + 0.82 * s), (x + 0.82 * s, y + tray * s)], colour, w)


def glyph_upload(pic, x, y, s, colour):
    glyph_tray_arrow(pic, x, y, s, colour, ((0.5, 0.64), (0.5, 0.18)), (0.32, 0.17, 0.35), 0.62)


def glyph_clock(pic, x, y, s, colour):
    cx, cy, w = x + s / 2, y + s / 2, 0.09 * s
    pic.circle(cx, cy, 0.36 * s, outline=colour, width=w)
    pic.line([(cx, cy - 0.22 * s), (cx, cy), (cx + 0.16 * s, cy + 0.1 * s)], colour, w)


def glyph_gear(pic, x, y, s, colour, hole=CLEAR):
    cx, cy = x + s / 2, y + s / 2
    for i in range(8):
        a = math.radians(i * 45)
        ca, sa = math.cos(a), math.sin(a)
        half, inner, outer = 0.075 * s, 0.2 * s, 0.42 * s
        # (across, out): a tooth is a rectangle standing out along the angle
        corners = [(-half, inner), (half, inner), (half, outer), (-half, outer)]
        pic.polygon([(cx + out * ca - across * sa, cy + out * sa + across * ca)
                     for across, out in corners], colour)
    pic.circle(cx, cy, 0.3 * s, fill=colour)
    pic.circle(cx, cy, 0.12 * s, fill=hole)


def glyph_list(pic, x, y, s, colour):
    w = 0.09 * s
    for row in (0.28, 0.5, 0.72):
        pic.circle(x + 0.2 * s, y + row * s, 0.06 * s, fill=colour)
        pic.line([(x + 0.36 * s, y + row * s), (x + 0.82 * s, y + row * s)], colour, w)


def glyph_grid(pic, x, y, s, colour):
    for gx in (0.17, 0.54):
        for gy in (0.17, 0.54):
            pic.rrect(x + gx * s, y + gy * s, x + (gx + 0.29) * s, y + (gy + 0.29) * s,
                      0.05 * s, fill=colour)


def glyph_pencil(pic, x, y, s, colour):
    # a pencil lying from bottom left to top right
    a = math.radians(-45)
    ca, sa = math.cos(a), math.sin(a)
    cx, cy = x + 0.52 * s, y + 0.48 * s

    def at(u, v):
        return (cx + u * ca - v * sa, cy + u * sa + v * ca)

    half = 0.1 * s
    pic.polygon([at(-0.2 * s, -half), at(0.34 * s, -half), at(0.34 * s, half),
                 at(-0.2 * s, half)], colour)
    pic.polygon([at(-0.25 * s, -half), at(-0.25 * s, half), at(-0.42 * s, 0)], colour)
    pic.line([(x + 0.14 * s, y + 0.86 * s), (x + 0.5 * s, y + 0.86 * s)], colour, 0.06 * s)


def glyph_check(pic, x, y, s, colour, width=0.12):
    pic.line([(x + 0.24 * s, y + 0.52 * s), (x + 0.43 * s, y + 0.7 * s),
              (x + 0.77 * s, y + 0.32 * s)], colour, width * s)


def glyph_cross(pic, x, y, s, colour, width=0.11):
    pic.line([(x + 0.3 * s, y + 0.3 * s), (x + 0.7 * s, y + 0.7 * s)], colour, width * s)
    pic.line([(x + 0.7 * s, y + 0.3 * s), (x + 0.3 * s, y + 0.7 * s)], colour, width * s)


def glyph_play(pic, x, y, s, colour):
    # shifted right a little so that the triangle looks centred
    pic.polygon([(x + 0.36 * s, y + 0.26 * s), (x + 0.36 * s, y + 0.74 * s),
                 (x + 0.76 * s, y + 0.5 * s)], colour)


def glyph_pause(pic, x, y, s, colour):
    pic.rrect(x + 0.31 * s, y + 0.27 * s, x + 0.44 * s, y + 0.73 * s, 0.03 * s, fill=colour)
    pic.rrect(x + 0.56 * s, y + 0.27 * s, x + 0.69 * s, y + 0.73 * s, 0.03 * s, fill=colour)


def glyph_note(pic, x, y, s, colour):
    w = 0.08 * s
    pic.ellipse(x + 0.2 * s, y + 0.62 * s, x + 0.44 * s, y + 0.82 * s, colour)
    pic.ellipse(x + 0.56 * s, y + 0.54 * s, x + 0.8 * s, y + 0.74 * s, colour)
    pic.line([(x + 0.41 * s, y + 0.72 * s), (x + 0.41 * s, y + 0.24 * s)], colour, w)
    pic.line([(x + 0.77 * s, y + 0.64 * s), (x + 0.77 * s, y + 0.16 * s)], colour, w)
    pic.polygon([(x + 0.37 * s, y + 0.2 * s), (x + 0.81 * s, y + 0.12 * s),
                 (x + 0.81 * s, y + 0.26 * s), (x + 0.37 * s, y + 0.34 * s)], colour)


def glyph_person(pic, x, y, s, colour):
    pic.circle(x + 0.5 * s, y + 0.34 * s, 0.15 * s, fill=colour)
    pic.draw.pieslice(pic.box(x + 0.22 * s, y + 0.56 * s, x + 0.78 * s, y + 1.06 * s), 180, 360,
                      fill=colour)


def glyph_inbox(pic, x, y, s, colour):
    glyph_tray_arrow(pic, x, y, s, colour, ((0.5, 0.16), (0.5, 0.58)), (0.33, 0.59, 0.42), 0.6)


def glyph_share(pic, x, y, s, colour):
    w = 0.08 * s
    pic.line([(x + 0.36 * s, y + 0.4 * s), (x + 0.22 * s, y + 0.4 * s),
              (x + 0.22 * s, y + 0.84 * s), (x + 0.78 * s, y + 0.84 * s),
              (x + 0.78 * s, y + 0.4 * s), (x + 0.64 * s, y + 0.4 * s)], colour, w)
    pic.line([(x + 0.5 * s, y + 0.62 * s), (x + 0.5 * s, y + 0.14 * s)], colour, w)
    pic.line([(x + 0.35 * s, y + 0.28 * s), (x + 0.5 * s, y + 0.13 * s),
              (x + 0.65 * s, y + 0.28 * s)], colour, w)


def glyph_chevron(pic, x, y, s, colour, direction, width=0.12):
    shapes = {
        "left": [(0.62, 0.2), (0.34, 0.5), (0.62, 0.8)],
        "right": [(0.38, 0.2), (0.66, 0.5), (0.38, 0.8)],
    }
    pic.line([(x + u * s, y + v * s) for u, v in shapes[direction]], colour, width * s)


def glyph_arrow(pic, x, y, w, h, colour, up):
    """A filled arrow in the box (x, y, w, h), pointing up or down."""
    head = h * 0.5
    stem = w * 0.34
    if up:
        pic.polygon([(x + w / 2, y), (x + w, y + head), (x, y + head)], colour)
        pic.rect(x + (w - stem) / 2, y + head - 0.2, x + (w + stem) / 2, y + h, colour)
    else:
        pic.polygon([(x + w / 2, y + h), (x + w, y + h - head), (x, y + h - head)], colour)
        pic.rect(x + (w - stem) / 2, y, x + (w + stem) / 2, y + h - head + 0.2, colour)


def glyph_zip(pic, x, y, s, colour):
    for i in range(5):
        yy = y + (0.14 + i * 0.13) * s
        dx = 0 if i % 2 else 0.1 * s
        pic.rect(x + 0.4 * s + dx, yy, x + 0.5 * s + dx, yy + 0.07 * s, colour)
    pic.rrect(x + 0.38 * s, y + 0.78 * s, x + 0.62 * s, y + 0.96 * s, 0.04 * s, fill=colour)


def glyph_window(pic, x, y, s, colour, hole=CLEAR):
    pic.rrect(x + 0.14 * s, y + 0.2 * s, x + 0.86 * s, y + 0.8 * s, 0.06 * s, fill=colour)
    pic.rect(x + 0.2 * s, y + 0.34 * s, x + 0.8 * s, y + 0.74 * s, hole)


def glyph_lines(pic, x, y, s, colour, rows=3):
    w = 0.07 * s
    for i in range(rows):
        yy = y + (0.25 + i * 0.2) * s
        end = 0.8 if i < rows - 1 else 0.6
        pic.line([(x + 0.2 * s, yy), (x + end * s, yy)], colour, w)


def glyph_bars(pic, x, y, s, colour):
    for i, top in enumerate((0.5, 0.25, 0.38)):
        xx = x + (0.2 + i * 0.22) * s
        pic.rect(xx, y + top * s, xx + 0.15 * s, y + 0.8 * s, colour)


def glyph_table(pic, x, y, s, colour):
    w = 0.05 * s
    pic.rrect(x + 0.18 * s, y + 0.2 * s, x + 0.82 * s, y + 0.8 * s, 0.04 * s, outline=colour,
              width=w)
    for u in (0.4, 0.6):
        pic.line([(x + 0.18 * s, y + u * s), (x + 0.82 * s, y + u * s)], colour, w)
    pic.line([(x + 0.44 * s, y + 0.2 * s), (x + 0.44 * s, y + 0.8 * s)], colour, w)


def glyph_question(pic, x, y, s, colour):
    pic.text(x + s / 2, y + s / 2, "?", s * 0.7, colour, bold=True)


# ---------------------------------------------------------------------------------------
# Pictures
# ---------------------------------------------------------------------------------------


def blank(w, h):
    def make():
        return Pic(w, h, ss=1)
    return make


def tile(w, h, colour, dot=None, dot_radius=0):
    """A plain pattern tile, optionally with a faint dot in its middle."""
    def make():
        pic = Pic(w, h, background=colour)
        if dot:
            with pic.layer() as layer:
                layer.circle(w / 2, h / 2, dot_radius, fill=dot)
        return pic
    return make


def welcome_tile():
    # seamless: a faint circle in the middle and four quarter circles at the corners
    size = 64
    pic = Pic(size, size, background=ACCENT)
    with pic.layer() as layer:
        for cx, cy in ((32, 32), (0, 0), (64, 0), (0, 64), (64, 64)):
            layer.circle(cx, cy, 10, fill=alpha(WHITE, 22))
        glyph_cloud(layer, 22, 22, 20, alpha(WHITE, 40))
    return pic


def viewer_tile():
    size = 128
    pic = Pic(size, size, background=(0x1C, 0x20, 0x26, 255))
    with pic.layer() as layer:
        glyph_cloud(layer, 44, 44, 40, alpha(WHITE, 14))
    return pic


def login_background(w, h, card, panel_top):
    """The login screen: a blue field, a white card behind the panel and its buttons, and
    the product caption above the panel."""
    pic = Pic(w, h, ss=BIG_SUPERSAMPLE)
    pic.vgradient(0, 0, w, h, (0x3C, 0x8A, 0xEF, 255), ACCENT_DARK)
    with pic.layer() as layer:
        layer.circle(w * 0.08, h * 0.1, h * 0.28, fill=alpha(WHITE, 18))
        layer.circle(w * 0.95, h * 0.9, h * 0.36, fill=alpha(WHITE, 14))
        layer.circle(w * 0.88, h * 0.14, h * 0.1, fill=alpha(WHITE, 20))
        glyph_cloud(layer, w * 0.06, h * 0.72, h * 0.16, alpha(WHITE, 26))
        glyph_cloud(layer, w * 0.78, h * 0.26, h * 0.11, alpha(WHITE, 26))
    x0, y0, x1, y1 = card
    with pic.layer(blur=10) as shadow:
        shadow.rrect(x0, y0 + 8, x1, y1 + 8, 18, fill=(0x0B, 0x2A, 0x5C, 90))
    pic.rrect(x0, y0, x1, y1, 18, fill=WHITE)
    cx = (x0 + x1) / 2
    title_y = y0 + (panel_top - y0) * 0.36
    caption = "Kelvo网盘"
    size = 34
    logo = 44
    width = pic.text_width(caption, size, bold=True) + logo + 10
    left = cx - width / 2
    pic.rrect(left, title_y - logo / 2, left + logo, title_y + logo / 2, 11, fill=ACCENT)
    glyph_cloud(pic, left + 6, title_y - logo / 2 + 5, logo - 12, WHITE)
    pic.text(left + logo + 10, title_y, caption, size, GREY_900, anchor="lm", bold=True)
    pic.text(cx, title_y + 40, "安全存储 · 随时访问 · 照片备份", 15, GREY_500)
    pic.rect(x0 + 40, panel_top - 14, x1 - 40, panel_top - 13, GREY_200)
    with pic.layer() as layer:
        layer.text(w / 2, h - 24, "Kelvo网盘 平板版", 13, alpha(WHITE, 190))
    return pic


def checkbox(ticked):
    def make():
        pic = Pic(22, 22)
        if ticked:
            pic.rrect(1, 1, 21, 21, 5, fill=ACCENT)
            glyph_check(pic, 1, 1, 20, WHITE, width=0.13)
        else:
            pic.rrect(1, 1, 21, 21, 5, fill=WHITE, outline=GREY_500, width=1.5)
        return pic
    return make


def toolbar_chevron(direction):
    def make():
        pic = Pic(24, 24)
        glyph_chevron(pic, 0, 0, 24, GREY_900, direction, width=0.11)
        return pic
    return make


# -- file-type icons (60 x 60) ------------------------------------------------------------

ICON = 60


def sheet(pic, colour):
    """A page with a folded corner, tinted by the type's colour at the fold."""
    x0, y0, x1, y1, fold = 13, 4, 49, 56, 11
    with pic.layer(blur=1.2) as shadow:
        shadow.polygon([(x0, y0 + 1.5), (x1 - fold, y0 + 1.5), (x1, y0 + fold + 1.5),
                        (x1, y1 + 1.5), (x0, y1 + 1.5)], (0, 0, 0, 40))
    pic.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], GREY_300)
    pic.polygon([(x0 + 1, y0 + 1), (x1 - fold - 0.4, y0 + 1), (x1 - 1, y0 + fold + 0.4),
                 (x1 - 1, y1 - 1), (x0 + 1, y1 - 1)], WHITE)
    pic.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)],
                mix(colour, WHITE, 0.55))


def badge(pic, colour, caption=None, glyph=None):
    pic.rrect(7, 34, 41, 49, 3.5, fill=colour)
    if caption:
        pic.text(24, 41.2, caption, 10, WHITE, bold=True)
    if glyph:
        glyph(pic, 16, 33.5, 16, WHITE)


def file_icon(colour, caption=None, content=None, badge_glyph=None):
    def make():
        pic = Pic(ICON, ICON)
        sheet(pic, colour)
        if content:
            content(pic, 21, 8, 22, mix(colour, WHITE, 0.15))
        badge(pic, colour, caption, badge_glyph)
        return pic
    return make


def plain_file_icon():
    pic = Pic(ICON, ICON)
    sheet(pic, TYPE_GREY)
    glyph_lines(pic, 14, 14, 34, GREY_300, rows=4)
    return pic


def content_aa(pic, x, y, s, colour):
    pic.text(x + s / 2, y + s / 2 + 1, "Aa", s * 0.62, colour, bold=True)


def content_f(pic, x, y, s, colour):
    pic.text(x + s / 2, y + s / 2 + 1, "ƒ", s * 0.8, colour, bold=True)


def content_image(pic, x, y, s, colour):
    glyph_photo(pic, x, y, s, colour, hole=WHITE)


def content_film(pic, x, y, s, colour):
    pic.rrect(x + 0.12 * s, y + 0.18 * s, x + 0.88 * s, y + 0.82 * s, 0.06 * s, fill=colour)
    for i in range(5):
        hx = x + (0.2 + i * 0.14) * s
        for hy in (0.23, 0.7):
            pic.rect(hx, y + hy * s, hx + 0.07 * s, y + (hy + 0.07) * s, WHITE)
    pic.rect(x + 0.2 * s, y + 0.36 * s, x + 0.8 * s, y + 0.64 * s, mix(colour, WHITE, 0.7))


def content_window(pic, x, y, s, colour):
    glyph_window(pic, x, y, s, colour, hole=WHITE)


def folder(glyph=None):
    def make():
        pic = Pic(ICON, ICON)
        with pic.layer(blur=1.2) as shadow:
            shadow.rrect(6, 11.5, 54, 52.5, 5, fill=(0, 0, 0, 40))
        pic.rrect(6, 8, 27, 18, 4, fill=ACCENT_DARK)
        pic.rrect(6, 12, 54, 50, 5, fill=ACCENT_DARK)
        pic.rrect(6, 18, 54, 51, 5, fill=ACCENT)
        if glyph:
            glyph(pic, 18, 22, 24, WHITE)
        return pic
    return make


# -- small buttons and marks --------------------------------------------------------------


def pill_button(w, h, caption, fill, text_colour, outline=None, size=13, radius=None):
    def make():
        pic = Pic(w, h)
        r = h / 2 if radius is None else radius
        pic.rrect(0.5, 0.5, w - 0.5, h - 0.5, r, fill=fill, outline=outline, width=1)
        if caption:
            pic.text(w / 2, h / 2, caption, size, text_colour)
        return pic
    return make


def tool_button(glyph):
    def make():
        pic = Pic(30, 30)
        pic.rrect(0.5, 0.5, 29.5, 29.5, 7, fill=WHITE, outline=GREY_300, width=1)
        with pic.layer() as layer:
            glyph(layer, 4, 4, 22, ACCENT)
        return pic
    return make


def section_button(glyph, caption, selected):
    def make():
        pic = Pic(56, 44)
        colour = WHITE if selected else GREY_700
        if selected:
            pic.rrect(2, 1, 54, 43, 9, fill=ACCENT)
        with pic.layer() as layer:  # the glyph's holes must not cut the background
            glyph(layer, 17, 3, 22, colour)
        pic.text(28, 34.5, caption, 10, colour)
        return pic
    return make


def segment(index, caption, selected):
    """One of the three adjacent album filter buttons: left, middle and right. The middle one
    has no left border, so that the left one's border between them is a single line (the
    right one overlaps the middle one by a point and draws its own)."""
    def make():
        w, h, r = 67, 30, 8
        pic = Pic(w, h)
        fill = ACCENT if selected else WHITE
        left_round, right_round = index == 0, index == 2
        pic.rrect_sides(0, 0, w, h, r, ACCENT, left_round, right_round)
        pic.rrect_sides(0 if index == 1 else 1, 1, w - 1, h - 1, r - 1, fill, left_round,
                        right_round)
        pic.text(w / 2, h / 2, caption, 13, WHITE if selected else ACCENT)
        return pic
    return make


def backed_up_mark():
    pic = Pic(78, 30)
    with pic.layer(blur=1) as shadow:
        shadow.rrect(3, 5, 75, 28, 11.5, fill=(0, 0, 0, 50))
    pic.rrect(3, 3, 75, 26, 11.5, fill=GREEN)
    pic.circle(16, 14.5, 7, fill=WHITE)
    glyph_check(pic, 9, 7.5, 14, GREEN, width=0.16)
    pic.text(45, 14.5, "已备份", 12, WHITE, bold=True)
    return pic


def select_mark():
    pic = Pic(29, 29)
    with pic.layer(blur=1) as shadow:
        shadow.circle(14.5, 15.5, 12.5, fill=(0, 0, 0, 60))
    pic.circle(14.5, 14.5, 12.5, fill=WHITE)
    pic.circle(14.5, 14.5, 10.5, fill=ACCENT)
    glyph_check(pic, 4.5, 4.5, 20, WHITE, width=0.14)
    return pic


def round_badge(size, colour, glyph, ring=True):
    def make():
        pic = Pic(size, size)
        c = size / 2
        if ring:
            pic.circle(c, c, c - 0.5, fill=WHITE)
        pic.circle(c, c, c - (2 if ring else 0.5), fill=colour)
        glyph(pic, 0, 0, size, WHITE)
        return pic
    return make


def small_arrow(up):
    def make():
        pic = Pic(8, 12)
        glyph_arrow(pic, 0.5, 0.5, 7, 11, ACCENT, up)
        return pic
    return make


def photo_frame():
    pic = Pic(145, 111)
    with pic.layer(blur=2) as shadow:
        shadow.rrect(4, 4, 138, 107, 8, fill=(0, 0, 0, 55))
    pic.rrect(3, 2, 138, 105, 8, fill=WHITE, outline=GREY_300, width=1)
    pic.rrect(8, 7, 133, 101, 5, fill=GREY_100)
    return pic


def play_button(size):
    def make():
        pic = Pic(size, size)
        c = size / 2
        with pic.layer() as layer:
            layer.circle(c, c, c - 1, fill=alpha(WHITE, 90))
        pic.circle(c, c, c * 0.84, fill=alpha(WHITE, 240))
        glyph_play(pic, c - c * 0.6, c - c * 0.6, c * 1.2, ACCENT)
        return pic
    return make


def strip():
    pic = Pic(265, 20, ss=1, background=(0, 0, 0, 115))
    return pic


def delete_mark():
    pic = Pic(20, 20)
    pic.circle(10, 10, 9.5, fill=WHITE)
    pic.circle(10, 10, 8, fill=RED)
    glyph_cross(pic, 2, 2, 16, WHITE, width=0.14)
    return pic


def top_bar(w, h):
    def make():
        pic = Pic(w, h, ss=1)
        pic.vgradient(0, 0, w, h - 1, WHITE, GREY_100)
        pic.rect(0, h - 1, w, h, GREY_300)
        return pic
    return make


def rule(w, h):
    def make():
        return Pic(w, h, ss=1, background=GREY_300)
    return make


# -- settings pages ---------------------------------------------------------------------


def row_box(pic, w, h):
    with pic.layer(blur=1) as shadow:
        shadow.rrect(1, 2, w - 1, h - 0.5, 9, fill=(0, 0, 0, 22))
    pic.rrect(1, 1, w - 1, h - 1.5, 9, fill=WHITE, outline=GREY_300, width=1)


def setting_row(w, h, caption, centre=None):
    """A white row with its caption at the left; the value or entry field of the screen
    lies to its right, and `centre` is the y of that field's middle."""
    def make():
        pic = Pic(w, h)
        row_box(pic, w, h)
        y = h / 2 if centre is None else min(centre, h - 13)
        pic.text(16, y, caption, 14, GREY_500, anchor="lm")
        return pic
    return make


def capacity(w, h, centres):
    def make():
        pic = Pic(w, h)
        row_box(pic, w, h)
        for i, (caption, y) in enumerate(zip(("总容量", "已使用", "剩余"), centres)):
            pic.text(16, y, caption, 14, GREY_500, anchor="lm")
            if i:
                between = (centres[i - 1] + y) / 2
                pic.rect(12, between, w - 12, between + 1, GREY_200)
        return pic
    return make


def text_card(w, h, title, paragraphs, footer):
    def make():
        pic = Pic(w, h)
        row_box(pic, w, h)
        pic.text(24, 22, title, 18, GREY_900, anchor="la", bold=True)
        y = 58
        for text in paragraphs:
            y = pic.paragraph(24, y, w - 48, text, 14, GREY_700) + 10
        pic.rect(24, h - 46, w - 24, h - 45, GREY_200)
        pic.text(24, h - 26, footer, 13, GREY_500, anchor="lm")
        return pic
    return make


COPYRIGHT = [
    "Kelvo网盘 平板客户端",
    "本软件及其界面、图形和文档的著作权归 Kelvo 项目所有。未经许可，不得复制、修改或"
    "分发本软件的任何部分。",
    "本软件使用的第三方组件遵循各自的许可协议。您存放在网盘中的文件归您本人所有，"
    "Kelvo 仅为提供存储服务而保存和传输这些文件。",
]
COPYRIGHT_FOOTER = "© Kelvo 项目  保留所有权利"


def about_card(w, h):
    def make():
        pic = Pic(w, h)
        row_box(pic, w, h)
        logo = 56
        top = (h - logo) / 2
        pic.rrect(22, top, 22 + logo, top + logo, 13, fill=ACCENT)
        glyph_cloud(pic, 29, top + 6, logo - 14, WHITE)
        text_x = 22 + logo + 18
        pic.text(text_x, h / 2 - 13, "Kelvo网盘 平板版", 18, GREY_900, anchor="lm", bold=True)
        pic.text(text_x, h / 2 + 14, "随时随地浏览、下载和备份您的文件", 14, GREY_500, anchor="lm")
        return pic
    return make


# -- file viewer and downloads -------------------------------------------------------------


def audio_page(w, h):
    def make():
        pic = Pic(w, h, ss=BIG_SUPERSAMPLE)
        pic.vgradient(0, 0, w, h, (0x24, 0x3F, 0x6E, 255), (0x10, 0x18, 0x2B, 255))
        cx, cy = w / 2, h / 2
        with pic.layer() as layer:
            for i, r in enumerate((120, 175, 240, 320)):
                layer.circle(cx, cy, r, outline=alpha(WHITE, 40 - i * 8), width=2)
        caption, size, note = "音频文件", 20, 30
        left = cx - (pic.text_width(caption, size) + note + 6) / 2
        with pic.layer() as layer:
            glyph_note(layer, left, cy + 150 - note / 2, note, alpha(ACCENT_LIGHT, 200))
        pic.text(left + note + 6, cy + 150, caption, size, alpha(WHITE, 220), anchor="lm")
        return pic
    return make


def hint():
    w, h = 435, 100
    pic = Pic(w, h)
    with pic.layer() as layer:
        layer.rrect(0.5, 0.5, w - 0.5, h - 0.5, 16, fill=alpha(WHITE, 238))
    pic.circle(50, 50, 26, fill=ACCENT)
    glyph_arrow(pic, 41, 33, 18, 34, WHITE, up=False)
    pic.text(92, 37, "向下滑动，关闭文件浏览", 18, GREY_900, anchor="lm", bold=True)
    pic.text(92, 66, "左右滑动切换文件，轻点页面显示或隐藏顶栏", 13.5, GREY_700, anchor="lm")
    return pic


def unsupported_preview():
    w, h = 265, 200
    pic = Pic(w, h, background=GREY_100)
    pic.rrect(104, 40, 161, 116, 6, fill=WHITE, outline=GREY_300, width=1.5)
    glyph_question(pic, 112, 56, 42, GREY_500)
    pic.text(w / 2, 146, "不支持的格式", 16, GREY_700)
    return pic


def unsupported_icon():
    s = 124
    pic = Pic(s, s)
    pic.polygon([(30, 10), (78, 10), (98, 30), (98, 114), (30, 114)], GREY_300)
    pic.polygon([(78, 10), (78, 30), (98, 30)], GREY_500)
    pic.circle(96, 96, 22, fill=RED)
    glyph_cross(pic, 74, 74, 44, WHITE, width=0.12)
    glyph_question(pic, 44, 34, 40, GREY_700)
    return pic


def round_control(colour, glyph):
    return round_badge(34, colour, glyph, ring=False)


def back_button():
    pic = Pic(45, 30)
    pic.rrect(0.5, 0.5, 44.5, 29.5, 7, fill=WHITE, outline=GREY_300, width=1)
    glyph_chevron(pic, 1, 6, 18, ACCENT, "left", width=0.13)
    pic.text(28.5, 15, "返回", 12, ACCENT)
    return pic


def open_with_button():
    pic = Pic(47, 33)
    pic.rrect(0.5, 0.5, 46.5, 32.5, 7, fill=WHITE, outline=GREY_300, width=1)
    glyph_share(pic, 11.5, 4.5, 24, ACCENT)
    return pic


# ---------------------------------------------------------------------------------------
# The pictures: name, maker, where the screens use it.
# ---------------------------------------------------------------------------------------

PICTURES = [
    # start-up and login
    ("Blankmark", blank(37, 37),
     "busy overlay: the empty mark that replaces the spinner when a message is shown"),
    ("Default", welcome_tile, "login screen: pattern tile of the welcome cover shown while "
     "the client registers"),
    ("登录页面2", lambda: login_background(1024, 748, (272, 170, 752, 560), 296),
     "login screen background, landscape"),
    ("登录页面3", lambda: login_background(768, 1004, (170, 292, 630, 770), 422),
     "login screen background, portrait"),
    ("记住我勾选对号", checkbox(True), "login screen: remember-me check box, ticked"),
    ("记住我选匡", checkbox(False), "login screen: remember-me check box, empty"),
    ("back", toolbar_chevron("left"), "in-app browser toolbar: back"),
    ("forward", toolbar_chevron("right"), "in-app browser toolbar: forward"),
    # file-type icons of the folder browser
    ("文档", folder(), "folder browser: folder icon"),
    ("我的文件", folder(glyph_person), "folder browser: icon of the service folder 我的文件"),
    ("我收到的文件", folder(glyph_inbox),
     "folder browser: icon of the service folder 我收到的文件"),
    ("excl", file_icon(TYPE_GREEN, "XLS", glyph_table), "file icon: spreadsheets (xls, xlsx)"),
    ("word文档", file_icon(TYPE_BLUE, "DOC", glyph_lines), "file icon: word documents (doc, "
     "docx)"),
    ("ppt图标", file_icon(TYPE_ORANGE, "PPT", glyph_bars),
     "file icon: slides and web pages (ppt, pptx, pps, ppsx, html, htm)"),
    ("mp3", file_icon(TYPE_PURPLE, "MP3", glyph_note), "file icon: mp3 audio"),
    ("swf", file_icon(TYPE_RED, "SWF", content_f), "file icon: flash (swf)"),
    ("txt", file_icon(TYPE_GREY, "TXT", glyph_lines), "file icon: text (txt, rtf)"),
    ("rar", file_icon(TYPE_AMBER, "ZIP", glyph_zip), "file icon: archives (rar, zip)"),
    ("视频", file_icon(TYPE_PINK, badge_glyph=glyph_play, content=content_film),
     "file icon: movies (mov, mp4, 3gp, m4v)"),
    ("font图标", file_icon(TYPE_TEAL, "FONT", content_aa),
     "file icon: fonts (ttc, ttf, otf, fon, dfont)"),
    ("JPG", file_icon(TYPE_CYAN, "JPG", content_image),
     "file icon: images (png, jpg, bmp, jpep); recent uploads: picture when no thumbnail "
     "comes"),
    ("pdf", file_icon(TYPE_RED, "PDF", glyph_lines), "file icon: pdf"),
    ("EXE", file_icon(TYPE_SLATE, "EXE", content_window), "file icon: programs (exe)"),
    ("默认图标", plain_file_icon,
     "file icon: any other file; recent uploads: icon until a thumbnail arrives"),
    # main screen
    ("通用顶部", top_bar(1024, 46), "main screen and file viewer: top bar background"),
    ("通用左侧白背景", tile(16, 16, WHITE, dot=GREY_100, dot_radius=1.2),
     "main screen: tiled background of the content panel"),
    ("通用左栏顶部", top_bar(298, 46), "settings section: header of the menu list"),
    ("横2", rule(1, 954), "settings section: the rule at the right edge of the menu list"),
    ("通用左右分栏按钮", tool_button(glyph_list),
     "main screen: list/grid button while a grid is shown (switches to the list)"),
    ("缩略图", tool_button(glyph_grid),
     "main screen: list/grid button while a list is shown (switches to the grid)"),
    ("通用编辑按钮", tool_button(glyph_pencil), "browse history: edit button"),
    ("浏览记录完成", pill_button(43, 30, "完成", ACCENT, WHITE, radius=7),
     "browse history: edit button while editing"),
    ("全部删除", pill_button(82, 33, "全部删除", RED, WHITE, radius=8),
     "browse history: delete-all button"),
    ("已选我的网盘按钮", section_button(glyph_cloud, "我的网盘", True),
     "bottom bar: own storage section, selected"),
    ("未选我的网盘按钮", section_button(glyph_cloud, "我的网盘", False),
     "bottom bar: own storage section, not selected"),
    ("已选Lumo按钮", section_button(glyph_sync, "Lumo", True),
     "bottom bar: sync folder section, selected"),
    ("未选Lumo按钮", section_button(glyph_sync, "Lumo", False),
     "bottom bar: sync folder section, not selected"),
    ("已选相册备份按钮", section_button(glyph_photo, "相册备份", True),
     "bottom bar: album backup section, selected"),
    ("未选相册备份按钮", section_button(glyph_photo, "相册备份", False),
     "bottom bar: album backup section, not selected"),
    ("已选最近修改按钮", section_button(glyph_upload, "最近上传", True),
     "bottom bar: recent uploads section, selected"),
    ("未选最近修改按钮", section_button(glyph_upload, "最近上传", False),
     "bottom bar: recent uploads section, not selected"),
    ("已选浏览记录按钮", section_button(glyph_clock, "浏览记录", True),
     "bottom bar: browse history section, selected"),
    ("未选浏览记录按钮", section_button(glyph_clock, "浏览记录", False),
     "bottom bar: browse history section, not selected"),
    ("已选设置按钮", section_button(glyph_gear, "设置", True),
     "bottom bar: settings section, selected"),
    ("未选设置按钮", section_button(glyph_gear, "设置", False),
     "bottom bar: settings section, not selected"),
    # folder browser and menus
    ("图钉图标1", round_badge(20, AMBER, lambda p, x, y, s, c: glyph_arrow(
        p, x + 6.5, y + 4.5, 7, 11, c, up=False)),
     "folder browser: marker of a file partly downloaded"),
    ("图钉图标2", round_badge(20, GREEN, lambda p, x, y, s, c: glyph_check(
        p, x + 1, y + 1, s - 2, c, width=0.14)),
     "folder browser: marker of a file on the device"),
    ("向上箭头", small_arrow(True), "sort menu: arrow of the chosen order, ascending"),
    ("向下箭头", small_arrow(False), "sort menu: arrow of the chosen order, descending"),
    # album backup
    ("照片背景", photo_frame, "album backup: frame behind each photo of the grid"),
    ("已备份图标", backed_up_mark, "album backup: mark on a photo already backed up"),
    ("通用选择图标", select_mark, "album backup: selection mark on a picked photo"),
    ("全部按钮", segment(0, "全部", False), "album backup filter: all photos"),
    ("已选全部按钮", segment(0, "全部", True), "album backup filter: all photos, chosen"),
    ("已备份按钮", segment(1, "已备份", False), "album backup filter: backed up"),
    ("已选已备份按钮", segment(1, "已备份", True), "album backup filter: backed up, chosen"),
    ("未备份按钮", segment(2, "未备份", False), "album backup filter: not backed up"),
    ("已选未备份按钮", segment(2, "未备份", True),
     "album backup filter: not backed up, chosen"),
    ("相册备份页面全选按钮", pill_button(47, 30, "全选", WHITE, ACCENT, outline=ACCENT,
                                         radius=7),
     "album backup toolbar: select all"),
    ("相册备份页面取消按钮", pill_button(47, 30, "取消", WHITE, GREY_700, outline=GREY_500,
                                         radius=7),
     "album backup toolbar: undo select all"),
    ("开始备份按钮背景", pill_button(102, 30, None, WHITE, None, outline=GREY_300, radius=7),
     "album backup toolbar: background of the start/stop button (the title is drawn by "
     "the screen)"),
    # history
    ("播放按钮小", play_button(60), "browse history: play mark on a movie tile"),
    ("浏览记录透明背景", strip, "browse history: dark strip under a tile's name"),
    ("浏览记录页面差按钮", delete_mark, "browse history: delete button of a tile"),
    # settings
    ("帐号", setting_row(604, 48, "帐号", 23), "settings: account row, landscape"),
    ("帐号2", setting_row(405, 51, "帐号", 23), "settings: account row, portrait"),
    ("用户等级", setting_row(604, 48, "用户等级", 23), "settings: user level row, landscape"),
    ("用户等级2", setting_row(405, 48, "用户等级", 23), "settings: user level row, portrait"),
    ("容量", capacity(604, 208, (25, 104, 183)), "settings: capacity card, landscape"),
    ("容量2", capacity(405, 203, (25, 102, 179)), "settings: capacity card, portrait"),
    ("版本", setting_row(604, 48, "版本", 23), "settings: version row, landscape"),
    ("版本2", setting_row(405, 48, "版本", 23), "settings: version row, portrait"),
    ("只在wifi情况下下载", setting_row(604, 48, "只在Wi-Fi环境下下载"),
     "settings: Wi-Fi-only row, landscape"),
    ("只在wifi情况下下载2", setting_row(405, 48, "只在Wi-Fi环境下下载"),
     "settings: Wi-Fi-only row, portrait"),
    ("旧密码", setting_row(604, 48, "旧密码", 33), "settings: password page, old password "
     "row, landscape"),
    ("旧密码2", setting_row(405, 54, "旧密码", 33), "settings: password page, old password "
     "row, portrait"),
    ("新密码", setting_row(604, 48, "新密码", 38), "settings: password page, new password "
     "row, landscape"),
    ("新密码2", setting_row(405, 66, "新密码", 38), "settings: password page, new password "
     "row, portrait"),
    ("确认密码", setting_row(604, 48, "确认密码", 38),
     "settings: password page, confirmation row, landscape"),
    ("确认密码2", setting_row(405, 55, "确认密码", 38),
     "settings: password page, confirmation row, portrait"),
    ("设置页面确认按钮", pill_button(112, 36, "确认修改", ACCENT, WHITE, size=15, radius=8),
     "settings: confirm button of the password page"),
    ("版权内容", text_card(604, 331, "版权信息", COPYRIGHT, COPYRIGHT_FOOTER),
     "settings: rights information page, landscape"),
    ("版权内容2", text_card(405, 446, "版权信息", COPYRIGHT, COPYRIGHT_FOOTER),
     "settings: rights information page, portrait"),
    ("关于Tavori网盘", about_card(604, 103), "settings: about page, landscape"),
    ("关于Tavori网盘2", about_card(405, 122), "settings: about page, portrait"),
    # file viewer and downloads
    ("登录页面标识4", viewer_tile, "file viewer: tiled background behind the pages"),
    ("通用返回按钮", back_button, "file viewer: back button of the top bar"),
    ("打开方式", open_with_button, "file viewer: open-with button of the top bar"),
    ("指示", hint, "file viewer: first-use hint"),
    ("mp3播放", audio_page(1024, 724),
     "file viewer: audio page picture, landscape; history preview of audio files"),
    ("mp3播放2", audio_page(768, 980), "file viewer: audio page picture, portrait"),
    ("播放按钮", play_button(162), "file viewer: play button of audio and movie pages"),
    ("不支持的格式", unsupported_preview,
     "browse history: preview of a file the viewer cannot show"),
    ("通用大不开图标", unsupported_icon, "file viewer: icon of the unsupported-file page"),
    ("竖版通用打开方式按钮", pill_button(107, 30, "打开方式", ACCENT, WHITE, size=14, radius=7),
     "file viewer: open-with button of the unsupported-file page"),
    ("暂停按钮", round_control(ACCENT, glyph_pause), "download page: pause"),
    ("开始按钮", round_control(ACCENT, glyph_play), "download page: resume"),
    ("关闭按钮", round_control(RED, glyph_cross), "download page: cancel"),
    ("通用透明黑背景", tile(8, 8, (0, 0, 0, 140)),
     "browse history: tiled background of a tile whose download is unfinished"),
]

README_HEAD = """\
# Pictures of the tablet screens

The screens load these PNG files by name (a name is the file name without ".png"). They are
drawn by `scripts/gen_images.py`; after a change there, regenerate them all (it needs the
Debian packages python3-pil and fonts-noto-cjk) and commit the results:

    /usr/bin/python3 scripts/gen_images.py

`names.txt` lists every name, one per line; this file and `names.txt` are written by the
generator too, so edit the descriptions there.

| name | size (points) | where it is used |
|---|---|---|
"""


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return False
    except FileNotFoundError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)
    return True


def png_bytes(image):
    out = io.BytesIO()
    # no pnginfo, no dpi: nothing that varies between runs is written
    image.save(out, format="PNG", optimize=False, compress_level=9)
    return out.getvalue()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--output", default=os.path.join(here, "..", "resources", "images"))
    args = parser.parse_args()

    for bold in (False, True):
        path = os.path.join(FONT_DIR, FONT_FILES[bold])
        if not os.path.exists(path):
            sys.exit(f"missing font {path}: apt-get install fonts-noto-cjk")

    names = [name for name, _, _ in PICTURES]
    if len(set(names)) != len(names):
        sys.exit("a picture name appears twice")

    os.makedirs(args.output, exist_ok=True)
    changed = 0
    rows = []
    for name, make, where in PICTURES:
        image = make().finish()
        changed += write_if_changed(os.path.join(args.output, name + ".png"), png_bytes(image))
        rows.append(f"| {name} | {image.width} x {image.height} | {where} |\n")

    # sorted by code point, as `LC_ALL=C sort` orders UTF-8 lines
    listing = "".join(name + "\n" for name in sorted(names))
    changed += write_if_changed(os.path.join(args.output, "names.txt"), listing.encode())
    readme = README_HEAD + "".join(rows)
    changed += write_if_changed(os.path.join(args.output, "README.md"), readme.encode())
    print(f"{len(PICTURES)} pictures in {os.path.normpath(args.output)}; {changed} files "
          "written")


if __name__ == "__main__":
    main()
