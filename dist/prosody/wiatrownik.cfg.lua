-- Prosody 0.12 for Wiatrownik: a station's readings published once to a
-- PubSub node and handed by the server to every browser and XMPP client
-- that subscribes, with the station's web page served from the same host.
--
-- Install it in place of /etc/prosody/prosody.cfg.lua, change the names
-- below to yours, then:
--   sudo prosodyctl register stacja example.org 'a long password'
--   sudo prosodyctl cert import /etc/letsencrypt/live   (or your certificates)
--   sudo systemctl restart prosody
-- and in the station PC's Konfiguracja.ini, section [Publish]:
--   Enabled=1, Service=pubsub.example.org, Access=open (or whitelist),
--   WebSocket=wss://example.org:5281/xmpp-websocket,
--   VisitorDomain=anon.example.org

-- Your names: the users' domain, the anonymous visitors' domain, the PubSub
-- component, the station's account (the only one that may create nodes) and
-- the directory `wiatrownik --export-page` wrote.
local domain = "example.org"
local visitors = "anon.example.org"
local pubsub = "pubsub.example.org"
local station = "stacja@example.org"
local page = "/var/www/wiatrownik"

-- Where Prosody keeps its files (Debian's places).
pidfile = "/run/prosody/prosody.pid"
data_path = "/var/lib/prosody"
certificates = "certs"
log = { info = "/var/log/prosody/prosody.log", error = "/var/log/prosody/prosody.err" }

-- Ports: clients (STARTTLS, and TLS from the first byte), servers, and HTTP(S) for WebSocket and the page.
c2s_ports = { 5222 }
c2s_interfaces = { "*", "::" }
c2s_direct_tls_ports = { 5223 }
c2s_direct_tls_interfaces = { "*", "::" }
s2s_ports = { 5269 }
http_ports = { 5280 }
http_interfaces = { "*", "::" }
https_ports = { 5281 }
https_interfaces = { "*", "::" }

admins = {}

modules_enabled = {
    "roster", "saslauth", "tls", "dialback", "disco", "posix", "ping", "pep",
    "carbons", "time", "version", "uptime", "limits",
    "websocket", "http_files",
}

c2s_require_encryption = true
s2s_require_encryption = true
s2s_secure_auth = false
authentication = "internal_hashed"
-- Over WebSocket Prosody offers PLAIN only on a connection it takes as
-- secure: serve the page over https and use wss://. Behind a TLS proxy
-- (nginx, Caddy) that forwards plain HTTP to port 5280, say it is secure:
-- consider_websocket_secure = true
-- Prosody 0.12 checks no WebSocket Origin: a reverse proxy can.

-- The page from the same host as the WebSocket (same origin, no cross-site
-- rules): https://example.org:5281/ is the exported page.
http_files_dir = page
http_paths = { files = "/" }
http_index_files = { "index.html" }

-- Many subscribers: Debian's collector setting saturated one core at 1,000
-- subscribers and 4 items a second; this one used 44 %. Writes stay as
-- Prosody's default (opportunistic writes collapsed under overload).
gc = { mode = "generational", minor_threshold = 10, major_threshold = 400 }

-- A stanza may be at most 256 KiB (Prosody's default); the day item stays
-- well below it.
c2s_stanza_size_limit = 256 * 1024

-- mod_limits reads each client at 10 KiB/s by default: a day item or a quick
-- run of readings from the station would wait seconds behind it. The
-- station's own account is read at once; everyone else keeps the limit.
unlimited_jids = { station }

VirtualHost (domain)

-- Visitors of the page sign in anonymously and may only subscribe: no
-- roster, no server-to-server traffic, nothing to register or store.
VirtualHost (visitors)
    authentication = "anonymous"
    allow_anonymous_s2s = false
    modules_disabled = { "roster", "s2s", "pep", "carbons", "dialback" }

-- The station's node lives here; only the component's admins create nodes,
-- and the station configures its nodes so that only their owner publishes.
-- Anyone who reaches the component may list its nodes and read open items:
-- keep a private station on a whitelist node or on the account's PEP.
Component (pubsub) "pubsub"
    admins = { station }
    pubsub_max_items = 10
