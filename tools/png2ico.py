#!/usr/bin/env python3
"""Packs PNG images into one Windows .ico (PNG-compressed entries, as Windows
Vista and later read them).  Usage: png2ico.py OUT.ico IN.png [IN.png ...]"""
import struct
import sys

images = [open(p, 'rb').read() for p in sys.argv[2:]]
out = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for data in images:
    width, height = struct.unpack('>II', data[16:24])  # from the IHDR chunk
    out += struct.pack('<BBBBHHII', width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
open(sys.argv[1], 'wb').write(out + b''.join(images))
