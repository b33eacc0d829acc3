"""Makes the messages of the stand-in's check table from a sample NF-e:

    mensagens_assinadas.py SAMPLE CERT KEY EXPIRED_CERT EXPIRED_KEY OWN_CERT OWN_KEY OUT

In OUT: the lot (enviNFe) with the NF-e signed by xmlsec1 and the variants
that each check must refuse, one file per case, named after the cStat
expected ("0-aceito.xml", "297-byte.xml", ...). Signatures are made by
xmlsec1 over a template, never by the code under test.
"""
import os
import re
import subprocess
import sys

DS = "http://www.w3.org/2000/09/xmldsig#"
TEMPLATE = (
    '<Signature xmlns="' + DS + '"><SignedInfo>'
    '<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>'
    '<SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1"/>'
    '<Reference URI="#{id}"><Transforms>'
    '<Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>'
    '<Transform Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/></Transforms>'
    '<DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/><DigestValue></DigestValue>'
    '</Reference></SignedInfo><SignatureValue></SignatureValue>'
    '<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>')


def nfe_sem_assinatura(amostra):
    texto = open(amostra, encoding="utf-8").read()
    nfe = re.search(r"<NFe\b.*?</NFe>", texto, re.S).group(0)
    nfe = re.sub(r"<Signature\b.*?</Signature>", "", nfe, flags=re.S)
    nfe = re.sub(r">\s+<", "><", nfe)
    # The sample breaks two rules of the schema: a CPF of 12 digits and line
    # breaks inside a text.
    nfe = re.sub(r">([^<]*)<", lambda m: ">" + " ".join(m.group(1).split()) + "<", nfe)
    return re.sub(r"<CPF>\d?(\d{11})</CPF>", r"<CPF>\1</CPF>", nfe)


def assinar(nfe, cert, chave, saida, atributos_nfe=""):
    ident = re.search(r'Id="([^"]+)"', nfe).group(1)
    nfe = nfe.replace("</NFe>", TEMPLATE.replace("{id}", ident) + "</NFe>")
    lote = ('<enviNFe versao="4.00" xmlns="http://www.portalfiscal.inf.br/nfe"><idLote>1</idLote>'
            "<indSinc>1</indSinc>" + nfe + "</enviNFe>")
    modelo = saida + ".modelo"
    with open(modelo, "w", encoding="utf-8") as f:
        f.write(lote)
    subprocess.run(["/usr/bin/xmlsec1", "--sign", "--privkey-pem", chave + "," + cert, "--id-attr:Id", "infNFe",
                    "--output", saida, modelo], check=True, capture_output=True)
    os.unlink(modelo)
    texto = open(saida, encoding="utf-8").read()
    texto = re.sub(r"^<\?xml[^>]*\?>\s*", "", texto)
    # xmlsec1 breaks Base64 into lines: an authority wants none.
    texto = re.sub(r"(<(DigestValue|SignatureValue|X509Certificate)>)([^<]*)",
                   lambda m: m.group(1) + re.sub(r"\s", "", m.group(3)), texto)
    texto = texto.rstrip("\n")
    if atributos_nfe:
        texto = texto.replace('<NFe xmlns="http://www.portalfiscal.inf.br/nfe">',
                              '<NFe xmlns="http://www.portalfiscal.inf.br/nfe" ' + atributos_nfe + ">", 1)
    return texto


def main():
    amostra, cert, chave, cert_vencido, chave_vencida, cert_proprio, chave_propria, pasta = sys.argv[1:9]
    nfe = nfe_sem_assinatura(amostra)
    casos = {}
    aceito = assinar(nfe, cert, chave, os.path.join(pasta, "a.xml"))
    casos["0-aceito"] = aceito.encode("utf-8")
    i = aceito.index("<nNF>") + len("<nNF>")
    casos["297-byte"] = (aceito[:i] + ("1" if aceito[i] != "1" else "2") + aceito[i + 1:]).encode("utf-8")
    casos["291-vencido"] = assinar(nfe, cert_vencido, chave_vencida, os.path.join(pasta, "b.xml")).encode("utf-8")
    casos["290-proprio"] = assinar(nfe, cert_proprio, chave_propria, os.path.join(pasta, "c.xml")).encode("utf-8")
    casos["404-prefixo"] = re.sub(r"<(/?)Signature\b", r"<\1ds:Signature", aceito).replace(
        '<ds:Signature xmlns="' + DS + '"', '<ds:Signature xmlns:ds="' + DS + '"').encode("utf-8")
    casos["588-indentado"] = aceito.replace("><idLote>", ">\n  <idLote>").encode("utf-8")
    casos["402-latin1"] = aceito.replace("<idLote>", "<idLote>").encode("utf-8").replace(
        b"VENDA PARA", "VENDA PARA \u00c7".encode("latin-1"))
    casos["215-sem-campo"] = re.sub(r"<natOp>[^<]*</natOp>", "", aceito).encode("utf-8")
    casos["297-xsi-no-lote"] = assinar(nfe, cert, chave, os.path.join(pasta, "d.xml"),
                                       'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"').encode("utf-8")
    for nome, dados in casos.items():
        with open(os.path.join(pasta, nome + ".xml"), "wb") as f:
            f.write(dados)


main()
