#!/usr/bin/env python3
"""Prints the record types of a client demo file, one per line; exits 1 when a record is cut."""
import struct
import sys

# Payload sizes of the fixed-size records; the others carry a 32-bit size first.
FIXED = {1: 1, 2: 1, 5: 4, 6: 8, 9: 0, 100: 17, 101: 4, 102: 28}

data = open(sys.argv[1], 'rb').read()
offset = 0
while offset < len(data):
    if offset + 10 > len(data):
        sys.exit(1)
    (kind,) = struct.unpack_from('<H', data, offset)
    offset += 10
    if kind in FIXED:
        size = FIXED[kind]
    elif kind in (3, 4):
        size = 1 + 4 + struct.unpack_from('<I', data, offset + 1)[0]
    else:
        size = 4 + struct.unpack_from('<I', data, offset)[0]
    offset += size
    if offset > len(data):
        sys.exit(1)
    print(kind)
