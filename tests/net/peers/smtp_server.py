"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the mail tests.

Usage: smtp_server.py WORKDIR [options]
  --cert CERT --key KEY   offer STARTTLS with this certificate
  --implicit              TLS from the first byte instead
  --user U --password P   accept these credentials (PLAIN and LOGIN built in,
                          CRAM-MD5 and XOAUTH2 by the handler; the XOAUTH2
                          token is the password)
  --mechanisms A,B        offer only these mechanisms
  --size N                the SIZE limit
Every message is kept as WORKDIR/msg-N.eml (its bytes as received) and its
envelope as WORKDIR/msg-N.json (sender, recipients, their parameters and the
authenticated user).
"""
import argparse
import asyncio
import base64
import hashlib
import hmac
import json
import os
import pathlib
import ssl
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "common"))
import loopback_peer  # noqa: E402
from aiosmtpd.smtp import MISSING, SMTP, AuthResult, LoginPassword  # noqa: E402

CRAM_CHALLENGE = b"<1896.697170952@postoffice.reston.mci.net>"
MECHANISMS = ["PLAIN", "LOGIN", "CRAM-MD5", "XOAUTH2"]

parser = argparse.ArgumentParser()
parser.add_argument("work")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--implicit", action="store_true")
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
parser.add_argument("--mechanisms", default=",".join(MECHANISMS))
parser.add_argument("--size", type=int, default=0)
args = parser.parse_args()
user = args.user.encode("latin-1")
password = args.password.encode("latin-1")


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(args.work, "msg-%d" % self.count)
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json.tmp", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "mail_options": envelope.mail_options,
                       "rcpt_tos": envelope.rcpt_tos, "rcpt_options": envelope.rcpt_options,
                       "auth": session.auth_data.decode("latin-1") if session.authenticated else None}, f)
        # The envelope last: a test that sees it finds the message too.
        os.rename(base + ".eml.tmp", base + ".eml")
        os.rename(base + ".json.tmp", base + ".json")
        return "250 2.0.0 Message accepted"

    async def auth_CRAM__MD5(self, server, _):
        answer = await server.challenge_auth(CRAM_CHALLENGE)
        if answer is MISSING:
            return AuthResult(success=False)  # challenge_auth has answered
        expected = user + b" " + hmac.new(password, CRAM_CHALLENGE, hashlib.md5).hexdigest().encode()
        return AuthResult(success=answer == expected, handled=False, auth_data=user)

    async def auth_XOAUTH2(self, server, words):
        if len(words) < 2:
            return AuthResult(success=False, handled=False)
        token = base64.b64decode(words[1])
        expected = b"user=" + user + b"\x01auth=Bearer " + password + b"\x01\x01"
        return AuthResult(success=token == expected, handled=False, auth_data=user)


def authenticator(server, session, envelope, mechanism, data):
    good = isinstance(data, LoginPassword) and data.login == user and data.password == password
    return AuthResult(success=good, handled=False, auth_data=data.login if good else None)


def context():
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)
    return tls


async def main():
    handler = Handler()
    starttls = context() if args.cert and not args.implicit else None
    offered = set(args.mechanisms.split(",")) if args.user else set()
    loop = asyncio.get_running_loop()

    def protocol():
        return SMTP(handler, hostname="quil-test", loop=loop, tls_context=starttls, authenticator=authenticator,
                    auth_require_tls=False, auth_exclude_mechanism=[m for m in MECHANISMS if m not in offered],
                    data_size_limit=args.size or None)

    listening = loopback_peer.listen(args.work)
    server = await loop.create_server(protocol, sock=listening,
                                      ssl=context() if args.implicit else None)
    await server.serve_forever()


asyncio.run(main())
