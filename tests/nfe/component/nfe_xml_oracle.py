#!/usr/bin/python3
"""What a reader of NF-e documents must put into the document model, worked
out with lxml from the document alone.

    nfe_xml_oracle.py FILE

Prints one line per model field the document decides, in the form
PATH<TAB>KIND<TAB>VALUE, with PATH as the model walker of the tests writes it
(".Ide.cUF", ".Det[0].Prod.cProd", ".pag.Count"). VALUE is final except for
codes, which the test turns into members through the named conversion:

    s     text (backslash, tab, CR and LF escaped as \\\\ \\t \\r \\n)
    i     integer
    c     money or quantity: the count of 1/10000
    d     double, as Python writes it
    t     date-time as a day count since 1899-12-30 (compared to the second)
    n     number of items of a list
    e:NAME  the text handed to the code conversion NAME

Fields the document leaves alone are not printed: the test expects their
defaults. Element lookup is among the direct children, by local name for an
element of the layout's namespace or of none, whatever its prefix (one of
another namespace answers to no plain name), or by local name alone where the
layout's readers accept any namespace.
"""
import datetime
import decimal
import re
import sys

from lxml import etree

BLANKS = "".join(chr(c) for c in range(33))


# --- lookup and values ---------------------------------------------------------


NFE = "http://www.portalfiscal.inf.br/nfe"


def qname(el):
    name = etree.QName(el)
    return name.localname if name.namespace in (None, NFE) else f"{{{name.namespace}}}{name.localname}"


def elements(el):
    return [c for c in el if isinstance(c.tag, str)]


def find(el, name):
    if el is None:
        return None
    for c in elements(el):
        if qname(c) == name:
            return c
    return None


def find_all(el, name):
    return [c for c in elements(el) if qname(c) == name]


def find_any(el, name):
    if el is None:
        return None
    for c in elements(el):
        if etree.QName(c).localname == name:
            return c
    return None


def find_all_any(el, name):
    return [c for c in elements(el) if etree.QName(c).localname == name]


def text_of(el):
    return "" if el is None else "".join(el.itertext()).strip(BLANKS)


def int_of(text):
    digits = "".join(ch for ch in text if "0" <= ch <= "9")
    if not digits:
        return 0
    value = int(digits)
    return value if value <= 2**31 - 1 else 0


