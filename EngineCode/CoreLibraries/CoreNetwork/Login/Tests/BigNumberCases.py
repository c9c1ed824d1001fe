"""Prints big-number cases with the answers of Python's integers, one per line:

  str <base> <input text> <canonical text> <hex>   text in a base, read and written back
  add|mul|rem <a> <b> <result>                     signed hex; rem truncates towards zero
  udiv <a> <b> <quotient> <remainder>              magnitudes
  mulu <a> <decimal 32-bit v> <result>
  q2exp <a> <decimal n> <result>                   magnitude shifted right, sign kept
  powm <base> <exponent> <modulus> <result>        reduced towards zero at every step

Usage: BigNumberCases.py <seed> <cases per kind>
"""
import random
import sys

DIGITS = "0123456789abcdefghijklmnopqrstuvwxyz"
B = 1 << 30


def hexs(v):
    return "-" + format(-v, "x") if v < 0 else format(v, "x")


def in_base(v, base):
    if v == 0:
        return "0"
    sign, v = ("-", -v) if v < 0 else ("", v)
    out = []
    while v:
        v, d = divmod(v, base)
        out.append(DIGITS[d])
    return sign + "".join(reversed(out))


def trunc_rem(a, b):
    r = abs(a) % abs(b)
    return -r if a < 0 else r


def number(rng, max_bits=1100, signed=True):
    kind = rng.randrange(8)
    if kind == 0:
        bits = rng.choice([0, 1, 29, 30, 31, 59, 60, 61, 90, 120])
        v = (1 << bits) - rng.choice([0, 1])
    elif kind == 1:
        # Words that are all ones or all zeros, where carries and borrows run far.
        words = rng.randrange(1, 40)
        v = 0
        for _ in range(words):
            v = v * B + rng.choice([0, B - 1, 1, B // 2])
    else:
        v = rng.getrandbits(rng.randrange(1, max_bits))
    if signed and rng.random() < 0.5:
        v = -v
    return v


def structured(rng, words):
    v = 0
    for _ in range(words):
        v = v * B + rng.choice([0, 1, B // 2 - 1, B // 2, B - 2, B - 1, rng.randrange(B)])
    return v


def needs_add_back(u, v):
    """True when long division of u by v in base 2^30 (two-digit estimate) must add back."""
    vd = []
    while v:
        vd.append(v % B)
        v //= B
    n = len(vd)
    if n < 2:
        return False
    s = 30 - vd[-1].bit_length()
    vn = [((x << s) | 0) for x in vd]
    vv = sum(d << (30 * i) for i, d in enumerate(vd)) << s
    vn = [(vv >> (30 * i)) % B for i in range(n)]
    uu = u << s
    un = [(uu >> (30 * i)) % B for i in range((u.bit_length() + s) // 30 + 2)]
    m = len(un) - n - 1
    if m < 0:
        return False
    for j in range(m, -1, -1):
        top = un[j + n] * B + un[j + n - 1]
        qhat, rhat = divmod(top, vn[n - 1])
        while qhat >= B or qhat * vn[n - 2] > rhat * B + un[j + n - 2]:
            qhat -= 1
            rhat += vn[n - 1]
            if rhat >= B:
                break
        part = sum(d << (30 * i) for i, d in enumerate(un[j:j + n + 1]))
        rest = part - qhat * vv
        if rest < 0:
            return True
        for i in range(n + 1):
            un[j + i] = (rest >> (30 * i)) % B
    return False


def main():
    rng = random.Random(int(sys.argv[1]))
    count = int(sys.argv[2])
    out = []
    for _ in range(count):
        base = rng.randrange(2, 37)
        v = number(rng, 700)
        text = in_base(v, base)
        shown = text.upper() if rng.random() < 0.3 else text
        out.append(f"str {base} {shown} {text} {hexs(v)}")
    for _ in range(count):
        a, b = number(rng), number(rng)
        if rng.random() < 0.2:
            b = -a + rng.choice([0, 1, -1])
        out.append(f"add {hexs(a)} {hexs(b)} {hexs(a + b)}")
        out.append(f"mul {hexs(a)} {hexs(b)} {hexs(a * b)}")
        out.append(f"mulu {hexs(a)} {b & 0xFFFFFFFF} {hexs(a * (b & 0xFFFFFFFF))}")
        n = rng.randrange(0, 200)
        shifted = abs(a) >> n
        out.append(f"q2exp {hexs(a)} {n} {hexs(-shifted if a < 0 else shifted)}")
        if b != 0:
            out.append(f"rem {hexs(a)} {hexs(b)} {hexs(trunc_rem(a, b))}")
            out.append(f"udiv {hexs(abs(a))} {hexs(abs(b))} {hexs(abs(a) // abs(b))} {hexs(abs(a) % abs(b))}")
    # Divisions whose quotient digit estimate is one too large even after its correction.
    found = 0
    while found < max(10, count // 10):
        v = structured(rng, rng.randrange(2, 6))
        u = structured(rng, rng.randrange(3, 10))
        if v and needs_add_back(u, v):
            found += 1
            out.append(f"udiv {hexs(u)} {hexs(v)} {hexs(u // v)} {hexs(u % v)}")
            out.append(f"rem {hexs(-u)} {hexs(v)} {hexs(trunc_rem(-u, v))}")
    for _ in range(count):
        m = abs(number(rng, 1100, False))
        if m < 2:
            m = 3 + rng.getrandbits(64)
        if rng.random() < 0.2:
            m = -m
        b = number(rng, 1100)
        e = rng.getrandbits(rng.randrange(1, 300))
        r = pow(abs(b), e, abs(m))
        if b < 0 and e % 2 == 1:
            r = -r
        out.append(f"powm {hexs(b)} {hexs(e)} {hexs(m)} {hexs(r)}")
    print("\n".join(out))


main()
