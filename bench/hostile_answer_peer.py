"""The peer of hostile_answer_bench: python's http.client over ssl posting
the status request, with the client certificate, and reading the answer up
to the same bound as ours (64 MiB and one byte), keeping what it read as
ours does, then hanging up.

Usage: hostile_answer_peer.py PORT ENVELOPE CERT KEY MODE CLOCK WARM_UP WARM_CALLS WARM_SECONDS
Times its posts as the benchmark harness asks (peer_timing.py). A post that
reads no more than the bound ends it with "error: ..." and a failing status.
"""
import http.client
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer_timing  # noqa: E402
import soap_peer  # noqa: E402

port, envelope, cert, key = sys.argv[1:5]
with open(envelope, "rb") as f:
    body = f.read()
BOUND = 64 * 1024 * 1024
ctx = soap_peer.context(cert, key)
headers = soap_peer.headers("http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF")


def post():
    conn = http.client.HTTPSConnection("127.0.0.1", int(port), context=ctx, timeout=60)
    conn.request("POST", "/NFe_SP_H/NfeStatusServico_4.00", body, headers)
    answer = conn.getresponse()
    announced = answer.getheader("Content-Length")
    kept = bytearray()
    got = 0
    if announced is not None and int(announced) > BOUND:
        got = int(announced)
    else:
        while got <= BOUND:
            data = answer.read1(min(65536, BOUND + 1 - got))
            if not data:
                break
            kept += data
            got += len(data)
    conn.close()
    if got <= BOUND:
        print("error: the answer ended within the bound (%d bytes)" % got)
        sys.exit(1)


peer_timing.run(post, sys.argv[5:10])
