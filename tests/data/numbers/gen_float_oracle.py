#!/usr/bin/python3
"""Writes float_oracle.tsv: expected FormatFloat/FloatToStr texts under en-US
separators, computed with the decimal module: the exact binary value rounded
half to even to 18 significant digits, then half up to the shown digits.

Run once from this folder: /usr/bin/python3 gen_float_oracle.py > float_oracle.tsv
"""
import random
from decimal import Decimal, ROUND_HALF_EVEN, ROUND_HALF_UP, getcontext

getcontext().prec = 60

# mask -> (forced integer digits, forced decimals, most decimals, grouping)
FIXED = {
    "0": (1, 0, 0, False),
    "0.00": (1, 2, 2, False),
    "#,##0.00": (1, 2, 2, True),
    "#.##": (0, 0, 2, False),
    "0.000": (1, 3, 3, False),
    "#,##0": (1, 0, 0, True),
    "0.0###": (1, 1, 4, False),
    "00000.0": (5, 1, 1, False),
    ",0.0000": (1, 4, 4, True),
    "#0.0#": (1, 1, 2, False),
}
# mask -> (significant digits, forced decimals, '+' sign, least exponent digits, letter)
SCIENTIFIC = {
    "0.00E+00": (3, 2, True, 2, "E"),
    "0.###E-0": (4, 0, False, 1, "E"),
    "0.0000e+000": (5, 4, True, 3, "e"),
}


def expand18(x):
    d = Decimal(x)
    if d == 0:
        return d
    return d.quantize(Decimal(1).scaleb(d.adjusted() - 17), ROUND_HALF_EVEN)


def group(digits):
    out = ""
    for i, c in enumerate(digits):
        if i and (len(digits) - i) % 3 == 0:
            out += ","
        out += c
    return out


def fixed(x, forced_int, forced_dec, max_dec, grouping):
    r = expand18(x).quantize(Decimal(1).scaleb(-max_dec), ROUND_HALF_UP)
    text = format(abs(r), "f")
    whole, _, frac = text.partition(".")
    whole = whole.lstrip("0").rjust(forced_int, "0")
    frac = frac.rstrip("0").ljust(forced_dec, "0")
    if grouping:
        whole = group(whole)
    out = whole + ("." + frac if frac else "")
    return ("-" if r != 0 and r < 0 else "") + out


def mantissa(v, nsig):
    """Digits (nsig of them) and decimal exponent of v, rounded half up."""
    if v == 0:
        return "0" * nsig, 0
    e = v.adjusted()
    m = abs(v).scaleb(-e).quantize(Decimal(1).scaleb(1 - nsig), ROUND_HALF_UP)
    if m >= 10:
        e += 1
        m = (m / 10).quantize(Decimal(1).scaleb(1 - nsig), ROUND_HALF_UP)
    return format(m, "f").replace(".", ""), e


def scientific(x, nsig, forced_dec, plus, exp_digits, letter):
    v = expand18(x)
    digits, e = mantissa(v, nsig)
    frac = digits[1:].rstrip("0").ljust(forced_dec, "0")
    out = digits[0] + ("." + frac if frac else "")
    sign = "-" if e < 0 else ("+" if plus else "")
    out += letter + sign + str(abs(e)).rjust(exp_digits, "0")
    negative = v < 0 and digits.strip("0") != ""
    return ("-" if negative else "") + out


def general(x):
    v = expand18(x)
    digits, e = mantissa(v, 15)
    digits = digits.rstrip("0")
    if not digits:
        return "0"
    point = e + 1  # value = 0.digits x 10^point
    if point > 15 or point < -3:
        out = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
        out += "E" + ("-" if e < 0 else "") + str(abs(e))
    elif point <= 0:
        out = "0." + "0" * -point + digits
    else:
        whole = digits[:point].ljust(point, "0")
        out = whole + ("." + digits[point:] if len(digits) > point else "")
    return ("-" if v < 0 else "") + out


def values(rng):
    for _ in range(700):  # amounts with a tie at some decimal
        places = rng.randint(1, 5)
        yield float(Decimal(rng.randint(0, 10**9)).scaleb(-places) + Decimal(5).scaleb(-places - 1))
    for _ in range(700):  # any magnitude
        yield rng.uniform(-1, 1) * 10 ** rng.randint(-7, 17)
    for _ in range(400):  # short decimals
        yield float(Decimal(rng.randint(-10**7, 10**7)).scaleb(-rng.randint(0, 6)))
    for _ in range(200):  # next to a power of ten
        p = 10.0 ** rng.randint(-6, 16)
        yield rng.choice([-1, 1]) * p * (1 - rng.choice([1e-15, 1e-16, 2e-16, 5e-13]))
    yield from [0.0, 2.675, 1.005, 0.125, -0.5, 999999.995, 1e-5, 1e15, 1e14, 0.0001, 123456789012345678.0]


def main():
    rng = random.Random(20240501)
    masks = list(FIXED) + list(SCIENTIFIC)
    for x in values(rng):
        print("\t".join(["", repr(x), general(x)]))
        for mask in rng.sample(masks, 3):
            if mask in FIXED:
                expected = fixed(x, *FIXED[mask])
                if abs(x) >= 1e18:
                    continue
            else:
                expected = scientific(x, *SCIENTIFIC[mask])
            print("\t".join([mask, repr(x), expected]))


if __name__ == "__main__":
    main()
