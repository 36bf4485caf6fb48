#!/usr/bin/env python3
"""Writes the image corpus of the graphics tests: PNG files of every colour type and bit depth, GIF
files still and animated, and BMP files with a PNG twin holding the same pixels. The decoders' output
is compared with libpng's and giflib's decodes of these files; the fuzz targets start from them.

Run from anywhere; it rewrites tests/data/graphics/{png,gif,bmp} and writes its seeds into
fuzz/corpus/fuzz_{png,png_differential,gif,bmp,api,resource_archive}, beside the seeds added by hand.
The output is the same on every run (fixed seeds)."""

import os
import random
import shutil
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))


# ---------------------------------------------------------------- PNG

def chunk(kind, data, crc=None):
    body = kind + data
    value = zlib.crc32(body) if crc is None else crc
    return struct.pack(">I", len(data)) + body + struct.pack(">I", value & 0xFFFFFFFF)


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def pack_row(pixels, depth):
    """A row of pixels (tuples of samples) as bytes."""
    if depth >= 8:
        out = bytearray()
        for px in pixels:
            for s in px:
                out += struct.pack(">H", s) if depth == 16 else bytes([s])
        return bytes(out)
    out = bytearray()
    acc, bits = 0, 0
    for px in pixels:
        acc = (acc << depth) | px[0]
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prev, bpp):
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i] if prev is not None else 0
        c = prev[i - bpp] if prev is not None and i >= bpp else 0
        pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][kind]
        out.append((x - pred) & 0xFF)
    return bytes(out)


