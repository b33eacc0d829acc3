"""A stand-in for the fiscal integrator program, driven by the test in lock
step: every line the test writes to its standard input is one turn, in which
it looks at the input folder once and then writes "ok" to its standard
output. It ends when its input folder goes away, when its standard input is
closed, or after two minutes whatever happens.

    fake_integrador.py INPUT OUTPUT PLAN WORK

PLAN is a file holding a python literal:
    {"atraso": turns to let pass before taking any command (default 0),
     "respostas": answer texts, one per command taken in order (the last one
                  again for further commands; None answers nothing),
     "nome": name of the answer file (default "resposta-{sessao}.xml"),
     "sefaz": optionally {"url": address, "certificado": PEM file,
              "chave": PEM file} of a tax authority to pass each command's
              envelope on to}
In an answer text and in the name, {sessao} stands for the command's number.
With "sefaz", the envelope (the parameter "dados", Base64 in Windows-1252)
is POSTed over HTTPS with that client certificate, and {sefaz} in the answer
text stands for the authority's answer, Base64 in Windows-1252 as the
integrator hands it back.
Answers are written in Windows-1252, through a scratch name and a rename.

Every command taken is deleted from INPUT; its bytes are kept in
WORK/comando-N.bin and what xml.etree read of it in WORK/comando-N.txt
(lines key=value, line breaks in values written as \\n; "erro=..." when the
text is not well-formed XML).
"""
import ast
import base64
import http.client
import os
import signal
import ssl
import sys
import urllib.parse
import xml.etree.ElementTree as ET


def campos(raiz):
    linhas = ["raiz=" + raiz.tag, "sessao=" + (raiz.findtext("Identificador/Valor") or "")]
    componente = raiz.find("Componente")
    metodo = componente.find("Metodo") if componente is not None else None
    linhas.append("componente=" + (componente.get("Nome", "") if componente is not None else ""))
    linhas.append("metodo=" + (metodo.get("Nome", "") if metodo is not None else ""))
    if metodo is not None:
        for caminho, chave in (("Construtor/Parametros/Parametro", "construtor"), ("Parametros/Parametro", "parametro")):
            for p in metodo.findall(caminho):
                linhas.append(chave + "=" + (p.findtext("Nome") or "") + "=" + (p.findtext("Valor") or ""))
    return [linha.replace("\n", "\\n") for linha in linhas]


def repassar(sefaz, raiz):
    """The authority's answer to the command's envelope, Base64 in Windows-1252."""
    dados = ""
    for p in raiz.findall("Componente/Metodo/Parametros/Parametro"):
        if p.findtext("Nome") == "dados":
            dados = p.findtext("Valor") or ""
    envelope = base64.b64decode(dados, validate=True).decode("cp1252")
    endereco = urllib.parse.urlsplit(sefaz["url"])
    contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    # The authority's own certificate is a test one; ours is what it checks.
    contexto.check_hostname = False
    contexto.verify_mode = ssl.CERT_NONE
    contexto.load_cert_chain(sefaz["certificado"], sefaz["chave"])
    conexao = http.client.HTTPSConnection(endereco.hostname, endereco.port, context=contexto, timeout=60)
    try:
        conexao.request("POST", endereco.path, envelope.encode("utf-8"),
                        {"Content-Type": "application/soap+xml; charset=utf-8"})
        resposta = conexao.getresponse()
        texto = resposta.read().decode(resposta.headers.get_content_charset() or "utf-8")
    finally:
        conexao.close()
    return base64.b64encode(texto.encode("cp1252")).decode("ascii")


def main():
    entrada, saida, plano, trabalho = sys.argv[1:5]
    signal.alarm(120)
    with open(plano, encoding="utf-8") as f:
        plano = ast.literal_eval(f.read())
    atraso = plano.get("atraso", 0)
    respostas = plano.get("respostas", [])
    nome = plano.get("nome", "resposta-{sessao}.xml")
    sefaz = plano.get("sefaz")
    turno = 0
    tomados = 0
    for _ in sys.stdin:
        if not os.path.isdir(entrada):
            return
        turno += 1
        if turno > atraso:
            for arquivo in sorted(os.listdir(entrada)):
                caminho = os.path.join(entrada, arquivo)
                if not arquivo.lower().endswith(".xml") or not os.path.isfile(caminho):
                    continue
                with open(caminho, "rb") as f:
                    dados = f.read()
                os.remove(caminho)
                tomados += 1
                with open(os.path.join(trabalho, "comando-%d.bin" % tomados), "wb") as f:
                    f.write(dados)
                sessao = ""
                raiz = None
                try:
                    raiz = ET.fromstring(dados.decode("cp1252"))
                    linhas = campos(raiz)
                    sessao = linhas[1][len("sessao="):]
                except ET.ParseError as erro:
                    linhas = ["erro=" + str(erro)]
                with open(os.path.join(trabalho, "comando-%d.txt" % tomados), "w", encoding="utf-8") as f:
                    f.write("arquivo=" + arquivo + "\n" + "\n".join(linhas) + "\n")
                resposta = respostas[min(tomados, len(respostas)) - 1] if respostas else None
                if resposta is None:
                    continue
                resposta = resposta.replace("{sessao}", sessao)
                if sefaz is not None and raiz is not None:
                    resposta = resposta.replace("{sefaz}", repassar(sefaz, raiz))
                destino = os.path.join(saida, nome.replace("{sessao}", sessao))
                with open(destino + ".part", "wb") as f:
                    f.write(resposta.encode("cp1252"))
                os.rename(destino + ".part", destino)
        sys.stdout.write("ok\n")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
