#!/usr/bin/python3
"""Writes the services INI the NF-e component carries (QuilNFeServicos) from
the authorities' public lists of web-service addresses.

    gerar_servicos_nfe.py [DATA_DIR] [OUTPUT]

DATA_DIR holds sefaz/wsnfe_4.00_mod55.xml, sefaz/wsnfe_4.00_mod65.xml and
sefaz/uri_consulta_nfce.json (default: the data/ folder of the repository);
OUTPUT defaults to nfe/component/QuilNFeServicos.ini.

One section per model, authoriser and environment ("NFe_SP_P"): the
versioned endpoint keys of the authoriser's own services, or "Usar" naming
the section that answers for it. The states the lists give no services of
are served by the virtual authorisers: NF-e by SVRS (by SVAN for MA), NFC-e
by SVRS, each NFC-e section keeping its own QR-code and consultation
addresses. The auxiliary sections hold the WSDL namespaces and SOAP actions
built from the lists' operation and method names: the most common ones,
and São Paulo's and Bahia's own where those states differ.
"""
import collections
import json
import pathlib
import sys
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parent.parent
DATA = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "data"
OUTPUT = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else ROOT / "nfe" / "component" / "QuilNFeServicos.ini"

STATES = ["AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
          "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"]
ENVIRONMENTS = [("P", "producao", "1"), ("H", "homologacao", "2")]
WSDL_BASE = "http://www.portalfiscal.inf.br/nfe/wsdl/"

# The lists' service names that the component knows by another key.
KEY_OF_SERVICE = {
    "NfeDistribuicaoDFe": "NFeDistribuicaoDFe",
    "CscNFCe": "AdministrarCSCNFCe",
    "RecepcaoEPEC": "EventoEPEC",
}
# The lists' names of the virtual authorisers.
AUTHORISER = {"SVCAN": "SVC-AN", "SVCRS": "SVC-RS"}
QRCODE = "NfeConsultaQR"


def read_list(path):
    """{authoriser: {environment: [(key stem, version, url, operation, method)]}}"""
    services = {}
    for uf in ET.parse(path).getroot().findall("UF"):
        authoriser = uf.findtext("sigla").strip()
        authoriser = AUTHORISER.get(authoriser, authoriser)
        for _, environment, _ in ENVIRONMENTS:
            node = uf.find(environment)
            entries = []
            for service in node if node is not None else []:
                url = (service.text or "").strip()
                if not url:
                    continue
                entries.append((KEY_OF_SERVICE.get(service.tag, service.tag), service.get("version"), url,
                                service.get("operation"), service.get("method")))
            services.setdefault(authoriser, {})[environment] = entries
    return services


def qr_version(version):
    """The lists write QR-code versions as "200" and "300"."""
    return f"{int(version) / 100:.2f}"


def texts(entries):
    """The WSDL namespace and SOAP action of each versioned key, most common first seen."""
    wsdl, soap = collections.defaultdict(collections.Counter), collections.defaultdict(collections.Counter)
    for stem, version, _, operation, method in entries:
        if stem == QRCODE:
            continue
        key = f"{stem}_{version}"
        wsdl[key][WSDL_BASE + operation] += 1
        soap[key][WSDL_BASE + operation + "/" + method] += 1
    return ({k: c.most_common(1)[0][0] for k, c in wsdl.items()}, {k: c.most_common(1)[0][0] for k, c in soap.items()})


def main():
    nfe = read_list(DATA / "sefaz" / "wsnfe_4.00_mod55.xml")
    nfce = read_list(DATA / "sefaz" / "wsnfe_4.00_mod65.xml")
    consulta = json.loads((DATA / "sefaz" / "uri_consulta_nfce.json").read_text(encoding="utf-8"))

    def all_entries(lists, only=None, but=()):
        return [e for services in lists for a, envs in services.items() if (only is None or a == only) and a not in but
                for entries in envs.values() for e in entries]

    wsdl, soap = texts(all_entries([nfe, nfce], but=("SP", "BA")))
    wsdl_sp, soap_sp = texts(all_entries([nfe, nfce], only="SP"))
    _, soap_ba = texts(all_entries([nfe, nfce], only="BA"))
    auxiliary = {
        "WSDL_V4": wsdl,
        "SOAP_V4": soap,
        "WSDL_V4_SP": {**wsdl, **wsdl_sp},
        "SOAP_V4_SP": {**soap, **soap_sp},
        "SOAP_V4_BA": {**soap, **soap_ba},
    }

    sections = []

    def own(authoriser, entries):
        keys = {"WSDL": "WSDL_V4_SP" if authoriser == "SP" else "WSDL_V4",
                "SoapAction": {"SP": "SOAP_V4_SP", "BA": "SOAP_V4_BA"}.get(authoriser, "SOAP_V4")}
        for stem, version, url, _, _ in entries:
            if stem == QRCODE:
                keys["URL-QRCode"] = url
                keys[f"URL-QRCode_{qr_version(version)}"] = url
            else:
                keys.setdefault(f"{stem}_{version}", url)
        return keys

    virtual_nfe = ["SVAN", "SVRS", "SVC-AN", "SVC-RS", "AN"]
    for authoriser in STATES + virtual_nfe:
        for letter, environment, _ in ENVIRONMENTS:
            entries = nfe.get(authoriser, {}).get(environment, [])
            if entries:
                keys = own(authoriser, entries)
            else:
                keys = {"Usar": f"NFe_{'SVAN' if authoriser == 'MA' else 'SVRS'}_{letter}"}
            sections.append((f"NFe_{authoriser}_{letter}", keys))

    for authoriser in STATES + ["SVAN", "SVRS"]:
        for letter, environment, code in ENVIRONMENTS:
            entries = nfce.get(authoriser, {}).get(environment, [])
            if any(e[0] != QRCODE for e in entries):
                keys = own(authoriser, entries)
            else:
                keys = {"Usar": f"NFCe_SVRS_{letter}"}
                keys.update(own(authoriser, entries))
                del keys["WSDL"], keys["SoapAction"]
            if authoriser in consulta.get(code, {}):
                keys["URL-ConsultaNFCe"] = consulta[code][authoriser]
            sections.append((f"NFCe_{authoriser}_{letter}", keys))

    sections += list(auxiliary.items())

    lines = ["; The NF-e and NFC-e web services by model, authoriser and environment.",
             "; Written by scripts/gerar_servicos_nfe.py from the authorities' public lists: edit those, not this."]
    for name, keys in sections:
        lines += ["", f"[{name}]"] + [f"{k}={v}" for k, v in keys.items()]
    OUTPUT.write_text("\n".join(lines) + "\n", encoding="ascii", newline="\n")
    print(f"{OUTPUT}: {len(sections)} sections")


if __name__ == "__main__":
    main()
