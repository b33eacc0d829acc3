"""The peer of sefaz_post_bench: python's http.client over ssl posting the
same envelope to the stand-in, a new connection per post, with the client
certificate loaded once into the context.

Usage: sefaz_post_peer.py PORT PATH ENVELOPE CERT KEY MODE CLOCK WARM_UP WARM_CALLS WARM_SECONDS
Times its posts as the benchmark harness asks (peer_timing.py). A failed
post ends it with "error: ..." and a failing status.
"""
import http.client
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer_timing  # noqa: E402
import soap_peer  # noqa: E402

port, path, envelope, cert, key = sys.argv[1:6]
with open(envelope, "rb") as f:
    body = f.read()
ctx = soap_peer.context(cert, key)
headers = soap_peer.headers("http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote")


def post():
    conn = http.client.HTTPSConnection("127.0.0.1", int(port), context=ctx, timeout=60)
    conn.request("POST", path, body, headers)
    answer = conn.getresponse()
    data = answer.read()
    conn.close()
    if answer.status != 200 or len(data) < len(body) // 2:
        print("error: status %d, %d bytes" % (answer.status, len(data)))
        sys.exit(1)


peer_timing.run(post, sys.argv[6:11])
