"""The statistics institute's localities and statistics service, played on
127.0.0.1 over HTTPS for the municipality lookup tests.

Usage: ibge_peer.py WORKDIR CERT KEY DATADIR [--tls13]
Speaks TLS 1.2 only (TLS 1.3 only with --tls13). The states and
municipalities come from DATADIR/estados.csv and municipios.csv, in the
service's JSON shapes; every seventh municipality (by code) has a null
"microrregiao" and is placed through "regiao-imediata", as the service does
for municipalities made after the old micro-regions were drawn. Answers:
  .../api/v1/localidades/estados/                gzip, with Content-Encoding
  .../api/v1/localidades/estados/NN/municipios   gzip, without Content-Encoding
  .../api/v1/localidades/municipios              plain
  .../api/v1/pesquisas/indicadores/A|B/resultados/ID|ID|...
      per indicator, per place: a municipality as its code without the check
      digit, a state as its code; "res" maps periods to values, the last one
      is the figure: area = code % 1000 + 0.25, population = code % 100000 + 7.5;
      places whose code ends in 9 have no periods at all.
A path prefix before /api changes the answer: /broken cuts the JSON in
half, /gzcut cuts the gzip stream, /object answers a JSON object, /latin1
answers in Windows-1252 without a charset, /nocharset in UTF-8 without a
charset, /latin1charset in UTF-8 under charset=ISO-8859-1, /otheruf a
state's municipalities and one of the next state; any other prefix is not
found. Each request path is
appended to WORKDIR/requests.
"""
import csv
import gzip
import http.server
import json
import os
import pathlib
import ssl
import sys
import urllib.parse

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402

work, cert, key, data = sys.argv[1:5]
tls13 = "--tls13" in sys.argv[5:]
REGIOES = {"Norte": (1, "N"), "Nordeste": (2, "NE"), "Sudeste": (3, "SE"), "Sul": (4, "S"),
           "Centro-Oeste": (5, "CO")}

ufs = {}
for row in csv.DictReader(open(os.path.join(data, "estados.csv"), encoding="utf-8-sig")):
    rid, sigla = REGIOES[row["regiao"]]
    ufs[int(row["codigo_uf"])] = {"id": int(row["codigo_uf"]), "sigla": row["uf"], "nome": row["nome"],
                                  "regiao": {"id": rid, "sigla": sigla, "nome": row["regiao"]}}
municipios = []
for row in csv.DictReader(open(os.path.join(data, "municipios.csv"), encoding="utf-8-sig")):
    code = int(row["codigo_ibge"])
    uf = ufs[int(row["codigo_uf"])]
    imediata = {"id": code // 100, "nome": "Imediata", "regiao-intermediaria": {"id": code // 1000, "nome": "Inter",
                                                                             "UF": uf}}
    micro = None if code % 7 == 0 else {"id": code // 100, "nome": "Micro",
                                        "mesorregiao": {"id": code // 1000, "nome": "Meso", "UF": uf}}
    municipios.append({"id": code, "nome": row["nome"], "microrregiao": micro, "regiao-imediata": imediata})
municipios.sort(key=lambda m: m["id"])


def periods(place, indicador):
    if place % 10 == 9:
        return {}
    area = indicador in (29167, 48980)
    value = place % 1000 + 0.25 if area else place % 100000 + 7.5
    return {"2010": "1", "2021": repr(value)}


def estatisticas(inds, ids):
    answer = []
    for indicador in [int(i) for i in inds.split("|") if i]:
        res = []
        for place in [int(i) for i in ids.split("|") if i]:
            place = place // 10 if place > 99 else place
            res.append({"localidade": str(place), "res": periods(place, indicador), "notas": None})
        answer.append({"id": indicador, "res": res})
    return answer


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(work, "requests"), "a") as f:
            f.write(self.path + "\n")
        path = urllib.parse.unquote(self.path)
        mode, _, api = path.partition("/api/v1/")
        parts = api.split("/")
        body, gz, encoding = None, False, True
        if parts[:2] == ["localidades", "estados"] and parts[2] == "":
            body, gz = list(ufs.values()), True
        elif parts[:2] == ["localidades", "estados"] and parts[3:] == ["municipios"]:
            body, gz, encoding = [m for m in municipios if m["id"] // 100000 == int(parts[2])], True, False
            if mode == "/otheruf":
                body.append(next(m for m in municipios if m["id"] // 100000 > int(parts[2])))
        elif parts[:2] == ["localidades", "municipios"]:
            body = municipios
        elif parts[:2] == ["pesquisas", "indicadores"] and parts[3] == "resultados":
            body, gz = estatisticas(parts[2], parts[4]), True
        if body is None or mode not in ("", "/broken", "/gzcut", "/object", "/latin1", "/nocharset",
                                        "/latin1charset", "/otheruf"):
            self.send_error(404)
            return
        charset = "UTF-8"
        text = json.dumps(body, ensure_ascii=False)
        if mode == "/object":
            text = json.dumps({"erro": "not a list"})
        if mode == "/latin1":
            raw, charset = text.encode("cp1252"), None
        else:
            raw = text.encode("utf-8")
        if mode == "/nocharset":
            charset = None
        if mode == "/latin1charset":
            charset = "ISO-8859-1"
        if mode == "/broken":
            raw = raw[:len(raw) // 2]
        headers = [("Content-Type", "application/json" + (";charset=" + charset if charset else ""))]
        if gz or mode == "/gzcut":
            raw = gzip.compress(raw)
            if mode == "/gzcut":
                raw = raw[:len(raw) // 2]
            if encoding:
                headers.append(("Content-Encoding", "gzip"))
        self.send_response(200)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(raw)))
        self.end_headers()
        self.wfile.write(raw)


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
version = ssl.TLSVersion.TLSv1_3 if tls13 else ssl.TLSVersion.TLSv1_2
context.minimum_version = version
context.maximum_version = version


class Server(http.server.ThreadingHTTPServer):
    """Serves each connection on its own thread, its TLS handshake too, so
    that no client waits for another's."""

    def finish_request(self, request, client_address):
        with context.wrap_socket(request, server_side=True) as tls:
            super().finish_request(tls, client_address)


server = Server(("127.0.0.1", 0), Handler, bind_and_activate=False)
server.socket.close()
server.socket = loopback_peer.listen(work)
server.serve_forever()