def scanlines(image, depth, channels, interlace, rng):
    """Filtered scanlines of the image (rows of sample tuples), each row with a filter of the cycle."""
    height, width = len(image), len(image[0])
    bpp = max(1, channels * depth // 8)
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    out = bytearray()
    n = 0
    for x0, y0, dx, dy in passes:
        rows = [[image[y][x] for x in range(x0, width, dx)] for y in range(y0, height, dy)]
        rows = [r for r in rows if r]
        prev = None
        for r in rows:
            packed = pack_row(r, depth)
            out += filter_row(n % 5 if rng is None else rng.randrange(5), packed, prev, bpp)
            prev = packed
            n += 1
    return bytes(out)


def png_bytes(image, color_type, depth, palette=None, trns=None, interlace=0, idat_parts=1, level=6,
              extra_before=b"", extra_after=b"", random_filters=None):
    height, width = len(image), len(image[0])
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, interlace)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra_before
    if palette is not None:
        out += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    data = zlib.compress(scanlines(image, depth, CHANNELS[color_type], interlace, random_filters), level)
    cuts = sorted(set([0, len(data)] + [len(data) * i // idat_parts for i in range(1, idat_parts)]))
    for a, b in zip(cuts, cuts[1:]):
        out += chunk(b"IDAT", data[a:b])
        if idat_parts > 1 and a == 0:
            out += chunk(b"IDAT", b"")  # an empty IDAT between the others
    return out + extra_after + chunk(b"IEND", b"")


def make_image(width, height, channels, depth, rng, smooth=False):
    top = (1 << depth) - 1
    image = []
    for y in range(height):
        row = []
        for x in range(width):
            if smooth:
                px = tuple(((x * 7 + y * 3 + c * 40) * top // (width * 7 + height * 3 + 120)) & top
                           for c in range(channels))
            else:
                px = tuple(rng.randint(0, top) for _ in range(channels))
            row.append(px)
        image.append(row)
    return image


def write_pngs(folder):
    rng = random.Random(4101)
    files = {}
    for depth in (1, 2, 4, 8, 16):
        for w, h in ((13, 7), (1, 1), (17, 3)):
            img = make_image(w, h, 1, depth, rng)
            files["grey%d_%dx%d.png" % (depth, w, h)] = png_bytes(img, 0, depth)
        files["grey%d_interlaced.png" % depth] = png_bytes(make_image(11, 9, 1, depth, rng), 0, depth, interlace=1)
    for depth in (8, 16):
        for ct, name in ((2, "rgb"), (4, "greyalpha"), (6, "rgba")):
            ch = CHANNELS[ct]
            files["%s%d_19x5.png" % (name, depth)] = png_bytes(make_image(19, 5, ch, depth, rng), ct, depth)
            files["%s%d_interlaced.png" % (name, depth)] = png_bytes(make_image(10, 10, ch, depth, rng), ct, depth,
                                                                     interlace=1)
    for depth in (1, 2, 4, 8):
        count = min(1 << depth, 200)
        palette = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(count)]
        trns = bytes(rng.randrange(256) for _ in range(count // 2 + 1))
        img = make_image(15, 6, 1, depth, rng)
        img = [[(v[0] % count,) for v in row] for row in img]
        files["palette%d_trns.png" % depth] = png_bytes(img, 3, depth, palette, trns)
        files["palette%d_interlaced.png" % depth] = png_bytes(img, 3, depth, palette, interlace=1)
    # Colour keys at the image's own depth.
    img = make_image(12, 4, 1, 16, rng)
    img[0][0], img[1][1], img[2][2] = (0x1234,), (0x12FF,), (0x1234,)
    files["grey16_key.png"] = png_bytes(img, 0, 16, trns=struct.pack(">H", 0x1234))
    img = make_image(12, 4, 1, 2, rng)
    files["grey2_key.png"] = png_bytes(img, 0, 2, trns=struct.pack(">H", 2))
    img = make_image(9, 9, 3, 8, rng)
    img[4][4] = img[0][3] = (10, 20, 30)
    files["rgb8_key.png"] = png_bytes(img, 2, 8, trns=struct.pack(">HHH", 10, 20, 30))
    img = make_image(9, 9, 3, 16, rng)
    img[4][4] = (1000, 2000, 3000)
    files["rgb16_key_interlaced.png"] = png_bytes(img, 2, 16, trns=struct.pack(">HHH", 1000, 2000, 3000), interlace=1)
    # Stored, fixed and dynamic deflate blocks; many IDAT chunks; the ancillary chunks read and kept.
    smooth = make_image(64, 48, 4, 8, rng, smooth=True)
    files["rgba8_stored.png"] = png_bytes(smooth, 6, 8, level=0, idat_parts=3)
    files["rgba8_many_idat.png"] = png_bytes(smooth, 6, 8, level=9, idat_parts=7, random_filters=random.Random(7))
    ancillary = (chunk(b"tEXt", b"Title\0Corpus") + chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"compressed text")) +
                 chunk(b"iTXt", b"Author\0\0\0en\0Autor\0Someone") + chunk(b"tIME", struct.pack(">HBBBBB", 2024, 5, 6, 7, 8, 9)) +
                 chunk(b"pHYs", struct.pack(">IIB", 2835, 2835, 1)) + chunk(b"bKGD", struct.pack(">HHH", 1, 2, 3)) +
                 chunk(b"prVt", b"private ancillary data"))
    files["rgb8_chunks.png"] = png_bytes(make_image(7, 7, 3, 8, rng), 2, 8, extra_before=ancillary)
    files["odd_1x31_interlaced.png"] = png_bytes(make_image(1, 31, 3, 8, rng), 2, 8, interlace=1)
    files["odd_33x2_interlaced.png"] = png_bytes(make_image(33, 2, 4, 8, rng), 6, 8, interlace=1)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return files


def differential_shapes():
    """Files that follow the decoder's rules where libpng is stricter or cuts a value: the seeds of the
    differential target, beside the PNG corpus (the graphics tests hold libpng to the corpus, not to
    these)."""
    rng = random.Random(4104)
    signature = b"\x89PNG\r\n\x1a\n"
    palette = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(16)]
    plte = chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    img = [[(v[0] % 16,) for v in row] for row in make_image(9, 5, 1, 4, rng)]
    ihdr = chunk(b"IHDR", struct.pack(">IIBBBBB", 9, 5, 4, 3, 0, 0, 0))
    idat = zlib.compress(scanlines(img, 4, 1, 0, None))
    rgb = make_image(11, 6, 3, 8, rng)
    rgb_data = zlib.compress(scanlines(rgb, 8, 3, 0, None))
    half = len(rgb_data) // 2
    grey = make_image(12, 4, 1, 2, rng)
    return {
        # No CRC is checked after an unknown ancillary chunk: the damaged tRNS counts.
        "palette4_damaged_trns_after_unknown.png":
            signature + ihdr + plte + chunk(b"prVt", b"private") + chunk(b"tRNS", bytes(range(0, 160, 10)), crc=0) +
            chunk(b"IDAT", idat) + chunk(b"IEND", b""),
        # The image data is joined from every IDAT chunk, wherever it lies.
        "rgb8_idat_split_by_text.png":
            signature + chunk(b"IHDR", struct.pack(">IIBBBBB", 11, 6, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", rgb_data[:half]) + chunk(b"tEXt", b"Title\0Between") + chunk(b"IDAT", rgb_data[half:]) +
            chunk(b"IEND", b""),
        # The palette counts wherever it lies, after the image data too.
        "palette4_plte_after_idat.png": signature + ihdr + chunk(b"IDAT", idat) + plte + chunk(b"IEND", b""),
        # Every tRNS counts, each in turn.
        "palette4_two_trns.png":
            signature + ihdr + plte + chunk(b"tRNS", bytes(range(0, 160, 10))) + chunk(b"tRNS", bytes([7, 77, 177])) +
            chunk(b"IDAT", idat) + chunk(b"IEND", b""),
        # A colour key beyond the image's depth matches no pixel.
        "grey2_key_beyond_depth.png":
            signature + chunk(b"IHDR", struct.pack(">IIBBBBB", 12, 4, 2, 0, 0, 0, 0)) +
            chunk(b"tRNS", struct.pack(">H", 4)) + chunk(b"IDAT", zlib.compress(scanlines(grey, 2, 1, 0, None))) +
            chunk(b"IEND", b""),
    }


# ---------------------------------------------------------------- GIF

class LsbBits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, bits):
        self.acc |= value << self.n
        self.n += bits
        while self.n >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.n -= 8

    def done(self):
        if self.n:
            self.out.append(self.acc & 0xFF)
        return bytes(self.out)


def lzw(indices, min_size, deferred_clear=False):
    clear, end = 1 << min_size, (1 << min_size) + 1
    bits = LsbBits()

    def reset():
        return {(-1, i): i for i in range(clear)}, end + 1, min_size + 1

    table, next_code, size = reset()
    bits.put(clear, size)
    prefix = indices[0]
    for k in indices[1:]:
        if (prefix, k) in table:
            prefix = table[(prefix, k)]
            continue
        bits.put(prefix, size)
        if next_code < 4096:
            table[(prefix, k)] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        elif not deferred_clear:
            bits.put(clear, size)
            table, next_code, size = reset()
        prefix = k
    bits.put(prefix, size)
    bits.put(end, size)
    return bits.done()


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        piece = data[i:i + 255]
        out += bytes([len(piece)]) + piece
    return bytes(out) + b"\0"


def table_bytes(colours):
    size = 2
    while size < len(colours):
        size *= 2
    padded = list(colours) + [(0, 0, 0)] * (size - len(colours))
    return b"".join(bytes(c) for c in padded), size.bit_length() - 2


class Frame:
    def __init__(self, left, top, width, height, indices, delay=0, disposal=0, transparent=None, local=None,
                 interlaced=False, user_input=False, gce=True, min_size=None, deferred_clear=False):
        self.__dict__.update(locals())
        del self.__dict__["self"]


def gif_bytes(width, height, colours, frames, version=b"89a", background=0, comment=True):
    table, exp = table_bytes(colours)
    out = b"GIF" + version + struct.pack("<HHBBB", width, height, 0x80 | 0x70 | exp, background, 0) + table
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    if comment:
        out += b"\x21\xFE" + sub_blocks(b"made by the corpus generator")
    for f in frames:
        if f.gce:
            packed = (f.disposal << 2) | (2 if f.user_input else 0) | (1 if f.transparent is not None else 0)
            out += b"\x21\xF9\x04" + struct.pack("<BHB", packed, f.delay, f.transparent or 0) + b"\0"
        packed = 0x40 if f.interlaced else 0
        local = b""
        count = len(colours)
        if f.local is not None:
            local, lexp = table_bytes(f.local)
            packed |= 0x80 | lexp
            count = len(f.local)
        out += b"\x2C" + struct.pack("<HHHHB", f.left, f.top, f.width, f.height, packed) + local
        rows = [f.indices[y * f.width:(y + 1) * f.width] for y in range(f.height)]
        if f.interlaced:
            order = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, f.height, step)]
            rows = [rows[y] for y in order]
        flat = [v for r in rows for v in r]
        min_size = f.min_size or max(2, (count - 1).bit_length())
        out += bytes([min_size]) + sub_blocks(lzw(flat, min_size, f.deferred_clear))
    return out + b"\x3B"


def palette(rng, n):
    return [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(n)]


def write_gifs(folder):
    rng = random.Random(4105)
    files = {}
    pal4, pal16, pal256 = palette(rng, 4), palette(rng, 16), palette(rng, 256)

    def noise(w, h, n):
        return [rng.randrange(n) for _ in range(w * h)]

    files["still.gif"] = gif_bytes(20, 10, pal16, [Frame(0, 0, 20, 10, noise(20, 10, 16), gce=False)])
    files["still_transparent.gif"] = gif_bytes(9, 9, pal4, [Frame(0, 0, 9, 9, noise(9, 9, 4), transparent=2)])
    files["still_87a.gif"] = gif_bytes(8, 5, pal4, [Frame(0, 0, 8, 5, noise(8, 5, 4), delay=7)], version=b"87a")
    files["interlaced.gif"] = gif_bytes(13, 21, pal16, [Frame(0, 0, 13, 21, noise(13, 21, 16), interlaced=True)])
    files["interlaced_1x10.gif"] = gif_bytes(1, 10, pal16, [Frame(0, 0, 1, 10, list(range(10)), interlaced=True)])
    files["full_table.gif"] = gif_bytes(120, 100, pal256, [Frame(0, 0, 120, 100, noise(120, 100, 256))])
    files["deferred_clear.gif"] = gif_bytes(120, 100, pal256,
                                            [Frame(0, 0, 120, 100, noise(120, 100, 256), deferred_clear=True)])
    files["runs.gif"] = gif_bytes(64, 64, pal4, [Frame(0, 0, 64, 64, [(i // 97) % 4 for i in range(64 * 64)])])
    files["animated_disposal.gif"] = gif_bytes(16, 12, pal16, [
        Frame(0, 0, 16, 12, noise(16, 12, 16), delay=10),
        Frame(2, 2, 6, 5, noise(6, 5, 16), delay=20, disposal=1, transparent=3),
        Frame(4, 3, 8, 6, noise(8, 6, 16), delay=30, disposal=3),
        Frame(0, 0, 5, 4, noise(5, 4, 8), delay=40, disposal=2, local=palette(rng, 8)),
        Frame(10, 8, 6, 4, noise(6, 4, 16), delay=50, transparent=0, interlaced=True),
    ])
    files["animated_stop.gif"] = gif_bytes(6, 6, pal4, [
        Frame(0, 0, 6, 6, noise(6, 6, 4), delay=10),
        Frame(1, 1, 3, 3, noise(3, 3, 4), delay=0),
        Frame(0, 0, 6, 6, noise(6, 6, 4), delay=10),
    ])
    files["animated_user_input.gif"] = gif_bytes(4, 4, pal4, [
        Frame(0, 0, 4, 4, noise(4, 4, 4), delay=0, user_input=True),
        Frame(0, 0, 4, 4, noise(4, 4, 4), delay=5),
    ])
    files["past_screen.gif"] = gif_bytes(10, 8, pal16, [
        Frame(6, 5, 9, 7, noise(9, 7, 16), delay=10, transparent=1),
        Frame(9, 0, 4, 12, noise(4, 12, 16), delay=10, disposal=2),
    ])
    files["local_only_colours.gif"] = gif_bytes(7, 7, pal4, [
        Frame(0, 0, 7, 7, noise(7, 7, 32), local=palette(rng, 32)),
    ])
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return files


# ---------------------------------------------------------------- BMP

def bmp_bytes(image, bits, top_down=False, palette=None, header_size=40, compression=0):
    """image: rows of (r, g, b) (or palette indexes for bits <= 8, or 565 values for 16 bits)."""
    height, width = len(image), len(image[0])
    rows = []
    for row in image:
        if bits <= 8:
            data = pack_row([(v,) for v in row], bits)
        elif bits == 16:
            data = b"".join(struct.pack("<H", v) for v in row)
        else:
            data = b"".join(bytes([b, g, r] + ([0x7F] if bits == 32 else [])) for r, g, b in row)
        rows.append(data + b"\0" * (-len(data) % 4))
    if not top_down:
        rows.reverse()
    pixels = b"".join(rows)
    table = b"".join(bytes([b, g, r, 0]) for r, g, b in (palette or []))
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F) if compression == 3 else b""
    info = struct.pack("<IiiHHIIiiII", header_size, width, -height if top_down else height, 1, bits, compression,
                       len(pixels), 2835, 2835, len(palette or []) if bits <= 8 and palette and len(palette) < (1 << bits) else 0, 0)
    info += b"\0" * (header_size - 40)
    offset = 14 + len(info) + len(masks) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + masks + table + pixels


def write_bmps(folder):
    rng = random.Random(4103)
    files = {}

    def rgb_image(w, h):
        return [[(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(w)] for _ in range(h)]

    for bits in (1, 4, 8):
        count = 1 << bits if bits < 8 else 100
        pal = palette(rng, count)
        idx = [[rng.randrange(count) for _ in range(10)] for _ in range(5)]
        twin = [[pal[v] for v in row] for row in idx]
        for top_down in (False, True):
            name = "indexed%d_%s" % (bits, "topdown" if top_down else "bottomup")
            files[name] = (bmp_bytes(idx, bits, top_down, pal), twin)
    for bits in (24, 32):
        for w in (3, 1, 9):
            img = rgb_image(w, 4)
            for top_down in (False, True):
                files["rgb%d_w%d_%s" % (bits, w, "topdown" if top_down else "bottomup")] = (bmp_bytes(img, bits, top_down), img)
    img = rgb_image(5, 3)
    files["rgb24_v5header"] = (bmp_bytes(img, 24, header_size=124), img)
    values = [[rng.randrange(65536) for _ in range(7)] for _ in range(3)]
    values[0][0] = 0x07E0
    twin = [[((v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3) for v in row] for row in values]
    files["rgb16_565"] = (bmp_bytes(values, 16), twin)
    files["rgb16_bitfields"] = (bmp_bytes(values, 16, compression=3), twin)
    for name, (data, twin) in files.items():
        with open(os.path.join(folder, name + ".bmp"), "wb") as f:
            f.write(data)
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(png_bytes([[tuple(px) for px in row] for row in twin], 2, 8))
    return {name + ".bmp": data for name, (data, _) in files.items()}


# ---------------------------------------------------------------- .api seeds

def api_seeds():
    """Small hand-coded images: a single colour square, runs, and a frame with an alpha plane."""
    single = struct.pack("<IHHBBH", 0x00495041, 2, 2, 1, 0, 1) + b"\x00\xF8\x03" + b"\0" * 4
    runs = struct.pack("<IHHBBH", 0x00495041, 4, 1, 1, 0, 2) + b"\x11\x11\x22\x22\x01\x80\x00" + b"\0" * 4
    # 2 x 2, two frames of one colour; alpha levels 16 and 0: runs in frame 0, a square in frame 1.
    alpha = (struct.pack("<IHHBBH", 0x00495041, 2, 2, 2, 2, 1) + b"\x34\x12" + b"\x03\x03" + b"\x10\x00" +
             b"\x01\x81\xA0" + struct.pack("<II", 100, 0))
    return {"single.api": single, "runs.api": runs, "two_frames_alpha.api": alpha}


# ---------------------------------------------------------------- GUI resource archive seeds

def container(tag, blocks):
    """A block container with the short header: blocks are (kind, kind header bytes, data)."""
    out = tag + struct.pack("<III", 16, 4, len(blocks))
    for kind, header, data in blocks:
        out += struct.pack("<III", kind, 12 + len(header) + len(data), len(header)) + header + data
    return out


def keyed(ident, set_, variant, data):
    return (0x300, struct.pack("<IiiiI", len(data), ident, set_, variant, 0), data)


def named(name, data):
    header = struct.pack("<I", len(data)) + name.encode() + b"\0"
    return (0x100, header + b"\0" * (-len(header) % 4), data)


def resource_seeds(api):
    record = bytes([0x03, 0, 0, 0, 0, 0]) + struct.pack("<I", 0x1234) + bytes([31]) + b"text\0" + struct.pack("<I", 7)
    return {
        "records.vel": container(b"VELi", [keyed(0x10, -1, -1, record), keyed(0x10, 2, -1, b"\x02\0\0\0\0\0\x11"),
                                           keyed(0x11, -1, 5, b"x" * 40 + b"\0")]),
        "named.vel": container(b"VELi", [named("single.api", api["single.api"]),
                                         named("two_frames_alpha.api", api["two_frames_alpha.api"]),
                                         named("beep.wav", b"RIFF" + bytes(20)), named("empty.wav", b"")]),
    }


def refill(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)


def main():
    data = os.path.join(ROOT, "tests", "data", "graphics")
    corpus = os.path.join(ROOT, "fuzz", "corpus")
    written = {}
    for kind, writer in (("png", write_pngs), ("gif", write_gifs), ("bmp", write_bmps)):
        folder = os.path.join(data, kind)
        refill(folder)
        written[kind] = writer(folder)
    written["png_differential"] = dict(written["png"], **differential_shapes())
    written["api"] = api_seeds()
    written["resource_archive"] = resource_seeds(written["api"])
    # The seeds added by hand beside the generated ones (files that once found a fault) stay.
    for kind, files in written.items():
        folder = os.path.join(corpus, "fuzz_" + kind)
        os.makedirs(folder, exist_ok=True)
        for name, content in files.items():
            if len(content) <= 4096:
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(content)


if __name__ == "__main__":
    main()
