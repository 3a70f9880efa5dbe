// Keeps the page live: the values from the event stream, the charts drawn
// as SVG from the history. Only this program's own addresses are used.
(function () {
  'use strict';
  var LINK = {
    'ok': 'Połączenie ze stacją: OK',
    'no-answer': 'Stacja nie odpowiada',
    'fault': 'Błąd łącza ze stacją',
    'closed': 'Brak połączenia ze stacją'
  };
  var ARROW = { up: '↑', down: '↓', steady: '=' };
  var SVGNS = 'http://www.w3.org/2000/svg';

  function all(sel, root) { return Array.prototype.slice.call((root || document).querySelectorAll(sel)); }
  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function clock(d) { return pad(d.getHours()) + ':' + pad(d.getMinutes()) + ':' + pad(d.getSeconds()); }

  // Today's lowest and highest value by kind, from the page and then from
  // every value that arrives.
  var today = {};
  var day = new Date().toDateString();
  all('.card').forEach(function (card) {
    var min = card.querySelector('.min'), max = card.querySelector('.max');
    var k = card.dataset.kind;
    if (min && min.dataset.v !== '' && !today[k])
      today[k] = { min: parseFloat(min.dataset.v), max: parseFloat(max.dataset.v) };
  });

  function showToday(kind) {
    var t = today[kind];
    all('.card').forEach(function (card) {
      if (card.dataset.kind !== kind || !t) return;
      var p = card.querySelector('.today');
      p.textContent = 'dziś: min ' + fmt(t.min) + ' · max ' + fmt(t.max);
    });
  }
  function fmt(v) { return String(Number(v.toPrecision(6))); }

  function apply(cur) {
    var link = document.getElementById('link');
    link.className = 'link ' + cur.link;
    link.textContent = LINK[cur.link] || cur.link;
    var time = document.getElementById('time');
    time.setAttribute('datetime', cur.time);
    time.textContent = clock(new Date(cur.time));
    if (new Date().toDateString() !== day) { day = new Date().toDateString(); today = {}; }
    var touched = {};
    cur.pages.forEach(function (page, p) {
      page.entries.forEach(function (e, i) {
        var card = document.querySelector('.card[data-p="' + p + '"][data-e="' + i + '"]');
        if (!card) return;
        card.querySelector('.value').textContent = e.value === null ? '–' : e.text;
        card.querySelector('.unit').textContent = e.unit;
        var trend = card.querySelector('.trend');
        trend.dataset.trend = e.trend || '';
        trend.textContent = e.trend ? ARROW[e.trend] : '';
        card.classList.toggle('stale', e.value === null || cur.link !== 'ok');
        var word = card.querySelector('.tendency');
        if (word) word.textContent = e.tendency || '';
        if (e.value !== null && e.kind && !touched[e.kind]) {
          touched[e.kind] = true;
          var t = today[e.kind];
          if (!t) today[e.kind] = { min: e.value, max: e.value };
          else { t.min = Math.min(t.min, e.value); t.max = Math.max(t.max, e.value); }
          showToday(e.kind);
        }
      });
    });
  }

  function connect() {
    if (!window.EventSource) return;
    var lost = document.getElementById('lost');
    var events = new EventSource('/api/events');
    events.addEventListener('current', function (ev) {
      lost.hidden = true;
      apply(JSON.parse(ev.data));
    });
    events.onerror = function () {
      lost.hidden = false;
      document.getElementById('link').className = 'link lost';
      all('.card').forEach(function (c) { c.classList.add('stale'); });
    };
  }

  // Round steps: 1, 2 or 5 times a power of ten.
  function niceStep(span, count) {
    if (!(span > 0)) return 1;
    var raw = span / count, power = Math.pow(10, Math.floor(Math.log10(raw)));
    var steps = [1, 2, 5, 10];
    for (var i = 0; i < steps.length; i++) if (raw <= steps[i] * power) return steps[i] * power;
    return 10 * power;
  }
  var MINUTES = [5, 10, 15, 30, 60, 120, 180, 360, 720, 1440, 2880, 7200, 10080];

  function el(name, attrs, text) {
    var e = document.createElementNS(SVGNS, name);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function draw(fig, data, hours) {
    var svg = fig.querySelector('svg'), none = fig.querySelector('.nodata');
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    var pts = data.points.map(function (p) { return [Date.parse(p[0]), p[1]]; });
    // One point makes no line: the chart says so instead of drawing a dot.
    none.hidden = pts.length > 1;
    none.textContent = pts.length ? 'za mało danych' : 'brak danych';
    svg.style.display = pts.length > 1 ? '' : 'none';
    svg.setAttribute('data-points', String(pts.length));
    if (pts.length < 2) return;
    var W = 640, H = 240, L = 52, R = 12, T = 10, B = 26;
    var t1 = Date.now(), t0 = t1 - hours * 3600e3;
    var vmin = Infinity, vmax = -Infinity;
    pts.forEach(function (p) { vmin = Math.min(vmin, p[1]); vmax = Math.max(vmax, p[1]); });
    if (vmax - vmin < 1e-9) { vmin -= 1; vmax += 1; }
    var step = niceStep(vmax - vmin, 5);
    vmin = Math.floor(vmin / step) * step;
    vmax = Math.ceil(vmax / step) * step;
    function x(t) { return L + (t - t0) * (W - L - R) / (t1 - t0); }
    function y(v) { return H - B - (v - vmin) * (H - T - B) / (vmax - vmin); }
    var decimals = step >= 1 ? 0 : Math.min(6, Math.ceil(-Math.log10(step) - 1e-9));
    var lines = Math.round((vmax - vmin) / step);
    for (var i = 0; i <= lines; i++) {
      var v = vmin + i * step, yy = y(v);
      svg.appendChild(el('line', { 'class': 'grid', x1: L, x2: W - R, y1: yy, y2: yy }));
      svg.appendChild(el('text', { x: L - 6, y: yy + 4, 'text-anchor': 'end', 'class': 'tick-v' },
        (Math.abs(v) < step / 1e6 ? 0 : v).toFixed(decimals)));
    }
    var minutes = MINUTES[MINUTES.length - 1];
    for (var j = 0; j < MINUTES.length; j++) if (hours * 60 / MINUTES[j] <= 7) { minutes = MINUTES[j]; break; }
    var stepMs = minutes * 60e3, zone = new Date(t0).getTimezoneOffset() * 60e3;
    for (var t = Math.ceil((t0 - zone) / stepMs) * stepMs + zone; t <= t1; t += stepMs) {
      var d = new Date(t), xx = x(t);
      svg.appendChild(el('line', { 'class': 'grid', x1: xx, x2: xx, y1: T, y2: H - B }));
      svg.appendChild(el('text', { x: xx, y: H - 8, 'text-anchor': 'middle', 'class': 'tick-t' },
        minutes >= 1440 ? pad(d.getDate()) + '.' + pad(d.getMonth() + 1)
                        : pad(d.getHours()) + ':' + pad(d.getMinutes())));
    }
    svg.appendChild(el('line', { 'class': 'axis', x1: L, x2: L, y1: T, y2: H - B }));
    svg.appendChild(el('line', { 'class': 'axis', x1: L, x2: W - R, y1: H - B, y2: H - B }));
    var line = pts.map(function (p) { return x(p[0]).toFixed(1) + ',' + y(p[1]).toFixed(1); }).join(' ');
    svg.appendChild(el('polyline', { 'class': 'line', points: line }));
  }

  // A span in hours ("24") or, from the archive, in days ("365d").
  function load(fig) {
    var span = fig.dataset.span || '24', days = /d$/.test(span);
    var hours = days ? parseInt(span, 10) * 24 : Number(span);
    fetch('/api/history?kind=' + encodeURIComponent(fig.dataset.kind) +
          (days ? '&days=' + parseInt(span, 10) : '&hours=' + hours), { cache: 'no-store' })
      .then(function (r) { return r.ok ? r.json() : { points: [] }; })
      .then(function (data) { draw(fig, data, hours); fig.dataset.loaded = span; })
      .catch(function () { draw(fig, { points: [] }, hours); });
  }

  all('.chart').forEach(function (fig) {
    fig.dataset.span = '24';
    all('button', fig).forEach(function (b) {
      b.addEventListener('click', function () {
        all('button', fig).forEach(function (o) { o.classList.toggle('on', o === b); });
        fig.dataset.span = b.dataset.days ? b.dataset.days + 'd' : b.dataset.hours;
        load(fig);
      });
    });
    load(fig);
  });
  setInterval(function () { all('.chart').forEach(load); }, 60000);

  // The records of every kind: a table of today's, yesterday's, this
  // month's, this year's and the all-time lowest and highest values.
  var SPANS = [['today', 'Dziś'], ['yesterday', 'Wczoraj'], ['month', 'Miesiąc'], ['year', 'Rok'], ['all', 'Rekord']];
  function html(tag, attrs, text) {
    var e = document.createElement(tag);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function when(iso, short) {
    var d = new Date(iso), hm = pad(d.getHours()) + ':' + pad(d.getMinutes());
    return short ? hm : pad(d.getDate()) + '.' + pad(d.getMonth() + 1) + '.' + d.getFullYear() + ' ' + hm;
  }
  function showRecords(data) {
    var box = document.getElementById('records');
    if (!box) return;
    while (box.firstChild) box.removeChild(box.firstChild);
    data.kinds.forEach(function (k) {
      var table = html('table', { 'class': 'rec', 'data-kind': k.kind });
      table.appendChild(html('caption', {}, k.caption + (k.unit ? ' [' + k.unit + ']' : '')));
      var head = html('tr');
      head.appendChild(html('th'));
      SPANS.forEach(function (s) { head.appendChild(html('th', { scope: 'col' }, s[1])); });
      table.appendChild(head);
      [['max', 'maks.'], ['min', 'min.']].forEach(function (side) {
        var row = html('tr', { 'class': side[0] });
        row.appendChild(html('th', { scope: 'row' }, side[1]));
        SPANS.forEach(function (s) {
          var cell = html('td', { 'data-span': s[0] }), p = k[s[0]] && k[s[0]][side[0]];
          cell.appendChild(html('span', { 'class': 'v' }, p ? fmt(p.value) : '–'));
          if (p) cell.appendChild(html('time', { datetime: p.time }, when(p.time, s[0] === 'today' || s[0] === 'yesterday')));
          row.appendChild(cell);
        });
        table.appendChild(row);
      });
      box.appendChild(table);
    });
    box.dataset.loaded = data.time;
  }
  function loadRecords() {
    fetch('/api/records', { cache: 'no-store' })
      .then(function (r) { return r.ok ? r.json() : { kinds: [] }; })
      .then(showRecords)
      .catch(function () {});
  }
  loadRecords();
  setInterval(loadRecords, 60000);

  // The weather networks' uploads: shown only when a network is enabled.
  function hm(iso) { return iso ? clock(new Date(iso)) : '–'; }
  function showUploads(data) {
    var box = document.getElementById('uploads');
    var list = document.getElementById('uploadlist');
    if (!box || !list || !data.networks || !data.networks.length) return;
    list.textContent = '';
    data.networks.forEach(function (n) {
      var state = n.state === 'ok' ? 'działa' : n.state === 'failing' ? 'nie działa' : 'czeka na odczyt';
      var text = n.network + ' (' + n.station + '): ' + state + ', ostatnio wysłano ' + hm(n.lastSuccess) +
        (n.state === 'failing' && n.lastError ? ', błąd: ' + n.lastError : '') +
        (n.nextAttempt ? ', następna próba ' + hm(n.nextAttempt) : '');
      var li = document.createElement('li');
      li.className = 'upload ' + n.state;
      li.textContent = text;
      list.appendChild(li);
    });
    box.hidden = false;
  }
  function loadUploads() {
    fetch('/api/uploads', { cache: 'no-store' })
      .then(function (r) { return r.ok ? r.json() : { networks: [] }; })
      .then(showUploads)
      .catch(function () {});
  }
  loadUploads();
  setInterval(loadUploads, 30000);
  connect();
})();
