"""What the packet peers of the network tests share: the frame layout and their report lines."""
import struct
import zlib


def say(text):
    print(text, flush=True)


def frame(payload, control=False):
    """One frame: a big-endian word of the payload length + 4 (top bit for control frames), the
    payload's CRC-32, the payload."""
    word = len(payload) + 4
    if control:
        word |= 0x80000000
    return struct.pack(">II", word, zlib.crc32(payload) & 0xFFFFFFFF) + payload
