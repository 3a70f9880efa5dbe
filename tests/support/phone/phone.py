#!/usr/bin/python3
"""An XMPP phone for the tests: an independent client (slixmpp) that signs in
to the test's Prosody on loopback and talks over stdin/stdout, one line each.

    phone.py JID PASSWORD PORT CAFILE

Out: "ready" once signed in; "msg FROM<TAB>BODY" for each chat message
(line breaks in the body become " | "). In: "send TO<TAB>BODY" sends a chat
message; "quit" or the end of stdin signs off. It ends by itself after
600 s at most.
"""
import asyncio
import os
import ssl
import sys

import slixmpp


class Phone(slixmpp.ClientXMPP):
    def __init__(self, jid, password, cafile):
        super().__init__(jid, password)
        context = ssl.create_default_context(cafile=cafile)
        context.check_hostname = False
        self.ssl_context = context
        self.add_event_handler("session_start", self.started)
        self.add_event_handler("message", self.message)
        self.pending = b""

    async def started(self, _event):
        self.send_presence()
        await self.get_roster()
        print("ready", flush=True)
        asyncio.get_event_loop().add_reader(sys.stdin, self.command)

    def message(self, msg):
        if msg["type"] in ("chat", "normal") and msg["body"]:
            body = msg["body"].replace("\n", " | ")
            print(f"msg {msg['from']}\t{body}", flush=True)

    def command(self):
        # Raw reads: a buffered readline would keep a second line unseen
        # until more input came.
        data = os.read(sys.stdin.fileno(), 65536)
        if not data:
            self.disconnect()
            return
        self.pending += data
        while b"\n" in self.pending:
            raw, _, self.pending = self.pending.partition(b"\n")
            line = raw.decode("utf-8")
            if line.strip() == "quit":
                self.disconnect()
                return
            if line.startswith("send "):
                to, _, body = line[5:].partition("\t")
                self.send_message(mto=to, mbody=body, mtype="chat")


def main():
    jid, password, port, cafile = sys.argv[1:5]
    phone = Phone(jid, password, cafile)
    phone.connect(("127.0.0.1", int(port)), force_starttls=True)
    loop = asyncio.get_event_loop()
    loop.call_later(600, phone.disconnect)
    phone.disconnected = asyncio.Future()
    phone.add_event_handler("disconnected", lambda _e: loop.stop())
    loop.run_forever()


if __name__ == "__main__":
    main()
