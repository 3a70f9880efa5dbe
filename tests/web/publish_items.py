#!/usr/bin/python3
"""Publishes PubSub items as the station's account does, for the page's tests.

Arguments: host c2s-port jid password service node...  Creates each node
(open, one item kept, the last item sent to a new subscriber), prints
"ready", then reads one JSON object a line ({"node", "id", "payload"}) and
prints "ok" or "error <reason>" once the server answered it.
"""
import asyncio
import json
import ssl
import sys
import xml.etree.ElementTree as ET

import slixmpp
from slixmpp.exceptions import IqError, IqTimeout

HOST, PORT, JID, PASSWORD, SERVICE = sys.argv[1:6]
NODES = sys.argv[6:]
CONFIG = {
    'pubsub#access_model': 'open',
    'pubsub#publish_model': 'publishers',
    'pubsub#max_items': '1',
    'pubsub#persist_items': '1',
    'pubsub#send_last_published_item': 'on_sub',
    'pubsub#notification_type': 'headline',
}


class Publisher(slixmpp.ClientXMPP):
    def __init__(self):
        super().__init__(JID, PASSWORD)
        self.register_plugin('xep_0004')
        self.register_plugin('xep_0060')
        # A test server's certificate is its own, self-signed.
        self.ssl_context.check_hostname = False
        self.ssl_context.verify_mode = ssl.CERT_NONE
        self.add_event_handler('session_start', self.start)
        self.add_event_handler('failed_auth', lambda _: self.fail('sign-in refused'))

    def fail(self, why):
        print('error ' + why, flush=True)
        sys.exit(1)

    async def start(self, _):
        for node in NODES:
            form = self['xep_0004'].make_form('submit')
            form.add_field('FORM_TYPE', ftype='hidden',
                           value='http://jabber.org/protocol/pubsub#node_config')
            for key, value in CONFIG.items():
                form.add_field(key, value=value)
            try:
                await self['xep_0060'].create_node(SERVICE, node, config=form, timeout=30)
            except (IqError, IqTimeout) as e:
                self.fail('cannot create %s: %s' % (node, e))
        print('ready', flush=True)
        # asyncio holds tasks and pipes weakly: kept here, or the reading stops.
        self.reader = asyncio.StreamReader()
        self.pipe = await asyncio.get_event_loop().connect_read_pipe(
            lambda: asyncio.StreamReaderProtocol(self.reader), sys.stdin)
        self.tasks = set()
        self.reading = asyncio.ensure_future(self.read())

    async def read(self):
        while True:
            line = await self.reader.readline()
            if not line:
                self.disconnect()
                return
            task = asyncio.ensure_future(self.publish(json.loads(line)))
            self.tasks.add(task)
            task.add_done_callback(self.tasks.discard)

    async def publish(self, item):
        try:
            await self['xep_0060'].publish(SERVICE, item['node'], id=item['id'],
                                           payload=ET.fromstring(item['payload']), timeout=30)
            print('ok', flush=True)
        except (IqError, IqTimeout) as e:
            print('error %s' % e, flush=True)


xmpp = Publisher()
xmpp.connect((HOST, int(PORT)), force_starttls=False)
xmpp.process(forever=False)
