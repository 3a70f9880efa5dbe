#!/usr/bin/python3
# An independent XMPP client for the publishing tests (slixmpp): signs in
# with an account or anonymously over c2s on loopback, does one thing and
# prints what came back, one line per event, then stays until killed or
# until its bound passes.
#
#   pubsub_client.py HOST PORT JID PASSWORD|- ACTION ARGS...
#     subscribe SERVICE NODE [PRESENCE_TO]  "subscribed", then "item ID PAYLOAD" per item;
#                                           with PRESENCE_TO a directed presence after it
#     subscribe-refused SERVICE NODE        "refused CONDITION" or "subscribed"
#     publish SERVICE NODE                  "refused CONDITION" or "published"
#     create SERVICE NODE                   "refused CONDITION" or "created"
#     chat TO TEXT                          "sent", then "reply TEXT" per reply
#     presence-subscribe TO                 "asked", then "answer TYPE"
# A "-" password signs in anonymously (SASL ANONYMOUS) to the JID's domain.
import asyncio
import logging
import ssl
import sys

import slixmpp
from slixmpp.exceptions import IqError, IqTimeout
from slixmpp.xmlstream import ET

BOUND_S = 120


def say(*words):
    print(" ".join(str(w) for w in words), flush=True)


class Client(slixmpp.ClientXMPP):
    def __init__(self, jid, password, action, args):
        anonymous = password == "-"
        if anonymous:
            super().__init__(jid, "", sasl_mech="ANONYMOUS")
        else:
            super().__init__(jid, password)
        self.action = action
        self.args = args
        self.register_plugin("xep_0030")
        self.register_plugin("xep_0060")
        self.register_plugin("xep_0199")
        self.ssl_context.check_hostname = False
        self.ssl_context.verify_mode = ssl.CERT_NONE
        self.add_event_handler("session_start", self.start)
        self.add_event_handler("failed_auth", lambda _: say("auth-failed"))
        self.add_event_handler("pubsub_publish", self.item)
        self.add_event_handler("message", self.message)
        self.add_event_handler("presence_subscribed", lambda p: say("answer subscribed"))
        self.add_event_handler("presence_unsubscribed", lambda p: say("answer unsubscribed"))

    def item(self, msg):
        it = msg["pubsub_event"]["items"]["item"]
        payload = it.xml[0] if len(it.xml) else None
        text = ET.tostring(payload, encoding="unicode") if payload is not None else ""
        say("item", it["id"], msg["pubsub_event"]["items"]["node"], text.replace("\n", " "))

    def message(self, msg):
        if msg["type"] in ("chat", "normal") and msg["body"]:
            say("reply", msg["body"])

    async def start(self, _):
        say("signed-in", self.boundjid.full)
        self.send_presence()
        a = self.args
        try:
            if self.action in ("subscribe", "subscribe-refused"):
                await self["xep_0060"].subscribe(a[0], a[1], timeout=30)
                say("subscribed")
                if len(a) > 2:
                    self.send_presence(pto=a[2])
                    say("presence-sent")
            elif self.action == "publish":
                payload = ET.fromstring('<x xmlns="urn:test:intruder">1</x>')
                await self["xep_0060"].publish(a[0], a[1], id="current", payload=payload,
                                               timeout=30)
                say("published")
            elif self.action == "create":
                await self["xep_0060"].create_node(a[0], a[1], timeout=30)
                say("created")
            elif self.action == "chat":
                self.send_message(mto=a[0], mbody=a[1], mtype="chat")
                say("sent")
            elif self.action == "presence-subscribe":
                self.send_presence(pto=a[0], ptype="subscribe")
                say("asked")
        except IqError as e:
            say("refused", e.iq["error"]["condition"])
        except IqTimeout:
            say("timeout")


def main():
    host, port, jid, password, action = sys.argv[1:6]
    logging.basicConfig(level=logging.ERROR)
    client = Client(jid, password, action, sys.argv[6:])
    client.connect((host, int(port)))
    loop = asyncio.get_event_loop()
    loop.call_later(BOUND_S, loop.stop)
    loop.run_forever()


if __name__ == "__main__":
    main()
