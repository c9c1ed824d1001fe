"""An independent reader of login answers, written from the published TEA and plain pow().

Reads commands from standard input, answers one line each:
  keypair <p hex> <g>               -> "<y hex> <Y hex>"   a fresh private exponent and its public value
  decrypt <p hex> <y hex> <answer>  -> "OK <credential text as hex>" or "ERROR <reason>"
The first line of output is "READY" once TEA reproduces its published vectors, else "BROKEN".
"""
import secrets
import struct
import sys

MASK = 0xFFFFFFFF
DELTA = 0x9E3779B9


def encipher(y, z, k):
    s = 0
    for _ in range(32):
        s = (s + DELTA) & MASK
        y = (y + ((((z << 4) + k[0]) ^ (z + s) ^ ((z >> 5) + k[1])) & MASK)) & MASK
        z = (z + ((((y << 4) + k[2]) ^ (y + s) ^ ((y >> 5) + k[3])) & MASK)) & MASK
    return y, z


def decipher(y, z, k):
    s = (DELTA * 32) & MASK
    for _ in range(32):
        z = (z - ((((y << 4) + k[2]) ^ (y + s) ^ ((y >> 5) + k[3])) & MASK)) & MASK
        y = (y - ((((z << 4) + k[0]) ^ (z + s) ^ ((z >> 5) + k[1])) & MASK)) & MASK
        s = (s - DELTA) & MASK
    return y, z


# Key words, plaintext words, ciphertext words of the algorithm's published test vectors.
VECTORS = [
    ((0, 0, 0, 0), (0, 0), (0x41EA3A0A, 0x94BAA940)),
    ((0, 0, 0, 0), (0x01020304, 0x05060708), (0x6A2F9CF3, 0xFCCF3C55)),
    ((0x01234567, 0x12345678, 0x23456789, 0x3456789A), (0, 0), (0x34E943B0, 0x900F5DCB)),
    ((0x01234567, 0x12345678, 0x23456789, 0x3456789A), (0x01020304, 0x05060708), (0x773DC179, 0x878A81C0)),
]


def vectors_hold():
    return all(encipher(*p, k) == c and decipher(*c, k) == p for k, p, c in VECTORS)


def decrypt(p, y, answer):
    if answer.count("-") != 1:
        return "ERROR the answer does not hold exactly one '-'"
    public_text, cipher_text = answer.split("-")
    if not public_text or public_text != format(int(public_text, 16), "x"):
        return "ERROR the public value is not lower-case hex without leading zeros"
    public = int(public_text, 16)
    if not 1 < public < p:
        return "ERROR the public value is out of range"
    if not cipher_text or len(cipher_text) % 16 or cipher_text != cipher_text.lower():
        return "ERROR the ciphertext is not lower-case hex of whole blocks"
    # The key is read from the secret written without leading zeros.
    key_text = format(pow(public, y, p), "x")[:32]
    key = struct.unpack("<4I", bytes.fromhex(key_text))
    data = bytes.fromhex(cipher_text)
    plain = bytearray()
    previous = (0, 0)
    for offset in range(0, len(data), 8):
        c = struct.unpack("<2I", data[offset:offset + 8])
        y0, z0 = decipher(c[0], c[1], key)
        if previous[0] != 0:
            y0, z0 = y0 ^ previous[0], z0 ^ previous[1]
        previous = c
        plain += struct.pack("<2I", y0, z0)
    length = int.from_bytes(plain[8:12], "big")
    total = (length + 12) // 8 * 8 + 8
    if total != len(plain):
        return "ERROR the plaintext length does not match the announced text length"
    if plain[12 + length:] != b" " * (total - 12 - length):
        return "ERROR the padding is not spaces"
    return "OK " + bytes(plain[12:12 + length]).hex()


def main():
    print("READY" if vectors_hold() else "BROKEN", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "keypair":
            p, g = int(words[1], 16), int(words[2])
            y = secrets.randbelow(p - 3) + 2
            print(format(y, "x"), format(pow(g, y, p), "x"), flush=True)
        elif words[0] == "decrypt":
            print(decrypt(int(words[1], 16), int(words[2], 16), words[3] if len(words) > 3 else ""), flush=True)
        else:
            print("ERROR unknown command", flush=True)


main()
