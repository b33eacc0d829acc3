#!/usr/bin/python3
"""Writes expansion_oracle.tsv, for the digits every float formatting starts
from and for reading numbers back, computed with the decimal module:

  E <value> <digits> <exponent>   the exact binary value rounded half to even
                                  to 18 significant digits: 0.<digits> x
                                  10^<exponent>, trailing zeros dropped
  R <text> <value>                a number written with a "," decimal
                                  separator and the double nearest it

Values are written as repr() of the double. Run once from this folder:
/usr/bin/python3 gen_expansion_oracle.py > expansion_oracle.tsv
"""
import random
import struct
from decimal import Decimal, ROUND_HALF_EVEN, getcontext

getcontext().prec = 1200


def expansion(x):
    d = Decimal(x)
    r = d.quantize(Decimal(1).scaleb(d.adjusted() - 17), ROUND_HALF_EVEN)
    digits = str(r.as_tuple().digits and int(r.scaleb(-r.as_tuple().exponent))).rstrip("0")
    return digits, r.adjusted() + 1


def from_bits(exponent, mantissa):
    return struct.unpack("<d", struct.pack("<Q", (exponent << 52) | mantissa))[0]


def doubles(rng):
    # Every binary exponent, the edges of the integer arithmetic's ranges most.
    for biased in range(0, 2047):
        for _ in range(2):
            yield from_bits(biased, rng.getrandbits(52))
    for biased in list(range(1075 - 130, 1075 - 118)) + list(range(1075 - 66, 1075 - 56)) + list(range(1075 - 2, 1075 + 14)):
        for _ in range(40):
            yield from_bits(biased, rng.getrandbits(52))
        yield from_bits(biased, 0)
        yield from_bits(biased, (1 << 52) - 1)
    # Ties at the 18th digit: k / 2^j with 19 significant digits, k odd.
    for j in range(1, 28):
        low, high = -(-10**18 // 5**j), min((10**19 - 1) // 5**j, 2**53 - 1)
        if low > high:
            continue
        for _ in range(20):
            yield (rng.randint(low, high) | 1) / 2**j
    # Amounts of the kind reports print, and their products by a rate.
    for _ in range(600):
        cents = Decimal(rng.randint(0, 10**9)).scaleb(-rng.randint(0, 4))
        yield float(cents)
        yield float(cents) * 1.1
    for p in range(-30, 25):
        yield 10.0**p
        yield float(Decimal(10) ** p)
    yield from [2.675, 1.005, 0.1, 0.3, 999.25, 1e23, 2.0**64 - 2048, 2.0**64, 2.0**63 + 1024, 9007199254740991.0]


def texts(rng):
    for _ in range(1500):
        digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 18)))
        point = rng.randint(0, len(digits))
        text = digits[:point] + "," + digits[point:] if rng.random() < 0.8 else digits
        if text == ",":
            continue
        sign = rng.choice(["", "", "-", "+"])
        yield sign + text
    for _ in range(300):
        whole = rng.randint(0, 10**rng.randint(0, 12))
        yield "%d,%0*d" % (whole, 2, rng.randint(0, 99))
    yield from ["0", "-0", "0,0", ",5", "5,", "0,1", "0,000000000000000000001", "1234567890,12345",
                "123456789012345", "1234567890123456", "9007199254740993", "0,30000000000000004",
                " 7,25 ", "00000000000000000000012,5", "0,0000000000000000000001234"]


def main():
    rng = random.Random(20261213)
    for x in doubles(rng):
        if x != x or x in (float("inf"), float("-inf")) or x == 0:
            continue
        x = abs(x)
        digits, exponent = expansion(x)
        print("\t".join(["E", repr(x), digits, str(exponent)]))
    for text in texts(rng):
        print("\t".join(["R", text, repr(float(text.replace(",", ".")))]))


if __name__ == "__main__":
    main()
