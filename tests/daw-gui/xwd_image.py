"""Grabs of a window's pixels (xwd, from x11-apps) read without any image library,
and PNG files of them for people to look at (zlib is in Python's standard library).

An XWD file is a header of 25 big-endian 32-bit numbers, the window's name, a
colour table and the pixel rows. On a 24-bit TrueColor screen (the private
display's) each pixel is 32 bits (24 in some grabs); the header's masks say
where red, green and blue are, and its byte order how the bytes are stored."""

import struct
import subprocess
import time
import zlib
from dataclasses import dataclass


@dataclass
class Image:
    width: int
    height: int
    rgb: bytes  # width * height * 3, rows top to bottom
    taken: float = 0.0  # time.monotonic() half-way through the grab

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def crop(self, x, y, w, h):
        rows = [self.rgb[3 * ((y + r) * self.width + x): 3 * ((y + r) * self.width + x + w)] for r in range(h)]
        return Image(w, h, b"".join(rows), self.taken)

    def save_png(self, path):
        raw = b"".join(b"\x00" + self.rgb[3 * self.width * y: 3 * self.width * (y + 1)] for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def _byte_of(mask, byte_order, bytes_per_pixel):
    """Which of a pixel's stored bytes holds the channel of this 8-bit mask."""
    shift = (mask & -mask).bit_length() - 1
    if mask >> shift != 0xFF or shift % 8:
        raise ValueError(f"a colour mask this reader does not know: {mask:#x}")
    return shift // 8 if byte_order == 0 else bytes_per_pixel - 1 - shift // 8


def read_xwd(data, taken=0.0):
    fields = struct.unpack(">25I", data[:100])
    (header_size, version, pixmap_format, depth, width, height, _xoffset, byte_order, _unit, _bit_order,
     _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask,
     _bits_per_rgb, _cmap_entries, ncolors) = fields[:20]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError(f"an XWD grab this reader does not know: version {version}, format {pixmap_format}, "
                         f"{bits_per_pixel} bits a pixel, depth {depth}")
    size = bits_per_pixel // 8
    start = header_size + 12 * ncolors
    rows = b"".join(data[start + y * bytes_per_line: start + y * bytes_per_line + size * width] for y in range(height))
    out = bytearray(width * height * 3)
    for channel, mask in enumerate((red_mask, green_mask, blue_mask)):
        out[channel::3] = rows[_byte_of(mask, byte_order, size)::size]
    return Image(width, height, bytes(out), taken)


def grab(env, window):
    """The window's pixels as they are on the screen now (xwd -id); taken = the grab's midpoint."""
    before = time.monotonic()
    out = subprocess.run(["xwd", "-silent", "-id", str(window)], env=env, capture_output=True, timeout=20)
    after = time.monotonic()
    if out.returncode != 0:
        raise RuntimeError(f"xwd of window {window:#x}: status {out.returncode}: {out.stderr.decode().strip()}")
    return read_xwd(out.stdout, 0.5 * (before + after))
