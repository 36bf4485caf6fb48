#!/usr/bin/env python3
"""Draws the wizard's images (the dialog banner and the application icon) as PNG files.

Plain Python: the pixels are computed here, the text is rendered with the system's FreeType library
(through ctypes) from the DejaVu fonts, and the PNG files are written with zlib. Run it again after a
change and commit its output:  python3 make_images.py [output folder]
"""

import ctypes
import ctypes.util
import math
import os
import struct
import sys
import zlib

FONT_DIR = "/usr/share/fonts/truetype/dejavu"


class Canvas:
    """An RGBA picture with 'over' blending of colours given as (r, g, b) and an opacity 0..1."""

    def __init__(self, width, height, colour=(0, 0, 0), alpha=255):
        self.width = width
        self.height = height
        self.pixels = [[list(colour) + [alpha] for _ in range(width)] for _ in range(height)]

    def blend(self, x, y, colour, opacity):
        if not (0 <= x < self.width and 0 <= y < self.height) or opacity <= 0:
            return
        opacity = min(opacity, 1.0)
        p = self.pixels[y][x]
        a_dst = p[3] / 255.0
        a_out = opacity + a_dst * (1 - opacity)
        for i in range(3):
            p[i] = round((colour[i] * opacity + p[i] * a_dst * (1 - opacity)) / a_out) if a_out > 0 else 0
        p[3] = round(a_out * 255)

    def write_png(self, path):
        raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in self.pixels)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                      chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


# --- FreeType through ctypes -------------------------------------------------------------------------

class FT_Generic(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("finalizer", ctypes.c_void_p)]


class FT_BBox(ctypes.Structure):
    _fields_ = [("xMin", ctypes.c_long), ("yMin", ctypes.c_long), ("xMax", ctypes.c_long), ("yMax", ctypes.c_long)]


class FT_Vector(ctypes.Structure):
    _fields_ = [("x", ctypes.c_long), ("y", ctypes.c_long)]


class FT_Glyph_Metrics(ctypes.Structure):
    _fields_ = [(name, ctypes.c_long) for name in
                ("width", "height", "horiBearingX", "horiBearingY", "horiAdvance", "vertBearingX", "vertBearingY",
                 "vertAdvance")]


class FT_Bitmap(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_uint), ("width", ctypes.c_uint), ("pitch", ctypes.c_int),
                ("buffer", ctypes.POINTER(ctypes.c_ubyte)), ("num_grays", ctypes.c_ushort),
                ("pixel_mode", ctypes.c_ubyte), ("palette_mode", ctypes.c_ubyte), ("palette", ctypes.c_void_p)]


class FT_GlyphSlotRec(ctypes.Structure):
    _fields_ = [("library", ctypes.c_void_p), ("face", ctypes.c_void_p), ("next", ctypes.c_void_p),
                ("glyph_index", ctypes.c_uint), ("generic", FT_Generic), ("metrics", FT_Glyph_Metrics),
                ("linearHoriAdvance", ctypes.c_long), ("linearVertAdvance", ctypes.c_long),
                ("advance", FT_Vector), ("format", ctypes.c_int), ("bitmap", FT_Bitmap),
                ("bitmap_left", ctypes.c_int), ("bitmap_top", ctypes.c_int)]


class FT_FaceRec(ctypes.Structure):
    _fields_ = [("num_faces", ctypes.c_long), ("face_index", ctypes.c_long), ("face_flags", ctypes.c_long),
                ("style_flags", ctypes.c_long), ("num_glyphs", ctypes.c_long), ("family_name", ctypes.c_char_p),
                ("style_name", ctypes.c_char_p), ("num_fixed_sizes", ctypes.c_int),
                ("available_sizes", ctypes.c_void_p), ("num_charmaps", ctypes.c_int), ("charmaps", ctypes.c_void_p),
                ("generic", FT_Generic), ("bbox", FT_BBox), ("units_per_EM", ctypes.c_ushort),
                ("ascender", ctypes.c_short), ("descender", ctypes.c_short), ("height", ctypes.c_short),
                ("max_advance_width", ctypes.c_short), ("max_advance_height", ctypes.c_short),
                ("underline_position", ctypes.c_short), ("underline_thickness", ctypes.c_short),
                ("glyph", ctypes.POINTER(FT_GlyphSlotRec))]


FT_LOAD_RENDER = 0x4
_ft = ctypes.CDLL(ctypes.util.find_library("freetype") or "libfreetype.so.6")
_library = ctypes.c_void_p()
if _ft.FT_Init_FreeType(ctypes.byref(_library)) != 0:
    sys.exit("FreeType does not start")


