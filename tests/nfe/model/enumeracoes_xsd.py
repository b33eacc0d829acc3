"""Lists the elements of the NF-e layout whose type is an enumeration.

One line per element: its path from the complex type that declares it, a tab,
and its codes joined by "|". Named simple types come from the layout and from
the basic types it includes."""
import sys
import xml.etree.ElementTree as ET

XS = "{http://www.w3.org/2001/XMLSchema}"


def main(pasta):
    raizes = [ET.parse(f"{pasta}/{nome}").getroot()
              for nome in ("tiposBasico_v4.00.xsd", "leiauteNFe_v4.00.xsd")]
    nomeados = {st.get("name"): st for r in raizes for st in r.findall(XS + "simpleType")}

    def codigos(tipo):
        restricao = tipo.find(XS + "restriction")
        if restricao is None:
            return None
        valores = [e.get("value") for e in restricao.findall(XS + "enumeration")]
        if valores:
            return valores
        base = nomeados.get(restricao.get("base", "").split(":")[-1])
        return codigos(base) if base is not None else None

    def percorre(no, caminho):
        for filho in no:
            if filho.tag == XS + "element":
                atual = f"{caminho}/{filho.get('name') or filho.get('ref')}"
                interno = filho.find(XS + "simpleType")
                nomeado = nomeados.get((filho.get("type") or "").split(":")[-1])
                tipo = interno if interno is not None else nomeado
                valores = codigos(tipo) if tipo is not None else None
                if valores:
                    print(f"{atual}\t{'|'.join(valores)}")
                percorre(filho, atual)
            elif filho.tag != XS + "attribute":
                percorre(filho, caminho)

    for tipo in raizes[1].findall(XS + "complexType"):
        percorre(tipo, tipo.get("name"))


if __name__ == "__main__":
    main(sys.argv[1])
