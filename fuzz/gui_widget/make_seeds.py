#!/usr/bin/env python3
# Writes the seed records of fuzz_widget_record: a type byte, a flags byte, then a widget record.
# Run from anywhere; it rewrites fuzz/corpus/fuzz_widget_record.
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "corpus", "fuzz_widget_record")


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def record(type_code, flags, mask, binding, body):
    return bytes([type_code, flags]) + u32(mask) + struct.pack("<H", binding) + body


seeds = {
    # id, type, text, placement, size
    "text_box": record(4, 0, 0x6023, 0x1, u32(0x1234) + bytes([4]) + b"Hello\0" + u32(10) + u32(5) + u32(0x00140064)),
    # actions: two actions, one with two arguments; children
    "actions": record(8, 2, 0x0E, 0, bytes([8]) + u32(2) + u32(8) + u32(0x10) + u32(0x40) + u32(1) + u32(2) +
                      u32(0) + u32(2) + u32(0x20) + u32(0x30) + u32(2) + u32(5) + u32(6)),
    # slider maximum, base, option byte
    "slider": record(17, 0, 0x1C02, 0, bytes([17, 3]) + u32(40) + u32(10)),
    # gradient: colour pair, extended 2D mode, directions and percents
    "gradient": record(33, 1, 0x80280002, 0, bytes([33]) + u32(0xFF000000) + u32(0xFF00FF00) + u32(0xFFFF0000) +
                       u32(0xFF0000FF) + u32(0xE000) + bytes([1]) + u32(0xFFFFFFFF) + u32(1) + u32(10) + u32(90)),
    # two-dimensional gradient whose direction x is the most negative 32-bit value
    "gradient_most_negative_direction": record(33, 1, 0x80280002, 0, bytes([33]) + u32(0xFF000000) + u32(0xFF00FF00) +
                                               u32(0xFFFF0000) + u32(0xFF0000FF) + u32(0xE000) + bytes([1]) +
                                               u32(0x80000000) + u32(0) + u32(10) + u32(90)),
    # linear gradient whose end percent puts its end two billion widths away
    "gradient_far_percent": record(33, 1, 0x80280002, 0, bytes([33]) + u32(0xFF000000) + u32(0xFF00FF00) +
                                   u32(0xFFFF0000) + u32(0xFF0000FF) + u32(0xE000) + bytes([1]) + u32(1) + u32(0) +
                                   u32(0) + u32(0x7FFFFFFF)),
    # multi-line edit box
    "edit_box_multi_line": record(14, 0, 0x400002, 0, bytes([14]) + u32(1)),
    # table with margins, size, table values and generated cells
    "table": record(34, 2, 0x80004002, 0, bytes([34]) + u32(0x00300040) + u32(0x80841) + u32(1) + u32(2) + u32(3) +
                    u32(4) + u32(2) + u32(3) + bytes([1]) + u32(2)),
    # a Set with its own section
    "set": record(5, 0, 0x200002, 0, bytes([5]) + u32(3) + u32(4) + u32(0x1F) + b"one\0two\0" + u32(1) + u32(2) +
                  u32(3)),
    # font lists
    "font": record(16, 0, 0x80000002, 0, bytes([16]) + u32(0x1800000) + u32(2) + b"Sans\0Bold\0" + u32(1) + b"Mono\0"),
    # style values
    "style": record(15, 0, 0x1E6002, 0, bytes([15]) + u32(1) + u32(2) + u32(0xFFFFFFFF) + u32(5) + u32(6) + u32(7)),
}

os.makedirs(out, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