class Font:
    def __init__(self, file_name, pixel_size):
        self.face = ctypes.POINTER(FT_FaceRec)()
        path = os.path.join(FONT_DIR, file_name).encode()
        if _ft.FT_New_Face(_library, path, 0, ctypes.byref(self.face)) != 0:
            sys.exit("Cannot open font " + file_name)
        _ft.FT_Set_Pixel_Sizes(self.face, 0, pixel_size)

    def _glyph(self, char):
        if _ft.FT_Load_Char(self.face, ord(char), FT_LOAD_RENDER) != 0:
            sys.exit("No glyph for " + char)
        return self.face.contents.glyph.contents

    def width(self, text):
        return sum(self._glyph(c).advance.x >> 6 for c in text)

    def draw(self, canvas, x, baseline, text, colour, opacity=1.0):
        """Draws text with its baseline at `baseline`; returns the x after the text."""
        for char in text:
            slot = self._glyph(char)
            bitmap = slot.bitmap
            for row in range(bitmap.rows):
                for col in range(bitmap.width):
                    coverage = bitmap.buffer[row * bitmap.pitch + col]
                    if coverage:
                        canvas.blend(x + slot.bitmap_left + col, baseline - slot.bitmap_top + row, colour,
                                     opacity * coverage / 255.0)
            x += slot.advance.x >> 6
        return x


# --- The pictures ------------------------------------------------------------------------------------

NAVY = (13, 39, 64)
TEAL = (31, 111, 139)
SKY = (207, 227, 238)
AMBER = (242, 169, 59)
WHITE = (255, 255, 255)


def stroke_curve(canvas, points, half_width, colour, opacity=1.0, dash=None):
    """A soft-edged line along a polyline of many points; `dash` = (on, off) lengths in pixels."""
    travelled = 0.0
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        length = math.hypot(x1 - x0, y1 - y0)
        steps = max(1, int(length * 2))
        for s in range(steps):
            t = s / steps
            cx, cy = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            position = travelled + length * t
            if dash and (position % (dash[0] + dash[1])) > dash[0]:
                continue
            r = half_width + 1
            for y in range(int(cy - r), int(cy + r) + 1):
                for x in range(int(cx - r), int(cx + r) + 1):
                    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                    cover = max(0.0, min(1.0, half_width + 0.5 - d))
                    if cover > 0:
                        p = canvas.pixels[y][x] if 0 <= x < canvas.width and 0 <= y < canvas.height else None
                        if p is not None and cover * opacity > 0:
                            canvas.blend(x, y, colour, cover * opacity * 0.5)
        travelled += length


def banner(path, width=686, height=70):
    canvas = Canvas(width, height)
    for y in range(height):
        for x in range(width):
            t = x / (width - 1)
            base = mix(NAVY, TEAL, t * t)
            canvas.pixels[y][x] = list(mix(base, NAVY, 0.25 * y / height)) + [255]
    # Hills on the right and a winding road across them.
    for x in range(width // 2, width):
        ridge = height - 14 - 10 * math.sin((x - width / 2) / 38.0) - 6 * math.sin(x / 17.0)
        for y in range(int(ridge), height):
            canvas.blend(x, y, NAVY, 0.35 * min(1.0, (x - width / 2) / 60.0))
    road = [(width * 0.5 + i * 1.45, height + 4 - 48 * (1 - math.exp(-i / 70.0)) + 6 * math.sin(i / 25.0))
            for i in range(0, 200)]
    stroke_curve(canvas, road, 5.5, SKY, 0.55)
    stroke_curve(canvas, road, 0.8, AMBER, 1.0, dash=(9, 7))
    # A marker pin where the road ends.
    px, py = road[-1]
    for y in range(int(py - 22), int(py + 2)):
        for x in range(int(px - 9), int(px + 10)):
            d = math.hypot(x + 0.5 - px, y + 0.5 - (py - 14))
            cover = max(0.0, min(1.0, 7.5 - d))
            if y > py - 14:
                half = 7.5 * (py - y) / 14.0
                cover = max(cover, max(0.0, min(1.0, half + 0.5 - abs(x + 0.5 - px))))
            canvas.blend(x, y, AMBER, cover)
            if math.hypot(x + 0.5 - px, y + 0.5 - (py - 14)) < 2.8:
                canvas.blend(x, y, WHITE, 1.0)
    title = Font("DejaVuSans-Bold.ttf", 24)
    subtitle = Font("DejaVuSans.ttf", 13)
    x = title.draw(canvas, 18, 36, "Corvanta ", SKY, 0.9)
    title.draw(canvas, x, 36, "Tarvessa", WHITE)
    subtitle.draw(canvas, 19, 57, "Installation Wizard", SKY, 0.95)
    canvas.write_png(path)


def icon(path, size=48):
    canvas = Canvas(size, size, (0, 0, 0), 0)
    radius = size * 0.2
    for y in range(size):
        for x in range(size):
            # A rounded square: distance outside the inner rectangle.
            dx = max(radius - x - 0.5, 0, x + 0.5 - (size - radius))
            dy = max(radius - y - 0.5, 0, y + 0.5 - (size - radius))
            cover = max(0.0, min(1.0, radius - math.hypot(dx, dy) + 0.5))
            canvas.blend(x, y, mix(TEAL, NAVY, (x + y) / (2.0 * size)), cover)
    road = [(size * 0.18 + i * 0.32, size * 0.92 - i * 0.30 + 4 * math.sin(i / 9.0)) for i in range(0, 100)]
    stroke_curve(canvas, road, size / 14.0, SKY, 0.9)
    letter = Font("DejaVuSans-Bold.ttf", int(size * 0.55))
    letter.draw(canvas, (size - letter.width("T")) // 2, int(size * 0.62), "T", WHITE)
    canvas.write_png(path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    banner(os.path.join(out, "banner.png"))
    icon(os.path.join(out, "icon.png"))


if __name__ == "__main__":
    main()
