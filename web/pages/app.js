// The console's pages: Status from /api/status, Stream from /api/stream, each read once a
// second while it is shown, and the frame the settings form (settings.js) goes into.
// Every text shown comes from the program's catalog, handed over in #texts by its Chinese
// text; data goes into the page as text, never as markup.
'use strict';

(function () {
  const texts = JSON.parse(document.getElementById('texts').textContent);
  const t = (text) => texts[text] || text;
  const $ = (id) => document.getElementById(id);
  const numbers = new Intl.NumberFormat(document.documentElement.lang);
  const kRefreshMs = 1000;

  // A printf-like template from the catalog ("%lld 分 %lld 秒", "周内秒 %u.%03u").
  function fmt(template, ...args) {
    let next = 0;
    return template.replace(/%(0?)(\d*)(?:\.(\d+))?(?:ll|l|z)?([sdufx%])/g,
      (match, zero, width, precision, kind) => {
        if (kind === '%') return '%';
        const value = args[next++];
        let text;
        if (kind === 'f') {
          text = Number(value).toFixed(precision === undefined ? 6 : Number(precision));
        } else if (kind === 'd' || kind === 'u') {
          text = String(Math.trunc(Number(value)));
        } else {
          text = String(value);
        }
        return width ? text.padStart(Number(width), zero ? '0' : ' ') : text;
      });
  }

  // As the window shows a duration: tenths below ten seconds, then whole seconds.
  function duration(seconds) {
    const ms = Math.round(seconds * 1000);
    if (ms < 9950) return fmt(t('%.1f 秒'), ms / 1000);
    const s = Math.round(ms / 1000);
    if (s < 60) return fmt(t('%lld 秒'), s);
    if (s < 3600) return fmt(t('%lld 分 %lld 秒'), Math.floor(s / 60), s % 60);
    return fmt(t('%lld 小时 %lld 分'), Math.floor(s / 3600), Math.floor(s / 60) % 60);
  }

  const count = (n) => numbers.format(n);
  const degrees = (value, positive, negative) =>
    Math.abs(value).toFixed(8) + '°' + (value < 0 ? negative : positive);

  function element(tag, text, className) {
    const node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    if (className) node.className = className;
    return node;
  }

  // Fills a <dl> with [term, value] pairs.
  function fillList(list, pairs) {
    list.replaceChildren();
    for (const [term, value] of pairs) {
      list.append(element('dt', term), element('dd', value));
    }
  }

  // Fills a <table> with a heading row and rows of cells (texts or nodes); each column has
  // a class of its own ('number' aligns right, 'wide' is left out on a phone).
  function fillTable(table, heading, rows, classes, rowClass) {
    table.replaceChildren();
    const head = table.createTHead().insertRow();
    heading.forEach((text, i) => head.append(element('th', text, classes[i])));
    const body = table.createTBody();
    rows.forEach((cells, r) => {
      const row = body.insertRow();
      if (rowClass) row.className = rowClass(r);
      cells.forEach((cell, i) => {
        const td = element('td', undefined, classes[i]);
        td.append(cell);
        row.append(td);
      });
    });
  }

  const kStates = {
    'stopped': [t('已停止'), ''],
    'awaiting-data': [t('等待输入数据'), 'busy'],
    'connecting': [t('正在连接'), 'busy'],
    'connected': [t('已连接'), 'good'],
    'logging-in': [t('正在登录'), 'busy'],
    'logged-in': [t('已登录'), 'good'],
    'waiting': [t('等待重连'), 'busy'],
    'refused': [t('被拒绝'), 'bad'],
    'failed': [t('失败'), 'bad'],
    'serving': [t('服务中'), 'good'],
  };

  function showState(node, state) {
    const [text, kind] = kStates[state] || [state, ''];
    node.textContent = text;
    node.className = 'state ' + kind;
  }

  const kModes = {
    'serial': t('串口通讯'),
    'tcp-server': t('网络服务端'),
    'tcp-client': t('网络客户端'),
    'ntrip-client': t('NTRIP客户端'),
  };
  const kLocalKinds = {
    'ntrip': t('NTRIP 播发'),
    'tcp': t('TCP 服务端'),
    'udp': 'UDP',
    'serial': t('串口电台'),
  };

  // --- Status ---------------------------------------------------------------------------

  function showStatus(status) {
    const input = status.input;
    showState($('input-state'), status.running ? input.state : 'stopped');
    fillList($('input'), [
      [t('方式'), kModes[input.mode] || input.mode],
      [t('来源'), input.peer],
      [t('已接收字节'), count(input.bytesReceived)],
      [t('距上次收到数据'), input.lastDataAge === null ? t('尚未收到数据') : duration(input.lastDataAge)],
    ]);

    const cards = $('status-cards');
    cards.querySelectorAll('.output').forEach((card) => card.remove());
    for (const output of status.outputs) {
      const card = element('article', undefined, 'card output');
      const title = element('h2', output.main ? t('主输出') : output.name);
      const state = element('span');
      showState(state, output.state);
      title.append(' ', state);
      const list = element('dl');
      const pairs = [];
      if (output.main && output.name !== 'main') pairs.push([t('名称'), output.name]);
      pairs.push(
        [t('已发送字节'), count(output.bytesSent)],
        [t('丢弃字节'), count(output.bytesDropped)],
        [t('重连次数'), count(output.reconnects)],
        [t('最后状态'), output.lastStatus || '—'],
      );
      fillList(list, pairs);
      card.append(title, list);
      cards.append(card);
    }
    for (const local of status.localOutputs || []) {
      const card = element('article', undefined, 'card output');
      const title = element('h2', t('本地输出 %s').replace('%s', local.name || local.address));
      const state = element('span');
      showState(state, local.serving ? 'serving' : 'stopped');
      title.append(' ', state);
      const list = element('dl');
      const pairs = [[t('类型'), kLocalKinds[local.kind] || local.kind],
        [local.kind === 'ntrip' || local.kind === 'tcp' ? t('监听地址') : t('目标'), local.address]];
      // UDP and a serial radio have no clients of their own to count.
      if (local.kind === 'ntrip' || local.kind === 'tcp') {
        pairs.push([t('客户端'), count(local.clients)]);
      }
      fillList(list, pairs);
      card.append(title, list);
      cards.append(card);
    }

    const events = $('events');
    events.textContent = status.events.join('\n');
    if (followEvents) events.scrollTop = events.scrollHeight;
  }

  // The events follow their end until the reader scrolls up, and again once scrolled back
  // down. Only a scroll tells: a narrower window wraps them into more lines without one.
  let followEvents = true;
  $('events').addEventListener('scroll', () => {
    const events = $('events');
    followEvents = events.scrollTop + events.clientHeight >= events.scrollHeight - 4;
  });

  // --- Stream ---------------------------------------------------------------------------

  const kDays = [t('周日'), t('周一'), t('周二'), t('周三'), t('周四'), t('周五'), t('周六')];

  function epochText(satellites) {
    const ms = satellites.epochMs;
    if (satellites.system === 'glonass') {
      const s = Math.floor(ms / 1000);
      const day = satellites.glonassDay !== null && satellites.glonassDay < 7
        ? kDays[satellites.glonassDay] + ' ' : '';
      return day + fmt('%02u:%02u:%02u', Math.floor(s / 3600), Math.floor(s / 60) % 60, s % 60);
    }
    if (ms % 1000 === 0) return fmt(t('周内秒 %u'), ms / 1000);
    return fmt(t('周内秒 %u.%03u'), Math.floor(ms / 1000), ms % 1000);
  }

  function showStation(station) {
    if (station.id === null) {
      fillList($('station'), [[t('基准站号'), t('尚未收到基准站电文（1005、1006、1007、1008 或 1033）')]]);
      return;
    }
    const pairs = [[t('基准站号'), String(station.id)]];
    const p = station.position;
    if (p) {
      pairs.push(
        [t('坐标来源'), p.message + ' ' + p.messageName],
        ['X', p.x.toFixed(4) + ' m'],
        ['Y', p.y.toFixed(4) + ' m'],
        ['Z', p.z.toFixed(4) + ' m'],
        [t('纬度'), degrees(p.latitude, 'N', 'S')],
        [t('经度'), degrees(p.longitude, 'E', 'W')],
        [t('椭球高'), p.height.toFixed(4) + ' m'],
      );
      if (p.antennaHeight !== null) pairs.push([t('天线高'), p.antennaHeight.toFixed(4) + ' m']);
    } else {
      pairs.push([t('坐标来源'), t('尚未收到坐标（1005 或 1006）')]);
    }
    let antenna = station.antenna || t('未知');
    if (station.antennaSerial) antenna += ' · ' + station.antennaSerial;
    pairs.push([t('天线'), antenna]);
    if (station.receiver) {
      let receiver = station.receiver;
      if (station.firmware) receiver += ' · ' + station.firmware;
      if (station.receiverSerial) receiver += ' · ' + station.receiverSerial;
      pairs.push([t('接收机'), receiver]);
    }
    fillList($('station'), pairs);
  }

  function showSatellites(stream) {
    const table = $('satellites');
    if (stream.satellites.length === 0) {
      table.replaceChildren();
      table.createTBody().insertRow().append(element('td', t('尚未收到观测值电文'), 'muted'));
    } else {
      fillTable(table, [t('系统'), t('卫星数'), t('信号数'), t('电文编号'), t('历元')],
        stream.satellites.map((s) =>
          [s.name, String(s.satellites), String(s.signals), String(s.message), epochText(s)]),
        ['', 'number', 'number', '', 'nowrap']);
    }
    const ephemerides = stream.ephemerides.map((e) => fmt(t('%s %zu 颗'), e.name, e.satellites));
    fillList($('satellites-more'), [
      [t('星历'), ephemerides.length ? ephemerides.join(t('，')) : t('无')],
      [t('GLONASS 码相位偏差'), stream.glonassBiases ? t('有') : t('无')],
    ]);
  }

  const kKinds = {
    'rtcm3': 'RTCM 3',
    'not-rtcm3': t('不是 RTCM 3（前 8 KiB 内没有有效的帧）'),
    'undecided': t('尚无法判断'),
  };

  function showHealth(stream) {
    const h = stream.health;
    const pairs = [
      [t('数据'), kKinds[stream.kind] || stream.kind],
      [t('已接收字节'), count(h.totalBytes)],
      [t('帧数'), count(h.frames)],
      [t('CRC 错误'), count(h.crcFailures)],
      [t('帧外字节'), count(h.foreignBytes)],
      [t('NMEA 语句'), count(h.nmeaSentences)],
      [t('UBX 帧'), count(h.ubxFrames)],
      [t('中断次数'), count(h.silences)],
    ];
    if (h.silences > 0) pairs.push([t('最长中断'), duration(h.longestSilence)]);
    if (h.currentSilence > 0) pairs.push([t('已中断'), duration(h.currentSilence)]);
    fillList($('health'), pairs);
  }

  function showMessages(messages) {
    fillTable($('messages'),
      [t('电文编号'), t('条数'), t('间隔'), t('龄期'), t('字节'), t('状态')],
      messages.map((m) => [
        messageCell(m),
        count(m.count),
        m.interval === null ? '—' : duration(m.interval),
        duration(m.age),
        count(m.bytes),
        m.late ? t('迟到') : '',
      ]),
      ['', 'number', 'number', 'number', 'number wide', ''],
      (r) => (messages[r].late ? 'late' : ''));
  }

  // "1077 GPS MSM7"; on a phone the name goes under the number.
  function messageCell(message) {
    const cell = element('span', String(message.number));
    if (message.name) cell.append(' ', element('span', message.name, 'name'));
    return cell;
  }

  // The top of the scale: 1, 2 or 5 times a power of ten, as in the window.
  function scaleTop(largest) {
    let top = 1;
    for (;;) {
      for (const step of [1, 2, 5]) {
        if (largest <= top * step) return top * step;
      }
      top *= 10;
    }
  }

  function scaleText(bytes) {
    if (bytes >= 1e6) return (bytes / 1e6).toFixed(1) + ' MB/s';
    if (bytes >= 1e3) return (bytes / 1e3).toFixed(1) + ' kB/s';
    return bytes + ' B/s';
  }

  // One bar per second, the oldest on the left; a rule each minute.
  function showPlot(series) {
    const svg = $('plot');
    const ns = 'http://www.w3.org/2000/svg';
    const top = scaleTop(Math.max(0, ...series));
    let bars = '';
    series.forEach((bytes, i) => {
      if (bytes > 0) bars += 'M' + i + ' 100V' + (100 - (bytes / top) * 100).toFixed(2) + 'h1V100z';
    });
    svg.replaceChildren();
    for (let minute = 1; minute < 10; ++minute) {
      const rule = document.createElementNS(ns, 'line');
      rule.setAttribute('class', 'rule');
      rule.setAttribute('x1', minute * 60);
      rule.setAttribute('x2', minute * 60);
      rule.setAttribute('y1', 0);
      rule.setAttribute('y2', 100);
      svg.append(rule);
    }
    const path = document.createElementNS(ns, 'path');
    path.setAttribute('class', 'bars');
    path.setAttribute('d', bars);
    svg.append(path);
    $('plot-scale').textContent = fmt(t('最高 %s，每格 1 分钟'), scaleText(top));
  }

  function showStream(stream) {
    const decoded = stream.station !== undefined;
    $('stream-empty').hidden = decoded;
    $('stream-view').hidden = !decoded;
    if (!decoded) return;
    showStation(stream.station);
    showSatellites(stream);
    showHealth(stream);
    showMessages(stream.messages);
    showPlot(stream.bytesPerSecond);
  }

  // --- Requests, pages and refreshing ---------------------------------------------------

  let csrf = '';

  function notice(text) {
    $('notice').textContent = text || '';
    $('notice').hidden = !text;
  }

  // A request of the console's own; a lost session goes back to the log-in page.
  async function api(path, options = {}) {
    const headers = Object.assign({}, options.headers);
    if (options.method && options.method !== 'GET') headers['x-csrf-token'] = csrf;
    const answer = await fetch(path, Object.assign({}, options,
      {headers, credentials: 'same-origin', cache: 'no-store'}));
    if (answer.status === 401) {
      window.location.replace('/login');
      throw new Error('logged out');
    }
    return answer;
  }

  const kPages = {
    status: {path: '/api/status', show: showStatus},
    stream: {path: '/api/stream', show: showStream},
    settings: null,
  };
  let page = '';
  let timer = 0;

  async function refresh() {
    clearTimeout(timer);
    const shown = kPages[page];
    if (!shown || document.hidden) return;
    try {
      const answer = await api(shown.path);
      if (!answer.ok) throw new Error(answer.status);
      const data = await answer.json();
      if (kPages[page] === shown) shown.show(data);
      notice('');
    } catch (e) {
      if (e.message === 'logged out') return;
      notice(t('无法连接到基准站，正在重试…'));
    }
    if (kPages[page] === shown) timer = setTimeout(refresh, kRefreshMs);
  }

  function open(name) {
    if (!(name in kPages)) name = 'status';
    page = name;
    for (const key of Object.keys(kPages)) $('page-' + key).hidden = key !== name;
    document.querySelectorAll('.bar nav a').forEach((link) =>
      link.classList.toggle('active', link.dataset.page === name));
    document.dispatchEvent(new CustomEvent('stelvane:page', {detail: name}));
    refresh();
  }

  // What settings.js (the settings form, loaded into #settings) may use: t(chinese) for a
  // text of the catalog (its Chinese must be in web/PageTexts.cpp), fmt(template, ...) for
  // one with printf fields, api(path, options) for a request (the CSRF token goes with
  // every one that is not a GET; a lost session opens the log-in page) and csrf(). The
  // document's 'stelvane:page' event names the page each time one is opened.
  window.stelvane = {t, fmt, api, csrf: () => csrf};

  function loadSettingsForm() {
    const script = document.createElement('script');
    script.src = '/settings.js';
    script.onerror = () => { $('settings-missing').hidden = false; };
    document.head.append(script);
  }

  async function start() {
    const answer = await api('/api/session');
    const session = await answer.json();
    csrf = session.csrf;
    $('user').textContent = session.user;
    $('logout').addEventListener('click', async () => {
      await api('/logout', {method: 'POST'});
      window.location.replace('/login');
    });
    window.addEventListener('hashchange', () => open(location.hash.slice(1)));
    document.addEventListener('visibilitychange', refresh);
    loadSettingsForm();
    open(location.hash.slice(1));
  }

  start().catch(() => notice(t('无法连接到基准站，正在重试…')));
})();
