#!/usr/bin/python3
"""Refuses finding a child by its name by hand, without looking at its kind.

    check_child_lookups.py [ROOT]

A field is an element, read as an XML reader reads it: a processing
instruction, an entity reference, a comment or a text answers to no name,
whatever name libxml2 gives it (an instruction its target, so that
`<?vNF 1.00?>` before `<vNF>347.28</vNF>` would read 1.00). The lookups of
the XML layer are the one place that finds a child by name, and they match
elements alone: TQuilXMLNodeList's Find, FindAll, FindAnyNs, FindAllAnyNs,
FindSameNs and FindAllSameNs, XmlFindChild, XmlFindChildAnyNs and
XmlFindChildSameNs (xml/QuilXmlDocument.cpp), and TXmlReadTree's Child,
ChildAnyNs and ChildSameNs, whose tree holds elements alone
(xml/XmlReadTree.cpp).

So a loop elsewhere over a node's children, libxml2's (->children) or the
objects' (Childrens()), that compares a child's name (Name(), LocalName(),
XmlLocalName, XmlQualifiedNameIs, libxml2's ->name) must look at the
child's kind in the same loop (XML_ELEMENT_NODE, ntElement, NodeType(),
->type), or call one of the lookups instead. The read tree's own children
(Children, ChildCount) are elements already. Comments and literals are not
code.

A field of an answer or a record is read in its group's namespace, so that
an element of another namespace before the real one is another element:
in webservices/ and nfe/ the lookups that match any namespace (FindAnyNs,
FindAllAnyNs, XmlFindChildAnyNs, ChildAnyNs) are refused; the SameNs
lookups serve there.

Prints one line per offence and exits 1; exits 0 when there is none.
"""
import re
import sys

from product_sources import closing, code_only, line_at, product_sources, run_check

# The one place: the lookups themselves.
HOME = ("xml/QuilXmlDocument.cpp", "xml/XmlReadTree.cpp")

LOOP = re.compile(r"\bfor\s*\(")
CHILDREN = re.compile(r"->children\b|\bChildrens\s*\(\s*\)")
NAME = re.compile(r"\b(?:LocalName|Name)\s*\(\s*\)|\bXmlLocalName\s*\(|\bXmlQualifiedNameIs\s*\(|->name\b")
COMPARED = re.compile(r"==|!=|\bSameText\s*\(|\bstarts_with\s*\(|\bends_with\s*\(|\bcompare\s*\(")
# Where fields of answers and records are read, and the lookups that
# would take a field of another namespace there.
SAME_NAMESPACE = ("webservices/", "nfe/")
ANY_NAMESPACE = re.compile(r"\b(?:FindAnyNs|FindAllAnyNs|XmlFindChildAnyNs|ChildAnyNs)\s*\(")
KIND = re.compile(r"\bXML_ELEMENT_NODE\b|\bntElement\b|\bNodeType\s*\(|->type\b")


def loop_text(code, start):
    """The loop that starts at start: its head and its body (a block, or
    the one statement up to its semicolon)."""
    head_end = closing(code, code.index("(", start), "(", ")")
    i = head_end
    while i < len(code) and code[i].isspace():
        i += 1
    if i < len(code) and code[i] == "{":
        return code[start:head_end], code[i:closing(code, i, "{", "}")]
    depth = 0
    for j in range(i, len(code)):
        c = code[j]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == ";" and depth == 0:
            return code[start:head_end], code[i:j + 1]
    return code[start:head_end], code[i:]


def offences(root):
    found = []
    for relative, path in product_sources(root):
        rel = relative.as_posix()
        if rel in HOME:
            continue
        code = code_only(path.read_text(encoding="utf-8", errors="replace"))
        if rel.startswith(SAME_NAMESPACE):
            for lookup in ANY_NAMESPACE.finditer(code):
                found.append(f"{rel}:{line_at(code, lookup.start())}: a field looked up in any namespace: read "
                             "it in its group's (FindSameNs, FindAllSameNs, XmlFindChildSameNs, "
                             "TXmlReadTree::ChildSameNs)")
        for loop in LOOP.finditer(code):
            head, body = loop_text(code, loop.start())
            if not CHILDREN.search(head):
                continue
            if not (NAME.search(body) and COMPARED.search(body)):
                continue
            if KIND.search(head) or KIND.search(body):
                continue
            found.append(f"{rel}:{line_at(code, loop.start())}: a child found by its name by hand, whatever its "
                         "kind: use the XML layer's lookups (Find, FindAnyNs, FindSameNs, XmlFindChild, "
                         "TXmlReadTree::Child), which match elements alone")
    return found


if __name__ == "__main__":
    sys.exit(run_check(offences, sys.argv))
