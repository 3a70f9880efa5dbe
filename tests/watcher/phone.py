#!/usr/bin/python3
# A phone's XMPP app for the watcher's tests: signs in as JID with PASSWORD
# to the server at HOST:PORT (STARTTLS; the test server's own certificate is
# not checked, the link is loopback), says "ready" on stdout, then prints
# every chat message it gets as "message <sender's bare JID> <body>". Ends
# by itself after LIFETIME seconds, or when its standard input closes.
import asyncio
import ssl
import sys

import slixmpp

jid, password, host, port, lifetime = sys.argv[1:6]


class Phone(slixmpp.ClientXMPP):
    def __init__(self):
        super().__init__(jid, password)
        self.add_event_handler("session_start", self.started)
        self.add_event_handler("message", self.message)

    async def started(self, _):
        self.send_presence()
        await self.get_roster()
        print("ready", flush=True)

    def message(self, msg):
        if msg["type"] in ("chat", "normal") and msg["body"]:
            body = msg["body"].replace("\n", " ")
            print("message %s %s" % (msg["from"].bare, body), flush=True)


phone = Phone()
phone.ssl_context.check_hostname = False
phone.ssl_context.verify_mode = ssl.CERT_NONE
phone.connect(address=(host, int(port)))


async def stdin_closed():
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    await reader.read()


async def end():
    done = asyncio.ensure_future(stdin_closed())
    await asyncio.wait([done], timeout=float(lifetime))
    phone.disconnect()
    await asyncio.sleep(0.5)


phone.loop.run_until_complete(end())
