"""Independent readings of what the stand-in tax authority writes.

Usage:
  sefaz_oracle.py payload ANSWER LOCALNAME OUT
      the first element of that local name in the answer, written alone to
      OUT; prints the names of the body's child and of its envelope header
      child (or "-")
  sefaz_oracle.py fault ANSWER
      "<code>|<reason>" of a SOAP 1.2 Fault
  sefaz_oracle.py ini SHIPPED STANDIN PORT
      "OK" when STANDIN is SHIPPED with every web-service address (https,
      not a URL-* key) pointed at https://127.0.0.1:PORT/<section>/<key>
      and nothing else changed; else the first difference. Then the count
      of addresses rewritten, and the sections of the contingency
      authorities.
  sefaz_oracle.py operations FILE...
      "tag method operation" of every service of the public address lists
"""
import configparser
import sys
import xml.etree.ElementTree as ET

SOAP = "{http://www.w3.org/2003/05/soap-envelope}"


def local(tag):
    return tag.split("}", 1)[-1]


def payload(answer, name, out):
    ET.register_namespace("", "http://www.portalfiscal.inf.br/nfe")
    try:
        root = ET.parse(answer).getroot()
    except ET.ParseError:
        print("unreadable")
        sys.exit(1)
    body = root.find(SOAP + "Body")
    header = root.find(SOAP + "Header")
    element = next(e for e in root.iter() if local(e.tag) == name)
    with open(out, "wb") as f:
        f.write(ET.tostring(element, encoding="utf-8"))
    head = "-" if header is None or len(header) == 0 else local(header[0].tag)
    print(local(body[0].tag), head)


def fault(answer):
    root = ET.parse(answer).getroot()
    f = root.find(SOAP + "Body/" + SOAP + "Fault")
    print(f.find(SOAP + "Code/" + SOAP + "Value").text + "|" + f.find(SOAP + "Reason/" + SOAP + "Text").text)


def read_ini(path):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str
    ini.read(path, encoding="utf-8")
    return ini


def ini(shipped, standin, port):
    a, b = read_ini(shipped), read_ini(standin)
    rewritten = 0
    problem = None
    if a.sections() != b.sections():
        problem = "sections differ"
    for section in a.sections():
        if problem:
            break
        if list(a[section].keys()) != list(b[section].keys()):
            problem = "keys of " + section + " differ"
            break
        for key, value in a[section].items():
            expected = value
            if value.lower().startswith("https://") and not key.startswith("URL-"):
                expected = "https://127.0.0.1:%s/%s/%s" % (port, section, key)
                rewritten += 1
            if b[section][key] != expected:
                problem = "%s/%s: %s" % (section, key, b[section][key])
                break
    print(problem or "OK")
    print(rewritten)
    print(" ".join(s for s in b.sections() if "SVC" in s))


def operations(files):
    for path in files:
        for e in ET.parse(path).getroot().iter():
            if "operation" in e.attrib:
                print(e.tag, e.attrib["method"], e.attrib["operation"])


command = sys.argv[1]
if command == "payload":
    payload(*sys.argv[2:5])
elif command == "fault":
    fault(sys.argv[2])
elif command == "ini":
    ini(*sys.argv[2:5])
elif command == "operations":
    operations(sys.argv[2:])
