#!/usr/bin/python3
"""Refuses cutting or unescaping an answer's text by hand.

    check_answer_text.py [ROOT]

What the tax authority answers is read one way: its bytes become text in
the one decoding (TDFeWebService's payload, webservices/DFeWebService.cpp,
with the one unescaping of a text, detail::ConteudoDoTexto), and its
elements are what the XML parser finds, by their local names, whatever
their prefix, never text inside a comment or a CDATA section. A search for
an element's tag in the text ("<retEvento", "</infEvento>"), a cut between
two texts, or an unescaping of its own would read another answer than the
one the judge (RespostaDeOutroPedido) took. So the folders that read
answers (webservices/, and the authority's records in nfe/model/) may not:

  - unescape text with ParseText (its escaping form, ParseText(x, false),
    writes text and is allowed);
  - search or cut a text for a tag: a call of find, rfind, Pos, PosEx,
    ContainsStr, ContainsText, StartsStr, EndsStr, starts_with, ends_with,
    StringReplace, PrimeiroDe or RetornarConteudoEntre given a literal that
    opens a tag, a comment or a CDATA section ("<x", "</x>", "<", "<!--");
  - cut a group out of a text by its name: RetornarConteudoEntre,
    GrupoDeTexto, InicioElemento, ElementoNoTexto, or SeparaDados and
    SeparaDadosArray on anything but the envelope (FPRetornoWS);
  - read a text with the older field reader (TLeitor): its extraction of a
    group (rExtrai) and of a field or an attribute (rCampo, rCampoCNPJCPF,
    rAtributo) search the text for tags as any find does;

except where the text is no answer, in the places ALLOWED lists with why.
Comments are not code; literals are kept, since what they hold is what is
searched for.

Prints one line per offence and exits 1; exits 0 when there is none.
"""
import re
import sys

from product_sources import line_at, product_sources, run_check, without_comments

# The folders, and files, whose code reads the authority's answers.
SCOPE = ("webservices/", "nfe/model/RespostaDaAutoridade.", "nfe/model/ProcNFe.", "nfe/component/NotaFiscal.",
         "nfe/component/NFeXmlReader")

# Texts that are no answer, or the one decoding itself: (file, function) ->
# why. A function is named as the file defines it (Class::Name, or the
# name of a free function).
ALLOWED = {
    ("webservices/DFeWebService.cpp", "*"): "the one decoding: the envelope's result and what its messages quote",
    ("webservices/NFeEventoDistribuicao.cpp", "TNFeEnvEvento::DefinirDadosMsg"):
        "the event request the library writes and signs",
    ("webservices/NFeEventoDistribuicao.cpp", "InicioElemento"): "used by the request's writing alone",
    ("webservices/NFeEventoDistribuicao.cpp", "ElementoNoTexto"): "used by the request's writing alone",
    ("webservices/NFeEventoDistribuicao.cpp", "Conteudo"): "used by the request's writing alone",
    ("webservices/QuilIntegrador.cpp", "TQuilIntegrador::GerarArquivo"): "the command written for the integrator",
}

SEARCHES = ("find", "rfind", "Pos", "PosEx", "ContainsStr", "ContainsText", "StartsStr", "EndsStr",
            "starts_with", "ends_with", "StringReplace", "PrimeiroDe", "RetornarConteudoEntre")
CUTS = ("RetornarConteudoEntre", "GrupoDeTexto", "InicioElemento", "ElementoNoTexto")
ENVELOPE_CUTS = ("SeparaDados", "SeparaDadosArray")
# The older field reader's extraction, a member of TLeitor.
FIELD_READER = ("rExtrai", "rCampo", "rCampoCNPJCPF", "rAtributo")

CALL = re.compile(r"(?<![\w])(" +
                  "|".join(sorted(set(SEARCHES + CUTS + ENVELOPE_CUTS + FIELD_READER + ("ParseText",)), reverse=True)) +
                  r")\s*\(")
LITERAL = re.compile(r'"(?:\\.|[^"\\\n])*"')
# A literal that opens a tag, a comment or a CDATA section: "<", "</",
# "<name", "</name>", "<name ", "<!--", "<![CDATA[".
TAG = re.compile(r'^"(?:</?(?:[A-Za-z_][\w:.\-]*)?[ >]?|<!--|<!\[CDATA\[)"$')
# Where a function's body starts: a definition at the start of a line.
DEFINITION = re.compile(r"^[A-Za-z_][\w:<>,&*\s]*?\b((?:\w+::)*~?\w+)\s*\([^;{}]*\)\s*(?:const\s*)?\{", re.M)


def arguments(code, open_paren):
    """The text between the parenthesis at open_paren and its match, and
    its arguments split at the top level; literals are passed over whole."""
    depth, i, start, parts = 0, open_paren, open_paren + 1, []
    while i < len(code):
        c = code[i]
        if c == '"':
            m = LITERAL.match(code, i)
            i = m.end() if m else i + 1
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                break
        elif c == "," and depth == 1:
            parts.append(code[start:i].strip())
            start = i + 1
        i += 1
    parts.append(code[start:i].strip())
    return code[open_paren + 1:i], parts


def definitions(code):
    """(start, name) of every function definition of the text."""
    return [(m.start(), m.group(1)) for m in DEFINITION.finditer(code)]


def function_at(found, position):
    """The name of the function whose definition starts last at or before
    position."""
    name = ""
    for start, defined in found:
        if start > position:
            break
        name = defined
    return name


def offences(root):
    found = []
    for relative, path in product_sources(root):
        rel = relative.as_posix()
        if not rel.startswith(SCOPE):
            continue
        code = without_comments(path.read_text(encoding="utf-8", errors="replace"))
        found_definitions = definitions(code)
        for call in CALL.finditer(code):
            name = call.group(1)
            before = code[max(0, call.start() - 2):call.start()]
            line_start = code.rfind("\n", 0, call.start()) + 1
            # A definition or declaration of the name is no call of it.
            if re.match(r"\s*(?:[\w:<>,&*]+\s+)+" + name + r"\s*\($", code[line_start:call.end()]) and \
                    not re.match(r"\s*(?:return|if|else|const\s+auto|auto)\b", code[line_start:call.end()]):
                continue
            inner, args = arguments(code, call.end() - 1)
            why = ""
            if name == "ParseText":
                # A member (another class's ParseText) or the escaping form is no unescaping.
                if not before.endswith((".", "->")) and (len(args) < 2 or args[1] != "false"):
                    why = "unescapes text by hand (ParseText)"
            elif name in ENVELOPE_CUTS:
                if "FPRetornoWS" not in args:
                    why = "cuts a group out of a text by its name (" + name + ")"
            elif name in CUTS:
                why = "cuts a group out of a text by its name (" + name + ")"
            elif name in FIELD_READER:
                if before.endswith((".", "->")):
                    why = "reads a text with the field reader (" + name + ")"
            if not why and name in SEARCHES:
                if any(TAG.match(lit) for lit in LITERAL.findall(inner)):
                    why = "searches a text for a tag (" + name + ")"
            if not why:
                continue
            function = function_at(found_definitions, call.start())
            if (rel, "*") in ALLOWED or (rel, function) in ALLOWED:
                continue
            line = line_at(code, call.start())
            found.append(f"{rel}:{line}: {why} in {function or 'file scope'}: read the parsed answer instead")
    return found


if __name__ == "__main__":
    sys.exit(run_check(offences, sys.argv))
