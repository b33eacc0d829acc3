"""The peer of sefaz_post_bench: python's http.client over ssl posting the
same envelope to the stand-in, a new connection per post, with the client
certificate loaded once into the context.

Usage: sefaz_post_peer.py PORT PATH ENVELOPE CERT KEY POSTS
Prints the mean seconds of one post, or "error: ..." when a post fails.
"""
import http.client
import ssl
import sys
import time

port, path, envelope, cert, key, posts = sys.argv[1:7]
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
start = time.perf_counter()
for _ in range(int(posts)):
    conn = http.client.HTTPSConnection("127.0.0.1", int(port), context=ctx, timeout=60)
    conn.request("POST", path, body, headers)
    answer = conn.getresponse()
    data = answer.read()
    conn.close()
    if answer.status != 200 or len(data) < len(body) // 2:
        print("error: status %d, %d bytes" % (answer.status, len(data)))
        sys.exit(1)
print("%.6f" % ((time.perf_counter() - start) / int(posts)))
