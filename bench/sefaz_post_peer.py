"""The peer of sefaz_post_bench: python's http.client over ssl posting the
same envelope to the stand-in, a new connection per post, with the client
certificate loaded once into the context.

Usage: sefaz_post_peer.py PORT PATH ENVELOPE CERT KEY MODE CLOCK WARM_UP WARM_CALLS WARM_SECONDS
Times its posts as the benchmark harness asks: MODE cold prints the seconds
of the first post, warm the median of WARM_CALLS posts or more (as many as
WARM_SECONDS take) after WARM_UP; CLOCK wall or cpu. A failed post ends it
with "error: ..." and a failing status.
"""
import http.client
import ssl
import statistics
import sys
import time

port, path, envelope, cert, key, mode, clock, warm_up, warm_calls, warm_seconds = sys.argv[1:11]
with open(envelope, "rb") as f:
    body = f.read()
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
ctx.check_hostname = False
ctx.verify_mode = ssl.CERT_NONE
ctx.load_cert_chain(cert, key)
headers = {
    "Content-Type": "application/soap+xml; charset=utf-8",
    "SOAPAction": '"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote"',
}
now = time.process_time if clock == "cpu" else time.perf_counter


def post():
    conn = http.client.HTTPSConnection("127.0.0.1", int(port), context=ctx, timeout=60)
    conn.request("POST", path, body, headers)
    answer = conn.getresponse()
    data = answer.read()
    conn.close()
    if answer.status != 200 or len(data) < len(body) // 2:
        print("error: status %d, %d bytes" % (answer.status, len(data)))
        sys.exit(1)


def timed():
    start = now()
    post()
    return now() - start


if mode == "cold":
    print("%.9f" % timed())
else:
    for _ in range(int(warm_up)):
        post()
    times = []
    while len(times) < int(warm_calls) or (sum(times) < float(warm_seconds) and len(times) < 1000):
        times.append(timed())
    print("%.9f" % statistics.median(times))
