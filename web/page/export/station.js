// The exported page: a row of cards and 24-hour charts for each station.
// With config.js (window.WIATROWNIK) it signs in to the XMPP server over
// WebSocket and follows the stations' PubSub items: `current` on the node,
// `day` on the node's "/day". Without it, it reads the station's own /api/.
(function () {
  'use strict';
  var NS_READINGS = 'urn:wiatrownik:readings:1';
  var NS_PUBSUB = 'http://jabber.org/protocol/pubsub';
  var NS_EVENT = 'http://jabber.org/protocol/pubsub#event';
  var SVGNS = 'http://www.w3.org/2000/svg';
  var LINK = {
    'ok': 'Połączenie ze stacją: OK',
    'no-answer': 'Stacja nie odpowiada',
    'fault': 'Błąd łącza ze stacją',
    'closed': 'Brak połączenia ze stacją'
  };
  var ARROW = { up: '↑', down: '↓', steady: '=' };
  var config = window.WIATROWNIK;
  var main = document.getElementById('stations');
  var server = document.getElementById('server');
  // When each `current` reached the page (its time and the clock), for the
  // page's benchmark; the last 1,000.
  var shown = window.wiatrownikShown = [];

  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function clock(d) { return pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds()); }
  function make(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function svg(name, attrs, text) {
    var e = document.createElementNS(SVGNS, name);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function decimalsOf(text) {
    var dot = String(text).indexOf('.');
    return dot < 0 ? 0 : String(text).length - dot - 1;
  }
  function timeOf(t) {
    if (typeof t === 'number') return t < 1e12 ? t * 1000 : t;
    return Date.parse(t);
  }

  // One station's row: its cards made from the first `current` (the item
  // carries the captions and units), its charts from `day`.
  function Station(node, staleSeconds) {
    this.node = node;
    this.staleMs = (staleSeconds || 180) * 1000;
    this.last = 0;
    this.link = '';
    this.shape = '';
    this.today = Object.create(null);
    this.decimals = Object.create(null);
    this.todayDate = '';
    this.day = null;
    this.el = make('section', 'station stale');
    this.el.dataset.node = node;
    this.el.appendChild(make('h2', '', node.replace(/^wiatrownik\//, '')));
    this.linkEl = make('p', 'link closed', 'Czekam na odczyt stacji…');
    this.timeEl = make('p', 'updated', '');
    this.silentEl = make('p', 'silent', '');
    this.silentEl.hidden = true;
    this.cardsEl = make('div', 'pages');
    this.chartsEl = make('section', 'charts');
    this.chartsEl.hidden = true;
    this.chartsEl.appendChild(make('h2', '', 'Wykresy (24 godz.)'));
    this.chartList = make('div', 'chartlist');
    this.chartsEl.appendChild(this.chartList);
    [this.linkEl, this.timeEl, this.silentEl, this.cardsEl, this.chartsEl].forEach(function (e) {
      this.el.appendChild(e);
    }, this);
    main.appendChild(this.el);
    this.check();
  }

  Station.prototype.build = function (cur) {
    var cards = this.cardsEl;
    while (cards.firstChild) cards.removeChild(cards.firstChild);
    cur.pages.forEach(function (page, p) {
      var sec = make('section', 'page');
      sec.appendChild(make('h2', '', page.name));
      var row = make('div', 'cards');
      page.entries.forEach(function (e, i) {
        var card = make('article', 'card');
        card.dataset.p = p;
        card.dataset.e = i;
        card.dataset.kind = e.kind || '';
        card.appendChild(make('h3', '', e.caption));
        card.appendChild(make('p', 'sub', e.subtitle || ''));
        var reading = make('p', 'reading');
        reading.appendChild(make('span', 'value', '–'));
        reading.appendChild(document.createTextNode(' '));
        reading.appendChild(make('span', 'unit', e.unit || ''));
        reading.appendChild(document.createTextNode(' '));
        reading.appendChild(make('span', 'trend', ''));
        card.appendChild(reading);
        card.appendChild(make('p', 'today', ''));
        row.appendChild(card);
      });
      sec.appendChild(row);
      cards.appendChild(sec);
    });
  };

  Station.prototype.current = function (cur) {
    if (!cur || !cur.pages) return;
    var shape = JSON.stringify(cur.pages.map(function (p) {
      return [p.name, p.entries.map(function (e) { return [e.kind, e.caption, e.subtitle, e.unit]; })];
    }));
    if (shape !== this.shape) { this.shape = shape; this.build(cur); this.charts(); }
    this.last = Date.now();
    this.link = cur.link;
    this.linkEl.className = 'link ' + cur.link;
    this.linkEl.textContent = LINK[cur.link] || cur.link;
    this.timeEl.textContent = 'Odczyt: ' + clock(new Date(cur.time));
    this.timeEl.dataset.time = cur.time;
    // A new day starts its extremes afresh.
    var date = new Date(cur.time).toDateString();
    if (date !== this.todayDate) { this.todayDate = date; this.today = Object.create(null); }
    var self = this, touched = Object.create(null);
    cur.pages.forEach(function (page, p) {
      page.entries.forEach(function (e, i) {
        var card = self.cardsEl.querySelector('.card[data-p="' + p + '"][data-e="' + i + '"]');
        if (!card) return;
        card.querySelector('.value').textContent = e.value === null ? '–' : e.text;
        card.querySelector('.unit').textContent = e.unit || '';
        var trend = card.querySelector('.trend');
        trend.dataset.trend = e.trend || '';
        trend.textContent = e.trend ? ARROW[e.trend] : '';
        card.classList.toggle('stale', e.value === null || cur.link !== 'ok');
        if (e.value === null || !e.kind || touched[e.kind]) return;
        touched[e.kind] = true;
        self.decimals[e.kind] = decimalsOf(e.text);
        var t = self.today[e.kind];
        if (!t) self.today[e.kind] = { min: e.value, max: e.value };
        else { t.min = Math.min(t.min, e.value); t.max = Math.max(t.max, e.value); }
      });
    });
    this.showToday();
    this.check();
    shown.push([cur.time, Date.now()]);
    if (shown.length > 1000) shown.shift();
    if (window.wiatrownikFirstValues === undefined) window.wiatrownikFirstValues = performance.now();
  };

  Station.prototype.showToday = function () {
    var self = this;
    Array.prototype.forEach.call(this.cardsEl.querySelectorAll('.card'), function (card) {
      var t = self.today[card.dataset.kind], d = self.decimals[card.dataset.kind] || 0;
      var p = card.querySelector('.today');
      if (!t) { p.textContent = 'dziś: brak danych'; return; }
      p.textContent = 'dziś: min ' + t.min.toFixed(d) + ' · max ' + t.max.toFixed(d);
      p.dataset.min = t.min;
      p.dataset.max = t.max;
    });
  };

  // `day`: today's extremes so far and the last 24 hours.
  Station.prototype.dayItem = function (day) {
    if (!day || !day.kinds) return;
    this.day = day;
    var stamp = new Date(timeOf(day.time)).toDateString();
    if (stamp !== this.todayDate) { this.todayDate = stamp; this.today = Object.create(null); }
    Object.keys(day.kinds).forEach(function (kind) {
      var k = day.kinds[kind];
      if (!k || typeof k.min !== 'number' || typeof k.max !== 'number') return;
      if (new Date(timeOf(k.minTime)).toDateString() !== stamp) return;
      var t = this.today[kind];
      if (!t) this.today[kind] = { min: k.min, max: k.max };
      else { t.min = Math.min(t.min, k.min); t.max = Math.max(t.max, k.max); }
    }, this);
    this.showToday();
    this.charts();
  };

  Station.prototype.charts = function () {
    if (!this.day || !this.shape) return;
    var list = this.chartList, kinds = this.day.kinds, seen = Object.create(null);
    while (list.firstChild) list.removeChild(list.firstChild);
    Array.prototype.forEach.call(this.cardsEl.querySelectorAll('.card'), function (card) {
      var kind = card.dataset.kind;
      if (!kind || seen[kind] || !Object.prototype.hasOwnProperty.call(kinds, kind)) return;
      seen[kind] = true;
      var fig = make('figure', 'chart');
      fig.dataset.kind = kind;
      var unit = card.querySelector('.unit').textContent;
      fig.appendChild(make('figcaption', '', card.querySelector('h3').textContent + ' [' + unit + ']'));
      var plot = svg('svg', { 'class': 'plot', viewBox: '0 0 640 240', role: 'img' });
      fig.appendChild(plot);
      var none = make('p', 'nodata', '');
      fig.appendChild(none);
      draw(plot, none, kinds[kind].points || [], timeOf(this.day.time));
      list.appendChild(fig);
    }, this);
    this.chartsEl.hidden = !list.firstChild;
  };

  // Silent for too long, or its link not ok: shown plainly.
  Station.prototype.check = function () {
    var silent = !this.last || Date.now() - this.last > this.staleMs;
    var stale = silent || this.link !== 'ok';
    this.el.classList.toggle('stale', stale);
    this.el.dataset.state = !this.last ? 'waiting' : silent ? 'silent' : this.link;
    this.silentEl.hidden = !stale;
    if (!this.last) this.silentEl.textContent = 'Brak odczytów ze stacji.';
    else if (silent)
      this.silentEl.textContent = 'Stacja milczy: ostatni odczyt o ' + clock(new Date(this.last)) +
        ', wartości są nieaktualne.';
    else this.silentEl.textContent = (LINK[this.link] || this.link) + ': wartości są nieaktualne.';
  };

  function niceStep(span, count) {
    if (!(span > 0)) return 1;
    var raw = span / count, power = Math.pow(10, Math.floor(Math.log10(raw)));
    var steps = [1, 2, 5, 10];
    for (var i = 0; i < steps.length; i++) if (raw <= steps[i] * power) return steps[i] * power;
    return 10 * power;
  }

  function draw(plot, none, points, end) {
    var pts = points.map(function (p) { return [timeOf(p[0]), p[1]]; })
      .filter(function (p) { return isFinite(p[0]) && typeof p[1] === 'number'; });
    plot.setAttribute('data-points', String(pts.length));
    none.hidden = pts.length > 1;
    none.textContent = pts.length ? 'za mało danych' : 'brak danych';
    plot.style.display = pts.length > 1 ? '' : 'none';
    if (pts.length < 2) return;
    var W = 640, H = 240, L = 52, R = 12, T = 10, B = 26;
    var t1 = isFinite(end) ? end : Date.now(), t0 = t1 - 24 * 3600e3;
    var vmin = Infinity, vmax = -Infinity;
    pts.forEach(function (p) { vmin = Math.min(vmin, p[1]); vmax = Math.max(vmax, p[1]); });
    if (vmax - vmin < 1e-9) { vmin -= 1; vmax += 1; }
    var step = niceStep(vmax - vmin, 5);
    vmin = Math.floor(vmin / step) * step;
    vmax = Math.ceil(vmax / step) * step;
    function x(t) { return L + (t - t0) * (W - L - R) / (t1 - t0); }
    function y(v) { return H - B - (v - vmin) * (H - T - B) / (vmax - vmin); }
    var decimals = step >= 1 ? 0 : Math.min(6, Math.ceil(-Math.log10(step) - 1e-9));
    for (var v = vmin; v <= vmax + step / 2; v += step) {
      plot.appendChild(svg('line', { 'class': 'grid', x1: L, x2: W - R, y1: y(v), y2: y(v) }));
      plot.appendChild(svg('text', { x: L - 6, y: y(v) + 4, 'text-anchor': 'end' },
        (Math.abs(v) < step / 1e6 ? 0 : v).toFixed(decimals)));
    }
    var hour = 3600e3, zone = new Date(t0).getTimezoneOffset() * 60e3;
    for (var t = Math.ceil((t0 - zone) / (4 * hour)) * 4 * hour + zone; t <= t1; t += 4 * hour) {
      var d = new Date(t);
      plot.appendChild(svg('line', { 'class': 'grid', x1: x(t), x2: x(t), y1: T, y2: H - B }));
      plot.appendChild(svg('text', { x: x(t), y: H - 8, 'text-anchor': 'middle' },
        pad(d.getHours()) + ':' + pad(d.getMinutes())));
    }
    plot.appendChild(svg('line', { 'class': 'axis', x1: L, x2: L, y1: T, y2: H - B }));
    plot.appendChild(svg('line', { 'class': 'axis', x1: L, x2: W - R, y1: H - B, y2: H - B }));
    plot.appendChild(svg('polyline', { 'class': 'line', points: pts.map(function (p) {
      return x(p[0]).toFixed(1) + ',' + y(p[1]).toFixed(1);
    }).join(' ') }));
  }

  function state(cls, text) {
    server.className = 'link ' + cls;
    server.textContent = text;
  }

  // The way in without config.js: the station's own HTTP API.
  function fromStation() {
    var st = new Station('stacja');
    state('ok', 'Strona stacji');
    function day() {
      var kinds = {}, wanted = Object.keys(st.decimals);
      Promise.all(wanted.map(function (kind) {
        return fetch('/api/history?kind=' + encodeURIComponent(kind) + '&hours=24', { cache: 'no-store' })
          .then(function (r) { return r.ok ? r.json() : null; })
          .then(function (h) {
            if (!h) return;
            kinds[kind] = { points: h.points,
              min: h.min && h.min.value, minTime: h.min && h.min.time,
              max: h.max && h.max.value, maxTime: h.max && h.max.time };
          });
      })).then(function () { st.dayItem({ time: new Date().toISOString(), kinds: kinds }); })
        .catch(function () {});
    }
    fetch('/api/current', { cache: 'no-store' })
      .then(function (r) { return r.json(); })
      .then(function (cur) { st.current(cur); day(); })
      .catch(function () { st.check(); });
    if (window.EventSource) {
      var events = new EventSource('/api/events');
      events.addEventListener('current', function (ev) { st.current(JSON.parse(ev.data)); });
    }
    setInterval(function () { st.check(); }, 5000);
    setInterval(day, 300000);
  }

  // The way in with config.js: XMPP over WebSocket, anonymous or with an
  // account typed in (the password is handed to the connection and never
  // kept by the page).
  function fromXmpp() {
    var stations = Object.create(null);
    (config.nodes || []).forEach(function (node) {
      stations[node] = new Station(node, config.staleSeconds);
    });
    setInterval(function () { for (var n in stations) stations[n].check(); }, 1000);
    if (!window.Strophe) { state('fault', 'Brak biblioteki XMPP (strophe.js).'); return; }
    var retry = 1000, conn = null, creds = null;
    var form = document.getElementById('signin');

    function payload(item) {
      for (var c = item.firstChild; c; c = c.nextSibling)
        if (c.nodeType === 1 && c.namespaceURI === NS_READINGS) {
          try { return JSON.parse(c.textContent); } catch (e) { return null; }
        }
      return null;
    }
    function items(el) {
      var node = el.getAttribute('node'), list = el.getElementsByTagName('item');
      for (var i = 0; i < list.length; i++) {
        var id = list[i].getAttribute('id'), data = payload(list[i]);
        if (!data) continue;
        if (id === 'current' && stations[node]) stations[node].current(data);
        else if (id === 'day' && /\/day$/.test(node) && stations[node.slice(0, -4)])
          stations[node.slice(0, -4)].dayItem(data);
      }
    }
    function onMessage(msg) {
      var events = msg.getElementsByTagNameNS(NS_EVENT, 'items');
      for (var i = 0; i < events.length; i++) items(events[i]);
      return true;
    }
    // A refused `day` node (a station that has not published its day yet)
    // leaves the cards as they are; a refused station's node is said.
    function follow(node, quiet) {
      var me = conn.jid;
      conn.sendIQ($iq({ type: 'set', to: config.service })
        .c('pubsub', { xmlns: NS_PUBSUB }).c('subscribe', { node: node, jid: me }), null,
        function () { if (!quiet) state('fault', 'Serwer odmówił subskrypcji ' + node); }, 30000);
      // The last item at once, whether or not the node sends it on subscribing.
      conn.sendIQ($iq({ type: 'get', to: config.service })
        .c('pubsub', { xmlns: NS_PUBSUB }).c('items', { node: node, max_items: 1 }),
        function (iq) {
          var got = iq.getElementsByTagNameNS(NS_PUBSUB, 'items');
          for (var i = 0; i < got.length; i++) items(got[i]);
        }, null, 30000);
    }
    function onStatus(status) {
      var S = Strophe.Status;
      if (status === S.CONNECTED) {
        retry = 1000;
        state('ok', 'Połączono z serwerem XMPP');
        conn.addHandler(onMessage, null, 'message');
        conn.send($pres());
        for (var node in stations) { follow(node, false); follow(node + '/day', true); }
        // The station learns of this visitor and drops its subscriptions
        // once it goes away.
        if (config.owner) conn.send($pres({ to: config.owner }));
      } else if (status === S.AUTHFAIL) {
        state('fault', 'Serwer XMPP odrzucił logowanie');
        creds = null;
        if (!config.visitorDomain) form.hidden = false;
      } else if (status === S.CONNFAIL || status === S.DISCONNECTED) {
        if (!creds) return;
        state('lost', 'Brak połączenia z serwerem XMPP, ponawiam…');
        var wait = retry;
        retry = Math.min(retry * 2, 60000);
        setTimeout(start, wait);
      } else if (status === S.CONNECTING || status === S.AUTHENTICATING) {
        state('no-answer', 'Łączenie z serwerem XMPP…');
      }
    }
    function start() {
      if (!creds) return;
      if (conn) conn.reset();
      conn = new Strophe.Connection(config.webSocket);
      conn.connect(creds.jid, creds.password, onStatus);
    }
    if (config.visitorDomain) {
      creds = { jid: config.visitorDomain, password: null };
      start();
    } else {
      state('closed', 'Zaloguj się kontem XMPP, aby zobaczyć stację.');
      form.hidden = false;
      form.addEventListener('submit', function (ev) {
        ev.preventDefault();
        creds = { jid: form.jid.value.trim(), password: form.password.value };
        form.password.value = '';
        form.hidden = true;
        start();
      });
    }
  }

  if (config) fromXmpp(); else fromStation();
})();