def float_of(text):
    # Either separator; only the last one is the decimal point.
    t = text.replace(",", ".")
    if "." in t:
        head, _, tail = t.rpartition(".")
        t = head.replace(".", "") + "." + tail
    if not re.fullmatch(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", t):
        return 0.0
    return float(t)


def currency_of(value):
    exact = decimal.Decimal(value).quantize(decimal.Decimal("0.0001"), rounding=decimal.ROUND_HALF_EVEN)
    return int(exact * 10000)


EPOCH = datetime.date(1899, 12, 30)


def days_of(text):
    if not text:
        return 0.0
    m = re.fullmatch(r"(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2}))?)?([+-]\d{2}:\d{2}|Z)?", text)
    if not m:
        raise ValueError(f"date the oracle does not know: {text!r}")
    y, mo, d = (int(m.group(i)) for i in (1, 2, 3))
    h, mi, s = (int(m.group(i) or 0) for i in (4, 5, 6))
    return (datetime.date(y, mo, d) - EPOCH).days + (h * 3600 + mi * 60 + s) / 86400


def time_of(text):
    if not text:
        return 0.0
    h, mi = int(text[0:2]), int(text[3:5])
    s = int(text[6:8]) if text[6:8].isdigit() else 0
    return (h * 3600 + mi * 60 + s) / 86400


def cnpjcpf_of(el):
    value = text_of(find(el, "CNPJ"))
    return value if value.strip(BLANKS) else text_of(find(el, "CPF"))


# --- the model as the document leaves it -----------------------------------------


class Model:
    def __init__(self):
        self.fields = {}
        self.counts = {}

    def put(self, path, kind, value):
        self.fields[path] = (kind, value)

    def clear(self, path):
        for key in [k for k in self.fields if k.startswith(path + "[")]:
            del self.fields[key]
        for key in [k for k in self.counts if k.startswith(path + "[")]:
            del self.counts[key]
        self.counts[path] = 0

    def new(self, path):
        n = self.counts.get(path, 0)
        self.counts[path] = n + 1
        return f"{path}[{n}]"

    def count(self, path):
        return self.counts.get(path, 0)

    def lines(self):
        out = []
        for path, (kind, value) in self.fields.items():
            value = str(value).replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")
            out.append(f"{path}\t{kind}\t{value}")
        for path, n in self.counts.items():
            out.append(f"{path}.Count\tn\t{n}")
        return out


def field(model, path, el, kind):
    """One field from one element (None when absent) by the kinds of the
    layout tables: S text, I integer, C money or quantity, D double,
    DT date or date-time, H time, or a code conversion's name."""
    t = text_of(el)
    if kind == "S":
        model.put(path, "s", t)
    elif kind == "I":
        model.put(path, "i", int_of(t))
    elif kind == "C":
        model.put(path, "c", currency_of(float_of(t)))
    elif kind == "D":
        model.put(path, "d", repr(float_of(t)))
    elif kind == "DT":
        model.put(path, "t", repr(days_of(t)))
    elif kind == "H":
        model.put(path, "t", repr(time_of(t)))
    else:
        model.put(path, "e:" + kind, t)


def table(model, path, group, rows, lookup=find):
    """Rows of (element, kind) or (element, kind, field name)."""
    for row in rows:
        name, kind = row[0], row[1]
        target = row[2] if len(row) > 2 else name
        field(model, f"{path}.{target}", lookup(group, name), kind)


def code_of_integer(model, path, el, conversion):
    model.put(path, "e:" + conversion, str(int_of(text_of(el))))


# --- the groups -------------------------------------------------------------------

ENDERECO = [("xLgr", "S"), ("nro", "S"), ("xCpl", "S"), ("xBairro", "S"), ("cMun", "I"), ("xMun", "S"),
            ("UF", "S"), ("CEP", "I"), ("cPais", "I"), ("xPais", "S"), ("fone", "S")]

LOCAL = [("xNome", "S"), ("xLgr", "S"), ("nro", "S"), ("xCpl", "S"), ("xBairro", "S"), ("cMun", "I"),
         ("xMun", "S"), ("UF", "S"), ("CEP", "I"), ("cPais", "I"), ("xPais", "S"), ("fone", "S"),
         ("email", "S", "Email"), ("IE", "S")]

ICMS = [("orig", "StrToOrig"), ("CST", "StrToCSTICMS"), ("modBC", "StrTomodBC"), ("pRedBC", "C"), ("vBC", "C"),
        ("pICMS", "C"), ("vICMSOp", "C"), ("pDif", "C"), ("vICMSDif", "C"), ("vICMS", "C"), ("vBCFCP", "C"),
        ("pFCP", "C"), ("vFCP", "C"), ("modBCST", "StrTomodBCST"), ("pMVAST", "C"), ("pRedBCST", "C"),
        ("vBCST", "C"), ("pICMSST", "C"), ("vICMSST", "C"), ("vBCFCPST", "C"), ("pFCPST", "C"), ("vFCPST", "C"),
        ("UFST", "S"), ("pBCOp", "C"), ("vBCSTRet", "C"), ("vICMSSTRet", "C"), ("vICMSDeson", "C"),
        ("vBCFCPSTRet", "C"), ("pFCPSTRet", "C"), ("vFCPSTRet", "C"), ("pST", "C"),
        ("motDesICMS", "StrTomotDesICMS"), ("pCredSN", "C"), ("vCredICMSSN", "C"), ("vBCSTDest", "C"),
        ("vICMSSTDest", "C"), ("pRedBCEfet", "C"), ("vBCEfet", "C"), ("pICMSEfet", "C"), ("vICMSEfet", "C"),
        ("vICMSSubstituto", "C"), ("vICMSSTDeson", "C"), ("motDesICMSST", "StrTomotDesICMS"), ("pFCPDif", "C"),
        ("vFCPDif", "C"), ("vFCPEfet", "C"), ("adRemICMS", "C"), ("vICMSMono", "C"), ("adRemICMSReten", "C"),
        ("vICMSMonoReten", "C"), ("vICMSMonoDif", "C"), ("adRemICMSRet", "C"), ("vICMSMonoRet", "C"),
        ("qBCMono", "C"), ("qBCMonoReten", "C"), ("pRedAdRem", "C"), ("qBCMonoRet", "C"), ("vICMSMonoOp", "C"),
        ("cBenefRBC", "S")]

ICMS_GROUPS = ["ICMS00", "ICMS02", "ICMS10", "ICMS15", "ICMS20", "ICMS30", "ICMS40", "ICMS51", "ICMS53", "ICMS60",
               "ICMS61", "ICMS70", "ICMS90", "ICMSSN101", "ICMSSN102", "ICMSSN201", "ICMSSN202", "ICMSSN500",
               "ICMSSN900", "ICMSPart", "ICMSST"]


class Reader:
    def __init__(self, root):
        self.m = Model()
        self.root = root
        self.v = 0.0

    def read(self):
        doc = self.root
        if qname(doc) == "nfeProc":
            # A protocol without the note it would name is no note's.
            if find(doc, "NFe") is None:
                return
            prot = find(doc, "protNFe")
            inf = find_any(prot, "infProt")
            if inf is not None:
                table(self.m, ".procNFe", inf,
                      [("tpAmb", "StrToTpAmb"), ("verAplic", "S"), ("chNFe", "S"), ("dhRecbto", "DT"),
                       ("nProt", "S"), ("digVal", "S"), ("cStat", "I"), ("xMotivo", "S"), ("cMsg", "I"),
                       ("xMsg", "S")])
            doc = find(doc, "NFe")
            if doc is None:
                return
        inf = find(doc, "infNFe")
        self.m.put(".infNFe.ID", "s", inf.get("Id"))
        self.v = float(inf.get("versao").strip(BLANKS).replace(",", "."))
        self.m.put(".infNFe.Versao", "d", repr(self.v))
        self.inf_nfe(inf)
        supl = find(doc, "infNFeSupl")
        if supl is not None:
            qr = text_of(find(supl, "qrCode")).replace("<![CDATA[", "", 1).replace("]]>", "", 1)
            self.m.put(".infNFeSupl.qrCode", "s", qr)
            field(self.m, ".infNFeSupl.urlChave", find(supl, "urlChave"), "S")
        self.signature(find(doc, "{http://www.w3.org/2000/09/xmldsig#}Signature"))

    def signature(self, sig):
        if sig is None:
            return
        info = find_any(sig, "SignedInfo")
        ref = find_any(info, "Reference")
        x509 = find_any(find_any(sig, "KeyInfo"), "X509Data")

        def algorithm(el):
            return (el.get("Algorithm") or "").strip(BLANKS) if el is not None else ""

        self.m.put(".signature.URI", "s", (ref.get("URI") or "").strip(BLANKS) if ref is not None else "")
        self.m.put(".signature.CanonicalizationMethod", "s", algorithm(find_any(info, "CanonicalizationMethod")))
        self.m.put(".signature.SignatureMethod", "s", algorithm(find_any(info, "SignatureMethod")))
        self.m.put(".signature.DigestMethod", "s", algorithm(find_any(ref, "DigestMethod")))
        self.m.put(".signature.DigestValue", "s", text_of(find_any(ref, "DigestValue")))
        self.m.put(".signature.SignatureValue", "s", text_of(find_any(sig, "SignatureValue")))
        self.m.put(".signature.X509Certificate", "s", text_of(find_any(x509, "X509Certificate")))

    def inf_nfe(self, inf):
        self.ide(find(inf, "ide"))
        self.emit(find(inf, "emit"))
        avulsa = find(inf, "avulsa")
        if avulsa is not None:
            table(self.m, ".Avulsa", avulsa,
                  [("CNPJ", "S"), ("xOrgao", "S"), ("matr", "S"), ("xAgente", "S"), ("fone", "S"), ("UF", "S"),
                   ("nDAR", "S"), ("dEmi", "DT"), ("vDAR", "C"), ("repEmi", "S"), ("dPag", "DT")])
        self.dest(find(inf, "dest"))
        for name, path in (("retirada", ".Retirada"), ("entrega", ".Entrega")):
            g = find(inf, name)
            if g is not None:
                self.m.put(path + ".CNPJCPF", "s", cnpjcpf_of(g))
                table(self.m, path, g, LOCAL)
        for a in find_all(inf, "autXML"):
            self.m.put(self.m.new(".autXML") + ".CNPJCPF", "s", cnpjcpf_of(a))
        for det in find_all(inf, "det"):
            self.det(det)
        self.total(find(inf, "total"))
        self.transp(find(inf, "transp"))
        self.cobr(inf)
        self.others(inf)

    def ide(self, g):
        if g is None:
            return
        m, v, p = self.m, self.v, ".Ide"
        table(m, p, g, [("cUF", "I"), ("cNF", "I"), ("natOp", "S"), ("indPag", "StrToIndpag"), ("mod", "I", "modelo"),
                        ("serie", "I"), ("nNF", "I")])
        if m.fields[p + ".cNF"][1] == 0:
            m.put(p + ".cNF", "i", -2)
        if v >= 3:
            table(m, p, g, [("dhEmi", "DT", "dEmi"), ("dhSaiEnt", "DT", "dSaiEnt")])
        else:
            table(m, p, g, [("dEmi", "DT"), ("dSaiEnt", "DT"), ("hSaiEnt", "H")])
        table(m, p, g, [("tpNF", "StrToTpNF")])
        if v >= 3:
            table(m, p, g, [("idDest", "StrToDestinoOperacao")])
        table(m, p, g, [("cMunFG", "I"), ("cMunFGIBS", "I"), ("tpImp", "StrToTpImp"), ("tpEmis", "StrToTpEmis"),
                        ("cDV", "I"), ("tpAmb", "StrToTpAmb"), ("finNFe", "StrToFinNFe")])
        if v >= 4:
            table(m, p, g, [("tpNFDebito", "StrTotpNFDebito"), ("tpNFCredito", "StrTotpNFCredito")])
        if v >= 3:
            table(m, p, g, [("indFinal", "StrToConsumidorFinal"), ("indPres", "StrToPresencaComprador")])
        if v >= 4:
            table(m, p, g, [("indIntermed", "StrToIndIntermed")])
        table(m, p, g, [("procEmi", "StrToprocEmi"), ("verProc", "S"), ("dhCont", "DT"), ("xJust", "S")])
        for ref in find_all(g, "NFref"):
            r = m.new(p + ".NFref")
            table(m, r, ref, [("refNFe", "S"), ("refNFeSig", "S")])
            nf = find(ref, "refNF")
            if nf is not None:
                table(m, r + ".RefNF", nf, [("cUF", "I"), ("AAMM", "S"), ("CNPJ", "S"), ("mod", "I", "modelo"),
                                             ("serie", "I"), ("nNF", "I")])
            nfp = find(ref, "refNFP")
            if nfp is not None:
                table(m, r + ".RefNFP", nfp, [("cUF", "I"), ("AAMM", "S"), ("IE", "S"), ("serie", "I"), ("nNF", "I")])
                m.put(r + ".RefNFP.CNPJCPF", "s", cnpjcpf_of(nfp))
                m.put(r + ".RefNFP.modelo", "s", str(int_of(text_of(find(nfp, "mod")))))
            field(m, r + ".refCTe", find(ref, "refCTe"), "S")
            ecf = find(ref, "refECF")
            if ecf is not None:
                table(m, r + ".RefECF", ecf, [("mod", "StrToECFModRef", "modelo"), ("nECF", "S"), ("nCOO", "S")])
        gov = find(g, "gCompraGov")
        if gov is not None:
            table(m, p + ".gCompraGov", gov, [("tpEnteGov", "StrTotpEnteGov"), ("pRedutor", "D")])

    def address(self, path, g):
        if g is None:
            return
        table(self.m, path, g, ENDERECO)
        if self.m.fields[path + ".cPais"][1] == 0:
            self.m.put(path + ".cPais", "i", 1058)
        if self.m.fields[path + ".xPais"][1] == "":
            self.m.put(path + ".xPais", "s", "BRASIL")

    def emit(self, g):
        if g is None:
            return
        self.m.put(".Emit.CNPJCPF", "s", cnpjcpf_of(g))
        table(self.m, ".Emit", g, [("xNome", "S"), ("xFant", "S"), ("IE", "S"), ("IEST", "S"), ("IM", "S"),
                                   ("CNAE", "S"), ("CRT", "StrToCRT")])
        self.address(".Emit.EnderEmit", find(g, "enderEmit"))

    def dest(self, g):
        m, p = self.m, ".Dest"
        if g is None:
            m.put(p + ".indIEDest", "e:StrToindIEDest", "9")
            return
        m.put(p + ".CNPJCPF", "s", cnpjcpf_of(g))
        table(m, p, g, [("xNome", "S"), ("IE", "S"), ("ISUF", "S"), ("email", "S", "Email")])
        if self.v >= 3:
            table(m, p, g, [("idEstrangeiro", "S"), ("indIEDest", "StrToindIEDest"), ("IM", "S")])
        self.address(p + ".EnderDest", find(g, "enderDest"))

    # items

    def det(self, det):
        m = self.m
        p = m.new(".Det")
        m.put(p + ".Prod.nItem", "i", m.count(".Det"))
        field(m, p + ".infAdProd", find(det, "infAdProd"), "S")
        self.prod(p + ".Prod", find(det, "prod"))
        self.imposto(p + ".Imposto", find(det, "imposto"))
        devol = find(det, "impostoDevol")
        if devol is not None:
            field(m, p + ".pDevol", find(devol, "pDevol"), "C")
            ipi = find(devol, "IPI")
            if ipi is not None:
                field(m, p + ".vIPIDevol", find(ipi, "vIPIDevol"), "C")
        obs = find(det, "obsItem")
        if obs is not None:
            for name in ("obsCont", "obsFisco"):
                o = find(obs, name)
                if o is not None:
                    if o.get("xCampo") is not None:
                        m.put(f"{p}.{name}.xCampo", "s", o.get("xCampo").strip(BLANKS))
                    field(m, f"{p}.{name}.xTexto", find(o, "xTexto"), "S")
        field(m, p + ".vItem", find(det, "vItem"), "C")
        ref = find(det, "DFeReferenciado")
        if ref is not None:
            table(m, p + ".DFeReferenciado", ref, [("chaveAcesso", "S"), ("nItem", "I")])

    def prod(self, p, g):
        if g is None:
            return
        m = self.m
        table(m, p, g, [("cProd", "S"), ("cEAN", "S"), ("cBarra", "S"), ("xProd", "S"), ("NCM", "S"), ("CEST", "S")])
        if self.v >= 4:
            table(m, p, g, [("indEscala", "StrToIndEscala"), ("CNPJFab", "S"), ("cBenef", "S")])
            for cred in find_all(g, "gCred"):
                table(m, m.new(p + ".CredPresumido"), cred,
                      [("cCredPresumido", "S"), ("pCredPresumido", "D"), ("vCredPresumido", "D")], find_any)
        table(m, p, g, [("EXTIPI", "S"), ("CFOP", "S"), ("uCom", "S"), ("qCom", "C"), ("vUnCom", "D"),
                        ("vProd", "C"), ("cEANTrib", "S"), ("cBarraTrib", "S"), ("uTrib", "S"), ("qTrib", "C"),
                        ("vUnTrib", "D"), ("vFrete", "C"), ("vSeg", "C"), ("vDesc", "C"), ("vOutro", "C"),
                        ("xPed", "S"), ("nItemPed", "S"), ("nRECOPI", "S"), ("nFCI", "S")])
        ind = float_of(text_of(find(g, "indTot")))
        m.put(p + ".IndTot", "e:StrToindTot", str(int(ind)) if ind == int(ind) else repr(ind).replace(".", ","))
        for nve in find_all(g, "NVE"):
            m.put(m.new(p + ".NVE") + ".NVE", "s", text_of(nve))
        m.clear(p + ".DI")
        for di in find_all(g, "DI"):
            r = m.new(p + ".DI")
            table(m, r, di, [("nDI", "S", "nDi"), ("dDI", "DT", "dDi"), ("xLocDesemb", "S"), ("UFDesemb", "S"),
                             ("dDesemb", "DT"), ("vAFRMM", "C"), ("UFTerceiro", "S"), ("cExportador", "S")])
            code_of_integer(m, r + ".tpViaTransp", find(di, "tpViaTransp"), "StrToTipoViaTransp")
            code_of_integer(m, r + ".tpIntermedio", find(di, "tpIntermedio"), "StrToTipoIntermedio")
            m.put(r + ".CNPJ", "s", cnpjcpf_of(di))
            m.clear(r + ".adi")
            for adi in find_all(di, "adi"):
                table(m, m.new(r + ".adi"), adi, [("nAdicao", "I"), ("nSeqAdic", "I", "nSeqAdi"),
                                                  ("cFabricante", "S"), ("vDescDI", "C"), ("nDraw", "S")])
        m.clear(p + ".detExport")
        for de in find_all(g, "detExport"):
            r = m.new(p + ".detExport")
            field(m, r + ".nDraw", find(de, "nDraw"), "S")
            ind = find(de, "exportInd")
            if ind is not None:
                table(m, r, ind, [("nRE", "S"), ("chNFe", "S"), ("qExport", "C")])
        m.clear(p + ".rastro")
        for ra in find_all(g, "rastro"):
            table(m, m.new(p + ".rastro"), ra,
                  [("nLote", "S"), ("qLote", "C"), ("dFab", "DT"), ("dVal", "DT"), ("cAgreg", "S")])
        veic = find(g, "veicProd")
        if veic is not None:
            table(m, p + ".veicProd", veic,
                  [("tpOp", "StrTotpOP", "tpOP"), ("chassi", "S"), ("cCor", "S"), ("xCor", "S"), ("pot", "S"),
                   ("cilin", "S", "Cilin"), ("pesoL", "S"), ("pesoB", "S"), ("nSerie", "S"), ("tpComb", "S"),
                   ("nMotor", "S"), ("CMT", "S"), ("dist", "S"), ("anoMod", "I"), ("anoFab", "I"), ("tpPint", "S"),
                   ("tpVeic", "I"), ("espVeic", "I"), ("VIN", "S"), ("condVeic", "StrTocondVeic"), ("cMod", "S"),
                   ("cCorDENATRAN", "S"), ("lota", "I"), ("tpRest", "I")])
        m.clear(p + ".med")
        for med in find_all(g, "med"):
            table(m, m.new(p + ".med"), med,
                  [("cProdANVISA", "S"), ("xMotivoIsencao", "S"), ("nLote", "S"), ("qLote", "C"), ("dFab", "DT"),
                   ("dVal", "DT"), ("vPMC", "C")])
        m.clear(p + ".arma")
        for arma in find_all(g, "arma"):
            table(m, m.new(p + ".arma"), arma,
                  [("tpArma", "StrTotpArma"), ("nSerie", "S"), ("nCano", "S"), ("descr", "S")])
        self.comb(p + ".comb", find(g, "comb"))

    def comb(self, p, g):
        if g is None:
            return
        m = self.m
        table(m, p, g, [("cProdANP", "I"), ("qMixGN", "C", "pMixGN"), ("descANP", "S"), ("pGLP", "C"),
                        ("pGNn", "C"), ("pGNi", "C"), ("vPart", "C"), ("CODIF", "S"), ("qTemp", "C"),
                        ("UFCons", "S", "UFcons"), ("pBio", "C")])
        field(m, p + ".ICMSCons.UFcons", find(g, "UFcons"), "S")
        for name, rows in (("CIDE", [("qBCProd", "C"), ("vAliqProd", "C"), ("vCIDE", "C")]),
                           ("encerrante", [("nBico", "I"), ("nBomba", "I"), ("nTanque", "I"), ("vEncIni", "C"),
                                           ("vEncFin", "C")]),
                           ("ICMSComb", [("vBCICMS", "C"), ("vICMS", "C"), ("vBCICMSST", "C"), ("vICMSST", "C")]),
                           ("ICMSInter", [("vBCICMSSTDest", "C"), ("vICMSSTDest", "C")]),
                           ("ICMSCons", [("vBCICMSSTCons", "C"), ("vICMSSTCons", "C"), ("UFCons", "S", "UFcons")])):
            sub = find(g, name)
            if sub is not None:
                table(m, p + "." + {"ICMSComb": "ICMS"}.get(name, name), sub, rows)
        for orig in find_all(g, "origComb"):
            table(m, m.new(p + ".origComb"), orig,
                  [("indImport", "StrToindImport"), ("cUFOrig", "I"), ("pOrig", "C")])

    # taxes

    def imposto(self, p, g):
        if g is None:
            return
        m = self.m
        field(m, p + ".vTotTrib", find(g, "vTotTrib"), "C")
        icms = find(g, "ICMS")
        if icms is not None:
            for name in ICMS_GROUPS:
                sub = find(icms, name)
                if sub is None:
                    continue
                table(m, p + ".ICMS", sub, ICMS)
                code_of_integer(m, p + ".ICMS.CSOSN", find(sub, "CSOSN"), "StrToCSOSNIcms")
                if m.fields[p + ".ICMS.pRedAdRem"][1] != 0:
                    field(m, p + ".ICMS.motRedAdRem", find(sub, "motRedAdRem"), "StrTomotRedAdRem")
                ind = text_of(find(sub, "indDeduzDeson"))
                m.put(p + ".ICMS.indDeduzDeson", "e:StrToTIndicadorEx", ind if ind in ("0", "1") else "")
            cst_path = p + ".ICMS.CST"
            if cst_path in m.fields:
                cst = m.fields[cst_path][1]
                if find_any(icms, "ICMSPart") is not None:
                    cst = {"10": "10part", "90": "90part"}.get(cst, cst)
                elif find_any(icms, "ICMSST") is not None:
                    cst = {"41": "41rep", "60": "60rep"}.get(cst, cst)
                m.put(cst_path, "e:StrToCSTICMS", cst)
        sub = find(g, "ICMSUFDest")
        if sub is not None:
            table(m, p + ".ICMSUFDest", sub, [(n, "C") for n in (
                "vBCUFDest", "vBCFCPUFDest", "pFCPUFDest", "pICMSUFDest", "pICMSInter", "pICMSInterPart",
                "vFCPUFDest", "vICMSUFDest", "vICMSUFRemet")])
        ipi = find(g, "IPI")
        if ipi is not None:
            table(m, p + ".IPI", ipi, [("clEnq", "S"), ("CNPJProd", "S"), ("cSelo", "S"), ("qSelo", "I"),
                                       ("cEnq", "S")])
            tp_nf = m.fields.get(".Ide.tpNF", ("", ""))[1]
            m.put(p + ".IPI.CST", "e:StrToCSTIPI", "03" if tp_nf == "1" else "53")
            trib = find(ipi, "IPITrib")
            if trib is not None:
                table(m, p + ".IPI", trib, [("CST", "StrToCSTIPI"), ("vBC", "C"), ("qUnid", "C"), ("vUnid", "C"),
                                            ("pIPI", "C"), ("vIPI", "C")])
            nt = find(ipi, "IPINT")
            if nt is not None:
                field(m, p + ".IPI.CST", find(nt, "CST"), "StrToCSTIPI")
        ii = find(g, "II")
        if ii is not None:
            table(m, p + ".II", ii, [("vBC", "C", "vBc"), ("vDespAdu", "C"), ("vII", "C"), ("vIOF", "C")])
        for tax, conv in (("PIS", "StrToCSTPIS"), ("COFINS", "StrToCSTCOFINS")):
            grp = find(g, tax)
            if grp is None:
                continue
            aliq = "p" + tax
            value = "v" + tax
            for suffix, rows in (("Aliq", [("vBC", "C"), (aliq, "C"), (value, "C")]),
                                 ("Qtde", [("qBCProd", "C"), ("vAliqProd", "C"), (value, "C")]),
                                 ("NT", []),
                                 ("Outr", [("vBC", "C"), (aliq, "C"), ("qBCProd", "C"), ("vAliqProd", "C"),
                                           (value, "C")])):
                sub = find(grp, tax + suffix)
                if sub is not None:
                    table(m, p + "." + tax, sub, [("CST", conv)] + rows)
        sub = find(g, "PISST")
        if sub is not None:
            table(m, p + ".PISST", sub, [("vBC", "C", "vBc"), ("pPIS", "C", "pPis"), ("qBCProd", "C"),
                                         ("vAliqProd", "C"), ("vPIS", "C"), ("indSomaPISST", "StrToindSomaPISST")])
        sub = find(g, "COFINSST")
        if sub is not None:
            table(m, p + ".COFINSST", sub, [("vBC", "C"), ("pCOFINS", "C"), ("qBCProd", "C"), ("vAliqProd", "C"),
                                            ("vCOFINS", "C"), ("indSomaCOFINSST", "StrToindSomaCOFINSST")])
        sub = find(g, "ISSQN")
        if sub is not None:
            table(m, p + ".ISSQN", sub,
                  [("vBC", "C"), ("vAliq", "C"), ("vISSQN", "C"), ("cMunFG", "I"), ("cListServ", "S"),
                   ("cSitTrib", "StrToISSQNcSitTrib"), ("vDeducao", "C"), ("vOutro", "C"), ("vDescIncond", "C"),
                   ("vDescCond", "C"), ("vISSRet", "C"), ("indISS", "StrToindISS"), ("cServico", "S"),
                   ("cMun", "I"), ("cPais", "I"), ("nProcesso", "S"), ("indIncentivo", "StrToindIncentivo")])
        self.reform_item(p, g)

    def reform_item(self, p, g):
        m = self.m
        is_ = find(g, "IS")
        if is_ is not None:
            table(m, p + ".ISel", is_, [("CSTIS", "StrToCSTIS"), ("cClassTribIS", "StrTocClassTribIS"),
                                        ("vBCIS", "D"), ("pIS", "D"), ("pISEspec", "D"), ("uTrib", "S"),
                                        ("qTrib", "D"), ("vIS", "D")])
        ibs = find(g, "IBSCBS")
        if ibs is None:
            return
        q = p + ".IBSCBS"
        table(m, q, ibs, [("CST", "StrToCSTIBSCBS"), ("cClassTrib", "StrTocClassTrib")])
        reg = find(ibs, "gIBSCBS")
        if reg is not None:
            r = q + ".gIBSCBS"
            field(m, r + ".vBC", find(reg, "vBC"), "D")
            for name, rate, value in (("gIBSUF", "pIBSUF", "vIBSUF"), ("gIBSMun", "pIBSMun", "vIBSMun"),
                                      ("gCBS", "pCBS", "vCBS")):
                sub = find(reg, name)
                if sub is None:
                    continue
                s = f"{r}.{name}"
                table(m, s, sub, [(rate, "D"), (value, "D")])
                for inner, rows in (("gDif", [("pDif", "D"), ("vDif", "D")]), ("gDevTrib", [("vDevTrib", "D")]),
                                    ("gRed", [("pRedAliq", "D"), ("pAliqEfet", "D")])):
                    g2 = find(sub, inner)
                    if g2 is not None:
                        table(m, f"{s}.{inner}", g2, rows)
            sub = find(reg, "gTribRegular")
            if sub is not None:
                table(m, r + ".gTribRegular", sub,
                      [("CSTReg", "StrToCSTIBSCBS"), ("cClassTribReg", "StrTocClassTrib"),
                       ("pAliqEfetRegIBSUF", "D"), ("vTribRegIBSUF", "D"), ("pAliqEfetRegIBSMun", "D"),
                       ("vTribRegIBSMun", "D"), ("pAliqEfetRegCBS", "D"), ("vTribRegCBS", "D")])
            for name in ("gIBSCredPres", "gCBSCredPres"):
                sub = find(reg, name)
                if sub is not None:
                    table(m, f"{r}.{name}", sub, [("cCredPres", "StrTocCredPres"), ("pCredPres", "D"),
                                                  ("vCredPres", "D"), ("vCredPresCondSus", "D")])
        mono = find(ibs, "gIBSCBSMono")
        if mono is not None:
            table(m, q + ".gIBSCBSMono", mono, [(n, "D") for n in (
                "qBCMono", "adRemIBS", "adRemCBS", "vIBSMono", "vCBSMono", "qBCMonoReten", "adRemIBSReten",
                "vIBSMonoReten", "adRemCBSReten", "vCBSMonoReten", "qBCMonoRet", "adRemIBSRet", "vIBSMonoRet",
                "adRemCBSRet", "vCBSMonoRet", "pDifIBS", "vIBSMonoDif", "pDifCBS", "vCBSMonoDif", "vTotIBSMonoItem",
                "vTotCBSMonoItem")])
        transf = find(ibs, "gTransfCred")
        if transf is not None:
            table(m, q + ".gTransfCred", transf, [("vIBS", "D"), ("vCBS", "D")])

    # document groups after the items

    def total(self, g):
        if g is None:
            return
        m = self.m
        sub = find(g, "ICMSTot")
        if sub is not None:
            table(m, ".Total.ICMSTot", sub, [(n, "C") for n in (
                "vBC", "vICMS", "vICMSDeson", "vFCPUFDest", "vICMSUFDest", "vICMSUFRemet", "vFCP", "vBCST", "vST",
                "vFCPST", "vFCPSTRet", "qBCMono", "vICMSMono", "qBCMonoReten", "vICMSMonoReten", "qBCMonoRet",
                "vICMSMonoRet", "vProd", "vFrete", "vSeg", "vDesc", "vII", "vIPI", "vIPIDevol", "vPIS", "vCOFINS",
                "vOutro", "vNF", "vTotTrib")])
        sub = find(g, "ISSQNtot")
        if sub is not None:
            table(m, ".Total.ISSQNtot", sub, [(n, "C") for n in ("vServ", "vBC", "vISS", "vPIS", "vCOFINS")])
            if self.v >= 3:
                table(m, ".Total.ISSQNtot", sub,
                      [("dCompet", "DT"), ("vDeducao", "C"), ("vOutro", "C"), ("vDescIncond", "C"),
                       ("vDescCond", "C"), ("vISSRet", "C"), ("cRegTrib", "StrToRegTribISSQN")])
        sub = find(g, "retTrib")
        if sub is not None:
            table(m, ".Total.retTrib", sub, [(n, "C") for n in (
                "vRetPIS", "vRetCOFINS", "vRetCSLL", "vBCIRRF", "vIRRF", "vBCRetPrev", "vRetPrev")])
        sub = find(g, "ISTot")
        if sub is not None:
            field(m, ".Total.ISTot.vIS", find(sub, "vIS"), "D")
        sub = find(g, "IBSCBSTot")
        if sub is not None:
            t = ".Total.IBSCBSTot"
            field(m, t + ".vBCIBSCBS", find(sub, "vBCIBSCBS"), "D")
            gibs = find(sub, "gIBS")
            if gibs is not None:
                # The layout's gIBSUF and gIBSMun, or groups named as the model's records.
                for name, field_name, rows in (("gIBSUF", "gIBSUFTot", ("vDif", "vDevTrib", "vIBSUF")),
                                               ("gIBSMun", "gIBSMunTot", ("vDif", "vDevTrib", "vIBSMun"))):
                    g2 = find(gibs, name)
                    if g2 is None:
                        g2 = find(gibs, field_name)
                    if g2 is not None:
                        table(m, f"{t}.gIBS.{field_name}", g2, [(n, "D") for n in rows])
                table(m, t + ".gIBS", gibs, [("vIBS", "D"), ("vCredPres", "D")])
            for name, rows in (("gCBS", ("vDif", "vDevTrib", "vCBS", "vCredPres")),
                               ("gMono", ("vIBSMono", "vCBSMono", "vIBSMonoReten", "vCBSMonoReten", "vIBSMonoRet",
                                          "vCBSMonoRet"))):
                g2 = find(sub, name)
                if g2 is not None:
                    table(m, f"{t}.{name}", g2, [(n, "D") for n in rows])
        field(m, ".Total.vNFTot", find(g, "vNFTot"), "D")

    def transp(self, g):
        if g is None:
            return
        m, p = self.m, ".Transp"
        table(m, p, g, [("modFrete", "StrTomodFrete"), ("vagao", "S"), ("balsa", "S")])
        sub = find(g, "transporta")
        if sub is not None:
            m.put(p + ".Transporta.CNPJCPF", "s", cnpjcpf_of(sub))
            table(m, p + ".Transporta", sub, [("xNome", "S"), ("IE", "S"), ("xEnder", "S"), ("xMun", "S"),
                                              ("UF", "S")])
        sub = find(g, "retTransp")
        if sub is not None:
            table(m, p + ".retTransp", sub, [("vServ", "C"), ("vBCRet", "C"), ("pICMSRet", "C"), ("vICMSRet", "C"),
                                             ("CFOP", "S")])
            m.put(p + ".retTransp.cMunFG", "i", int(text_of(find(sub, "cMunFG"))))
        sub = find(g, "veicTransp")
        if sub is not None:
            table(m, p + ".veicTransp", sub, [("placa", "S"), ("UF", "S"), ("RNTC", "S")])
        m.clear(p + ".Reboque")
        for reb in find_all(g, "reboque"):
            table(m, m.new(p + ".Reboque"), reb, [("placa", "S"), ("UF", "S"), ("RNTC", "S")])
        m.clear(p + ".Vol")
        for vol in find_all(g, "vol"):
            r = m.new(p + ".Vol")
            table(m, r, vol, [("qVol", "I"), ("esp", "S"), ("marca", "S"), ("nVol", "S"), ("pesoL", "C"),
                              ("pesoB", "C")])
            m.clear(r + ".Lacres")
            for lacre in find_all(vol, "lacres"):
                field(m, m.new(r + ".Lacres") + ".nLacre", find(lacre, "nLacre"), "S")

    def cobr(self, inf):
        m = self.m
        cobr = find_any(inf, "cobr")
        if cobr is not None:
            fat = find_any(cobr, "fat")
            if fat is not None:
                table(m, ".Cobr.Fat", fat, [("nFat", "S"), ("vOrig", "C"), ("vDesc", "C"), ("vLiq", "C")])
            m.clear(".Cobr.Dup")
            for dup in find_all(cobr, "dup"):
                table(m, m.new(".Cobr.Dup"), dup, [("nDup", "S"), ("dVenc", "DT"), ("vDup", "C")])
        payments = []
        if self.v >= 4:
            m.clear(".pag")
            pag = find_any(inf, "pag")
            if pag is not None:
                field(m, ".pag.vTroco", find(pag, "vTroco"), "C")
                payments = find_all_any(pag, "detPag")
        elif self.v >= 3:
            m.clear(".pag")
            payments = find_all_any(inf, "pag")
        for pay in payments:
            r = m.new(".pag")
            table(m, r, pay, [("indPag", "StrToIndpag"), ("tPag", "StrToFormaPagamento"), ("xPag", "S"),
                              ("vPag", "C"), ("dPag", "DT"), ("CNPJPag", "S"), ("UFPag", "S")])
            card = find(pay, "card")
            if card is not None:
                table(m, r, card, [("tpIntegra", "StrTotpIntegra"), ("CNPJ", "S"), ("tBand", "StrToBandeiraCartao"),
                                   ("cAut", "S"), ("CNPJReceb", "S"), ("idTermPag", "S")])

    def others(self, inf):
        m = self.m
        g = find(inf, "infIntermed")
        if g is not None:
            table(m, ".infIntermed", g, [("CNPJ", "S"), ("idCadIntTran", "S")])
        g = find(inf, "infAdic")
        if g is not None:
            table(m, ".InfAdic", g, [("infAdFisco", "S"), ("infCpl", "S")])
            for name in ("obsCont", "obsFisco"):
                m.clear(".InfAdic." + name)
                for obs in find_all(g, name):
                    r = m.new(".InfAdic." + name)
                    m.put(r + ".xCampo", "s", (obs.get("xCampo") or "").strip(BLANKS))
                    field(m, r + ".xTexto", find(obs, "xTexto"), "S")
            m.clear(".InfAdic.procRef")
            for proc in find_all(g, "procRef"):
                table(m, m.new(".InfAdic.procRef"), proc,
                      [("nProc", "S"), ("indProc", "StrToindProc"), ("tpAto", "StrTotpAto")])
        g = find(inf, "exporta")
        if g is not None:
            table(m, ".exporta", g, [("UFEmbarq", "S", "UFembarq"), ("xLocEmbarq", "S"), ("UFSaidaPais", "S"),
                                     ("xLocExporta", "S"), ("xLocDespacho", "S")])
        g = find(inf, "compra")
        if g is not None:
            table(m, ".compra", g, [("xNEmp", "S"), ("xPed", "S"), ("xCont", "S")])
        g = find(inf, "cana")
        if g is not None:
            table(m, ".cana", g, [("safra", "S"), ("ref", "S"), ("qTotMes", "D"), ("qTotAnt", "D"), ("qTotGer", "D"),
                                  ("vFor", "C"), ("vTotDed", "C"), ("vLiqFor", "C")])
            m.clear(".cana.fordia")
            for dia in find_all(g, "forDia"):
                r = m.new(".cana.fordia")
                if dia.get("dia") is not None:
                    m.put(r + ".dia", "i", int(dia.get("dia").strip(BLANKS)))
                field(m, r + ".qtde", find(dia, "qtde"), "C")
            m.clear(".cana.deduc")
            for ded in find_all(g, "deduc"):
                table(m, m.new(".cana.deduc"), ded, [("xDed", "S"), ("vDed", "C")])
        g = find(inf, "infRespTec")
        if g is not None:
            table(m, ".infRespTec", g, [("CNPJ", "S"), ("xContato", "S"), ("email", "S"), ("fone", "S"),
                                        ("idCSRT", "I"), ("hashCSRT", "S")])
        g = find(inf, "agropecuario")
        if g is not None:
            for d in find_all(g, "defensivo"):
                table(m, m.new(".agropecuario.defensivo"), d, [("nReceituario", "S"), ("CPFRespTec", "S")], find_any)
            guia = find_any(g, "guiaTransito")
            if guia is not None:
                p = ".agropecuario.guiaTransito"
                table(m, p, guia, [("UFGuia", "S"), ("tpGuia", "StrToTtpGuia"), ("serieGuia", "S")], find_any)
                m.put(p + ".nGuia", "s", str(int_of(text_of(find_any(guia, "nGuia")))))


def main(path):
    parser = etree.XMLParser(resolve_entities=False, no_network=True)
    reader = Reader(etree.parse(path, parser).getroot())
    reader.read()
    sys.stdout.write("".join(line + "\n" for line in reader.m.lines()))


if __name__ == "__main__":
    main(sys.argv[1])
