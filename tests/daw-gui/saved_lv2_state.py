"""Mix as the LV2 plug-in saved it in an Ardour session, read from the files.

Ardour keeps each LV2 plug-in's state in <session>/plugins/<processor id>/<dir>/state.ttl,
<dir> named by the processor's <lv2 state-dir="..."> in the session file. The
plug-in stores one string, <uri>:StateString: "<size>.<text>", the text a
base-64 of its own (alphabet ".A-Za-z0-9+", 6 bits a character, least
significant bits first) of a block that is "VC2!", a 32-bit length, and the
state as XML with <PARAM id="mix" value="..."/>."""

import re
import struct
import xml.etree.ElementTree as ET
from pathlib import Path

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode_block(text):
    size_text, _, encoded = text.partition(".")
    size = int(size_text)
    out = bytearray(size)
    for i, ch in enumerate(encoded):
        value = ALPHABET.index(ch)
        for k in range(6):
            bit = 6 * i + k
            if bit // 8 < size and (value >> k) & 1:
                out[bit // 8] |= 1 << (bit % 8)
    return bytes(out)


def mix_in_block(block):
    if block[:4] != b"VC2!":
        raise ValueError(f"the saved state does not start with VC2!: {block[:16]!r}")
    length = struct.unpack("<I", block[4:8])[0]
    root = ET.fromstring(block[8: 8 + length].rstrip(b"\0"))
    for param in root.iter("PARAM"):
        if param.get("id") == "mix":
            return float(param.get("value"))
    raise ValueError("the saved state has no mix")


def saved_mix(session_file: Path, uri):
    """Mix in percent as saved for the (one) LV2 processor with this URI."""
    text = session_file.read_text()
    processor = re.search(rf'<Processor id="(\d+)"[^>]*unique-id="{re.escape(uri)}"', text)
    if not processor:
        raise ValueError(f"no processor {uri} in {session_file}")
    after = text[processor.end():]
    state_dir = re.search(r'<lv2 [^>]*state-dir="([^"]+)"', after).group(1)
    ttl = (session_file.parent / "plugins" / processor.group(1) / state_dir / "state.ttl").read_text()
    string = re.search(rf'<{re.escape(uri)}:StateString>\s+"([^"]*)"', ttl).group(1)
    return mix_in_block(decode_block(string))
