#!/usr/bin/env python3
"""Prints the parameter values of a Fretlark state saved by an LV2 host.

    saved-state-values.py STATE.TTL

The LV2 plug-in stores its whole state as one string in the framework's
base-64 form: "<byte count>.<characters>", each character six bits, lowest
bits first. The bytes are the framework's wrapped XML ("VC2!", a 32-bit
length, the text). Prints one "id=value" line per parameter.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode(text):
    count, characters = text.split(".", 1)
    data, bits, held = bytearray(), 0, 0
    for character in characters:
        bits |= ALPHABET.index(character) << held
        held += 6
        while held >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            held -= 8
    return bytes(data[: int(count)])


def state_values(path):
    """The parameter values of a saved state, by parameter ID."""
    turtle = open(path, encoding="utf-8").read()
    match = re.search(r':StateString>\s+"([^"]+)"', turtle)
    if not match:
        sys.exit("no Fretlark state in " + path)
    data = decode(match.group(1))
    if data[:4] != b"VC2!":
        sys.exit("the state is not the framework's wrapped XML")
    length = int.from_bytes(data[4:8], "little")
    root = ElementTree.fromstring(data[8 : 8 + length].rstrip(b"\0"))
    return {parameter.get("id"): float(parameter.get("value")) for parameter in root.iter("PARAM")}


def main():
    for identifier, value in state_values(sys.argv[1]).items():
        print(f"{identifier}={value!r}")


if __name__ == "__main__":
    main()
