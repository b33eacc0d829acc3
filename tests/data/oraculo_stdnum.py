"""Prints numbers classified by Debian's python3-stdnum, one per line:
kind, number, 1 when stdnum accepts it else 0. Valid numbers are built with
stdnum's own check-digit functions; each is followed by single-digit mutations."""
import random
from stdnum import ean, luhn
from stdnum.br import cnpj, cpf

rng = random.Random(1789)


def body(n):
    return ''.join(rng.choice('0123456789') for _ in range(n))


def mutations(number, count=3):
    for _ in range(count):
        pos = rng.randrange(len(number))
        digit = rng.choice([d for d in '0123456789' if d != number[pos]])
        yield number[:pos] + digit + number[pos + 1:]


def emit(kind, number, module):
    print(f'{kind}\t{number}\t{int(module.is_valid(number))}')


def family(kind, module, make):
    for _ in range(1500):
        number = make()
        emit(kind, number, module)
        for mutated in mutations(number):
            emit(kind, mutated, module)


family('CPF', cpf, lambda: (lambda b: b + cpf._calc_check_digits(b))(body(9)))
family('CNPJ', cnpj, lambda: (lambda b: b + cnpj.calc_check_digits(b))(body(12)))
family('GTIN', ean, lambda: (lambda b: b + ean.calc_check_digit(b))(body(rng.choice([7, 11, 12, 13]))))
family('LUHN', luhn, lambda: (lambda b: b + luhn.calc_check_digit(b))(body(rng.randint(1, 18))))
for d in '0123456789':
    emit('CPF', d * 11, cpf)
