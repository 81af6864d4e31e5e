#!/usr/bin/python3
"""A real SMTP server on loopback for the mail tests, built on Debian's python3-aiosmtpd.

    smtp_server.py --folder DIR --cert PEM --key PEM --user U --password P
                   [--mode starttls|plain|smtps]

starttls (the default) offers STARTTLS and takes AUTH PLAIN and LOGIN only once it is on;
plain offers neither STARTTLS nor AUTH; smtps is TLS from the first byte with AUTH. Mail is
taken only from a logged-in sender (any sender in plain mode). Each message goes to DIR as
N.eml (its bytes as received, dot-stuffing undone) and N.json (the envelope, the login and
whether the connection was encrypted). Prints "listening on PORT" once it accepts connections
and runs until stdin closes or it is terminated.
"""

import argparse
import asyncio
import json
import os
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Keeper:
    """Writes each message whole, then its envelope, so a reader that sees N.json sees N.eml."""

    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        encrypted = server._tls_protocol is not None or (
            server.transport.get_extra_info("ssl_object") is not None)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": session.auth_data.login.decode() if session.auth_data else None,
            "encrypted": encrypted,
        }
        with open(base + ".json.part", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.replace(base + ".json.part", base + ".json")
        return "250 2.0.0 Message accepted for delivery"


def authenticator(user, password):
    def check(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)
    return check


async def serve(args):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    keeper = Keeper(args.folder)
    check = authenticator(args.user, args.password)

    def protocol():
        if args.mode == "plain":
            return SMTP(keeper, hostname="mail.localhost")
        if args.mode == "smtps":
            # The whole connection is encrypted: no STARTTLS to wait for before AUTH.
            return SMTP(keeper, hostname="mail.localhost", authenticator=check,
                        auth_required=True, auth_require_tls=False)
        return SMTP(keeper, hostname="mail.localhost", tls_context=context,
                    require_starttls=True, authenticator=check, auth_required=True)

    loop = asyncio.get_running_loop()
    server = await loop.create_server(protocol, host="127.0.0.1", port=0,
                                      ssl=context if args.mode == "smtps" else None)
    port = server.sockets[0].getsockname()[1]
    print(f"listening on {port}", flush=True)

    done = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, lambda: done.done() or done.set_result(None))
    # The test closing its end of stdin ends the server too, even if it never sends a signal.
    loop.add_reader(sys.stdin.fileno(),
                    lambda: sys.stdin.buffer.read1(4096) or done.done() or done.set_result(None))
    await done
    server.close()
    await server.wait_closed()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--mode", choices=["starttls", "plain", "smtps"], default="starttls")
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
