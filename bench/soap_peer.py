"""What the python peers that post SOAP requests share: the TLS context,
which presents the client certificate and, as our transports do unless
told otherwise, does not verify the server; and the request's headers."""
import ssl


def context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    ctx.load_cert_chain(cert, key)
    return ctx


def headers(action):
    return {"Content-Type": "application/soap+xml; charset=utf-8", "SOAPAction": '"%s"' % action}
