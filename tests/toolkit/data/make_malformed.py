#!/usr/bin/env python3
"""Writes the bitmap files that the toolkit's loader must refuse into
malformed/, each named for its fault. The files are kept in the repository;
run this only to remake them."""
import os
import struct

def bitmap(width=4, height=2, bits=8, compression=0, planes=1, colors_used=0,
           header_size=40, offset=None, table=None, pixels=None, signature=b"BM"):
    if table is None:
        count = colors_used or (1 << bits if bits <= 8 else 0)
        table = b"".join(struct.pack("<BBBB", g & 255, g & 255, g & 255, 0) for g in range(count))
    stride = (abs(width) * bits + 31) // 32 * 4
    if pixels is None:
        pixels = bytes(stride * abs(height)) if abs(width) * abs(height) < 1 << 20 else b""
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, planes, bits, compression,
                       len(pixels), 2835, 2835, colors_used, 0)
    info += bytes(max(0, header_size - 40))
    if offset is None:
        offset = 14 + header_size + len(table)
    body = info + table + pixels
    return signature + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body

good = bitmap()
fixtures = {
    "empty_file.bmp": b"",
    "not_a_bitmap.bmp": b"GIF89a\x04\x00\x02\x00 this is not a Windows bitmap\n",
    "truncated_header.bmp": good[:30],
    "truncated_colour_table.bmp": good[:14 + 40 + 100],
    "truncated_pixels.bmp": good[:-3],
    "core_header_12_bytes.bmp": b"BM" + struct.pack("<IHHI", 14 + 12 + 6 + 8, 0, 0, 14 + 12 + 6)
        + struct.pack("<IHHHH", 12, 4, 2, 1, 1) + bytes(6) + bytes(8),
    "header_size_unknown.bmp": bitmap(header_size=64),
    "bits_16_per_pixel.bmp": bitmap(bits=16),
    "bits_32_per_pixel.bmp": bitmap(bits=32),
    "bits_7_per_pixel.bmp": bitmap(bits=7, table=b""),
    "rle8_compressed.bmp": bitmap(compression=1, pixels=b"\x04\x01\x00\x00\x04\x02\x00\x01"),
    "rle4_compressed.bmp": bitmap(bits=4, compression=2, pixels=b"\x04\x12\x00\x00\x04\x34\x00\x01"),
    "bitfields_compressed.bmp": bitmap(bits=16, compression=3, header_size=52),
    "top_down_rows.bmp": bitmap(height=-2),
    "zero_width.bmp": bitmap(width=0),
    "zero_height.bmp": bitmap(height=0),
    "negative_width.bmp": bitmap(width=-4),
    "planes_not_one.bmp": bitmap(planes=2),
    "colour_table_too_long.bmp": bitmap(colors_used=257),
    "pixel_offset_inside_header.bmp": bitmap(offset=20),
    "pixel_offset_beyond_end.bmp": bitmap(offset=1_000_000_000),
    "dimensions_beyond_limit.bmp": bitmap(width=0x7FFFFFFF, height=0x7FFFFFFF, bits=24),
    "image_bytes_beyond_limit.bmp": bitmap(width=200_000, height=200_000, bits=24),
}
folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "malformed")
for name, data in fixtures.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
