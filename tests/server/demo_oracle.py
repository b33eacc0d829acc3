"""Independent checks of a demo cloud database: reads the file with Python's
own sqlite3 and ElementTree, validates tax numbers with python-stdnum, and
prints OK or one line per fault."""
import re
import sqlite3
import sys
import xml.etree.ElementTree as ET
from collections import defaultdict
from decimal import Decimal

from stdnum.br import cnpj

faults = []


def fault(text):
    faults.append(text)


def key_ok(key):
    if not re.fullmatch(r"\d{44}", key):
        return False
    total, weight = 0, 2
    for d in reversed(key[:43]):
        total += int(d) * weight
        weight = 2 if weight == 9 else weight + 1
    rest = total % 11
    return int(key[43]) == (0 if rest < 2 else 11 - rest)


def local(tag):
    return tag.split("}")[-1]


def find_all(root, name):
    return [e for e in root.iter() if local(e.tag) == name]


def text(root, name):
    found = find_all(root, name)
    return found[-1].text or "" if found else ""


db = sqlite3.connect(sys.argv[1])
for (number,) in db.execute("SELECT M00_CNPJ FROM M00 UNION SELECT AU_CNPJ FROM VOQ_SADu UNION SELECT AD_CNPJ FROM VOQ_SAD"):
    if not cnpj.is_valid(number):
        fault("invalid CNPJ " + number)

coupons = defaultdict(list)  # (cnpj, period) -> rows in stored order
cfops = defaultdict(set)
for lanc, ad_cnpj, period, value, name, xml, num, kind, issued in db.execute(
        "SELECT LANC, AD_CNPJ, AD_DATA, AD_VALOR, AD_NUMERO, AD_XML, AD_NUMEROCFE, AD_TIPO, AD_EMISSAO "
        "FROM VOQ_SAD ORDER BY LANC"):
    root = ET.fromstring(xml)
    for e in root.iter():
        for cnpj_element in [c for c in e if local(c.tag) == "CNPJ"]:
            if not cnpj.is_valid(cnpj_element.text):
                fault(f"{name}: invalid CNPJ {cnpj_element.text}")
    inf = [e for e in root.iter() if local(e.tag) in ("infNFe", "infCFe")][0]
    key = inf.get("Id")[3:]
    if not key_ok(key):
        fault(f"{name}: bad key {key}")
    if key[2:6] != period or key[6:20] != ad_cnpj:
        fault(f"{name}: key does not match period {period} or CNPJ {ad_cnpj}")
    if not name.endswith(key) and not name.endswith(key + "SAT"):
        fault(f"{name}: name does not carry the key")
    for e in root.iter():
        if local(e.tag) == "CFOP":
            cfops[ad_cnpj].add(e.text)
    if kind == "1":
        if int(key[25:34]) != int(num) or text(root, "nNF") != num:
            fault(f"{name}: number {num} differs from the key")
        if text(root, "chNFe") != key:
            fault(f"{name}: protocol of another key")
        items = sum(Decimal(text(d, "vProd")) - Decimal(text(d, "vDesc") or "0") for d in find_all(root, "det"))
        total = Decimal(text(find_all(root, "ICMSTot")[0], "vNF"))
        if items != total or abs(float(total) - value) > 0.005:
            fault(f"{name}: items {items}, total {total}, stored {value}")
        if text(root, "dhEmi")[:10].replace("-", "") != issued:
            fault(f"{name}: issue date {issued}")
    else:
        if int(key[31:37]) != int(num) or text(root, "nCFe") != key[31:37]:
            fault(f"{name}: number {num} differs from the key")
        if text(root, "dEmi") != issued:
            fault(f"{name}: issue date {issued}")
        coupons[(ad_cnpj, period)].append((int(num), name, root, xml.decode("utf-8"), value))
        if "CFeC" not in name:
            vitems = [Decimal(e.text) for e in find_all(root, "vItem")]
            if len(vitems) != len(find_all(root, "CFOP")) or sum(vitems) != Decimal(text(root, "vCFe")):
                fault(f"{name}: items do not add up to the total")

for (ad_cnpj, period), rows in coupons.items():
    numbers = [n for n, *_ in rows]
    if numbers != sorted(numbers):
        fault(f"{ad_cnpj} {period}: coupons not stored in number order")
    steps = [b - a for a, b in zip(numbers, numbers[1:])]
    if not any(1 < s < 200 for s in steps):
        fault(f"{ad_cnpj} {period}: no missing number")
    if not any(s > 200 for s in steps):
        fault(f"{ad_cnpj} {period}: no restart jump")
    cancellations = [r for r in rows if "CFeC" in r[1]]
    if len(cancellations) != 1:
        fault(f"{ad_cnpj} {period}: {len(cancellations)} cancellations")
        continue
    own, name, root, raw, value = cancellations[0]
    at = raw.find("chCanc=")
    cancelled = int(raw[at + 42:at + 48])  # digits 32 to 37 of the key after chCanc="CFe
    before = [r for r in rows if r[0] == cancelled and "CFeC" not in r[1]]
    if not before or rows.index(before[0]) > rows.index(cancellations[0]):
        fault(f"{name}: cancels {cancelled}, which is not an earlier sale")
    elif abs(before[0][4] - value) > 0.005 or text(root, "vCFe") != text(before[0][2], "vCFe"):
        fault(f"{name}: cancelled value differs")

if len(cfops[max(cfops, key=lambda k: len(cfops[k]))]) < 4:
    fault("no company with four or more CFOPs")
print("\n".join(faults) if faults else "OK")
