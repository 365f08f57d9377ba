// The Settings page: both settings files as one form in #settings, grouped as the window
// groups them (the main dialog's input, output and check boxes, then the connection
// options), read from GET /api/settings and saved as JSON to POST /api/settings with the
// session's CSRF token. Passwords never come to the page: a password field starts empty and
// an empty one leaves the password as it is. Each refused field gets its message beside it;
// nothing is saved then. Texts are looked up by their Chinese text through app.js's t()
// (the list the catalog finds them in: web/SettingsPageTexts.cpp); data goes into the page
// as text, never as markup.
'use strict';

(function () {
  const root = document.getElementById('settings');
  if (!root) return;
  const shared = window.stelvane || {};
  const t = shared.t || ((text) => text);
  const kOutputs = 4;
  const kLocalOutputs = 4;

  // Field kinds: 'text' (the default), 'password', 'check', and 'select' with options of
  // [value, shown text]; number: the JSON value is a number.
  const text = (name, label, extra) => Object.assign({name, label}, extra);
  const password = (label) => ({name: 'password', label, kind: 'password'});
  const check = (name, label) => ({name, label, kind: 'check'});
  const kNtripVersions = [[1, 'NTRIP 1.0'], [2, 'NTRIP 2.0']];

  // The groups: the JSON member each edits (none: the root's), its heading, its fields.
  const kMainGroups = [
    {key: 'input', title: t('输入'), fields: [
      {name: 'mode', label: t('方式:'), kind: 'select', number: true, options: [
        [0, t('串口通讯')], [1, t('网络服务端')], [2, t('网络客户端')], [3, t('NTRIP客户端')]]},
      text('serialPort', t('串口:')),
      text('baud', t('波特率:'), {inputMode: 'numeric'}),
      text('host', 'IP:'),
      text('port', t('端口:'), {inputMode: 'numeric'}),
      text('user', t('用户:')),
      password(t('密码:')),
      text('mountpoint', t('接入点:')),
    ]},
    {key: 'output', title: t('输出'), fields: [
      text('host', 'IP:'),
      text('port', t('端口:'), {inputMode: 'numeric'}),
      text('user', t('用户:')),
      password(t('密码:')),
      text('mountpoint', t('接入点:')),
    ]},
    {key: 'display', title: t('显示'), fields: [
      check('showInput', t('输入显示')), check('hex', t('十六进制')), check('autoSave', t('自动保存')),
    ]},
  ];
  const kOptionGroups = [
    {key: 'inputOptions', title: t('输入 (仅NTRIP客户端模式)'), fields: [
      {name: 'ntripVersion', label: t('NTRIP版本'), kind: 'select', number: true,
        options: kNtripVersions},
      check('tls', 'TLS'),
    ]},
    {key: 'outputOptions', title: t('主输出'), fields: [
      {name: 'protocol', label: t('协议'), kind: 'select',
        options: [['auto', t('自动')], ['ntrip1', 'NTRIP 1.0'], ['ntrip2', 'NTRIP 2.0']]},
      check('tls', 'TLS'),
    ]},
    {key: '', title: '', fields: [text('caFile', t('CA证书文件'))]},
  ];
  const kOutputFields = [
    check('enabled', t('启用')),
    text('host', t('地址')),
    text('port', t('端口'), {inputMode: 'numeric'}),
    text('user', t('用户名')),
    password(t('密码')),
    text('mountpoint', t('接入点')),
    {name: 'protocol', label: t('协议'), kind: 'select',
      options: [['ntrip1', 'NTRIP 1.0'], ['ntrip2', 'NTRIP 2.0']]},
    check('tls', 'TLS'),
  ];
  const kWebGroup = {key: 'web', title: t('网页控制台'), fields: [
    check('enabled', t('启用')),
    text('listen', t('监听地址')),
    text('user', t('用户名')),
    password(t('密码')),
    check('tls', 'TLS'),
    text('certFile', t('证书文件')),
    text('keyFile', t('密钥文件')),
  ]};
  const kAlertsGroup = {key: 'alerts', title: t('告警'), fields: [
    text('after', t('秒数'), {inputMode: 'numeric', number: true}),
    text('command', t('命令')),
    text('webhook', 'Webhook'),
  ]};
  // What an output makes of the stream, as the window's 整形… dialog shows it.
  const kShapingFields = [
    text('messages', t('消息'), {placeholder: t('消息编号以空格分隔，留空则全部发送')}),
    text('position', t('位置'), {placeholder: t('ECEF X Y Z，单位米；或纬度 经度 椭球高')}),
    text('antennaHeight', t('天线高(米)'), {inputMode: 'decimal'}),
    text('positionEvery', t('位置间隔(秒)'), {inputMode: 'numeric'}),
    text('antenna', t('天线')),
    text('setupId', t('设置ID'), {inputMode: 'numeric'}),
    text('antennaSerial', t('天线序列号')),
    text('receiverType', t('接收机类型')),
    text('firmware', t('固件版本')),
    text('receiverSerial', t('接收机序列号')),
    check('send1008', t('同时发送1008')),
    text('descriptorEvery', t('天线间隔(秒)'), {inputMode: 'numeric'}),
    text('stationId', t('基准站ID'), {inputMode: 'numeric', placeholder: t('留空则不修改')}),
    check('msm4', t('MSM5/6/7转为MSM4')),
    check('dropOther', t('丢弃RTCM以外的数据')),
  ];
  const kNoShaping = {messages: '', position: '', antennaHeight: '0.0000', positionEvery: '10',
    antenna: '', setupId: '0', antennaSerial: '', receiverType: '', firmware: '',
    receiverSerial: '', send1008: false, descriptorEvery: '10', stationId: '', msm4: false,
    dropOther: false};
  // Which fields each kind of local output uses; the others are greyed out.
  const kLocalKinds = [['', t('不使用')], ['ntrip', t('NTRIP 播发')], ['tcp', t('TCP 服务端')],
    ['udp', 'UDP'], ['serial', t('串口电台')]];
  const kLocalUses = {
    listen: ['ntrip', 'tcp'], target: ['udp', 'serial'], mountpoint: ['ntrip'],
    identifier: ['ntrip'], country: ['ntrip'], user: ['ntrip'], password: ['ntrip'],
    maxClients: ['ntrip', 'tcp'], baud: ['serial'], tls: ['ntrip', 'tcp'],
    certFile: ['ntrip', 'tcp'], keyFile: ['ntrip', 'tcp'],
  };
  const kLocalOutputFields = [
    check('enabled', t('启用')),
    {name: 'kind', label: t('类型'), kind: 'select', options: kLocalKinds},
    text('listen', t('监听地址')),
    text('target', t('目标'), {placeholder: t('UDP：地址:端口；串口电台：COM33 或 /dev/ttyUSB0')}),
    text('mountpoint', t('接入点'), {placeholder: t('留空则与主输出相同')}),
    text('identifier', t('标识')),
    text('country', t('国家')),
    text('user', t('用户名')),
    password(t('密码')),
    text('maxClients', t('最多客户端'), {inputMode: 'numeric', number: true}),
    text('baud', t('波特率'), {inputMode: 'numeric', number: true}),
    check('tls', 'TLS'),
    text('certFile', t('证书文件')),
    text('keyFile', t('密钥文件')),
  ];
  // An extra output the file does not have yet: the defaults of StelvaneExtra.cfg.
  const kNewOutput = {enabled: true, host: '', port: '2101', user: '', password: '',
    passwordSet: false, mountpoint: '', protocol: 'ntrip1', tls: false, shaping: kNoShaping};
  // A local output row not used yet: saved only once a kind is chosen.
  const kNewLocalOutput = {enabled: true, kind: '', listen: '0.0.0.0:2102', target: '',
    mountpoint: '', identifier: '', country: '', user: '', password: '', passwordSet: false,
    maxClients: 32, baud: 115200, tls: false, certFile: '', keyFile: '', shaping: kNoShaping};

  // Every control by its field's path in the JSON ("input.port", "outputs.1.host"), with
  // the line for its message.
  const controls = new Map();

  function element(tag, content, className) {
    const node = document.createElement(tag);
    if (content !== undefined) node.textContent = content;
    if (className) node.className = className;
    return node;
  }

  function control(path, field) {
    let input;
    if (field.kind === 'select') {
      input = document.createElement('select');
      for (const [value, shown] of field.options) {
        const option = element('option', shown);
        option.value = String(value);
        input.append(option);
      }
    } else {
      input = document.createElement('input');
      input.type = field.kind === 'check' ? 'checkbox' : field.kind || 'text';
      if (field.kind === 'password') input.autocomplete = 'new-password';
      else if (field.kind !== 'check') input.autocomplete = 'off';
      if (field.inputMode) input.inputMode = field.inputMode;
      if (field.placeholder) input.placeholder = field.placeholder;
      input.spellcheck = false;
    }
    input.id = 'setting-' + path.replace(/\./g, '-');
    input.name = path;
    return input;
  }

  // A group as a card: each field a label and its control, its message below; `more` (the
  // output's shaping) closes the card.
  function group(prefix, title, fields, more) {
    const set = element('fieldset', undefined, 'card');
    if (title) set.append(element('legend', title));
    set.append(fieldList(prefix, fields));
    if (more) set.append(more);
    return set;
  }

  // An output's shaping, folded away until opened (or set, or refused).
  function shaping(prefix) {
    const details = element('details', undefined, 'shaping');
    details.append(element('summary', t('整形')), fieldList(prefix + '.shaping', kShapingFields));
    return details;
  }

  function fieldList(prefix, fields) {
    const list = element('dl');
    for (const field of fields) {
      const path = prefix ? prefix + '.' + field.name : field.name;
      const input = control(path, field);
      const label = element('label', field.label);
      label.htmlFor = input.id;
      const error = element('p', '', 'error');
      error.id = input.id + '-error';
      error.hidden = true;
      error.setAttribute('role', 'alert');
      input.setAttribute('aria-describedby', error.id);
      const term = element('dt');
      term.append(label);
      const value = element('dd');
      value.append(input, error);
      list.append(term, value);
      controls.set(path, {field, input, error});
    }
    return list;
  }

  // Greys out what a local output's kind does not use (its values are kept and sent).
  function showLocalKind(index) {
    const prefix = 'localOutputs.' + index + '.';
    const kind = controls.get(prefix + 'kind').input.value;
    for (const field of kLocalOutputFields) {
      const entry = controls.get(prefix + field.name);
      if (field.name === 'kind') continue;
      const uses = kLocalUses[field.name];
      entry.input.disabled = kind === '' || (uses !== undefined && !uses.includes(kind));
    }
  }

  const form = element('form');
  form.noValidate = true;
  const status = element('p', '', 'muted');
  status.setAttribute('role', 'status');
  const save = element('button', t('保存'));
  save.type = 'submit';

  function build() {
    const main = element('div', undefined, 'grid');
    for (const g of kMainGroups) main.append(group(g.key, g.title, g.fields));
    const options = element('div', undefined, 'grid');
    for (const g of kOptionGroups) {
      options.append(group(g.key, g.title, g.fields,
        g.key === 'outputOptions' ? shaping(g.key) : undefined));
    }
    for (let i = 0; i < kOutputs; ++i) {
      options.append(group('outputs.' + i, t('输出 %d').replace('%d', i + 1), kOutputFields,
        shaping('outputs.' + i)));
    }
    options.append(group(kWebGroup.key, kWebGroup.title, kWebGroup.fields));
    options.append(group(kAlertsGroup.key, kAlertsGroup.title, kAlertsGroup.fields));
    const locals = element('div', undefined, 'grid');
    for (let i = 0; i < kLocalOutputs; ++i) {
      const prefix = 'localOutputs.' + i;
      locals.append(group(prefix, t('本地输出 %d').replace('%d', i + 1), kLocalOutputFields,
        shaping(prefix)));
      controls.get(prefix + '.kind').input.addEventListener('change', () => showLocalKind(i));
    }
    const actions = element('div', undefined, 'card');
    actions.append(save, status);
    form.append(main, element('h2', t('连接选项')), options, element('h2', t('本地输出')), locals,
      actions);
    root.replaceChildren(form);
  }

  // The value at path in data, or undefined.
  function valueAt(data, path) {
    return path.split('.').reduce((node, key) => (node == null ? undefined : node[key]), data);
  }

  function fill(data) {
    const outputs = (data.outputs || []).slice(0, kOutputs);
    while (outputs.length < kOutputs) outputs.push(Object.assign({}, kNewOutput));
    const localOutputs = (data.localOutputs || []).slice(0, kLocalOutputs);
    while (localOutputs.length < kLocalOutputs) {
      localOutputs.push(Object.assign({}, kNewLocalOutput));
    }
    data = Object.assign({}, data, {outputs, localOutputs});
    for (const [path, {field, input}] of controls) {
      const value = valueAt(data, path);
      if (field.kind === 'check') {
        input.checked = Boolean(value);
      } else if (field.kind === 'password') {
        // Never a password: only whether one is set.
        input.value = '';
        const set = valueAt(data, path.replace(/password$/, 'passwordSet'));
        input.placeholder = set ? t('不变') : t('未设置');
      } else {
        input.value = value === undefined || value === null ? '' : String(value);
      }
    }
    for (let i = 0; i < kLocalOutputs; ++i) showLocalKind(i);
    // A shaping that sets something shows itself.
    for (const details of form.querySelectorAll('details.shaping')) {
      details.open = [...details.querySelectorAll('input')].some((input) =>
        input.type === 'checkbox' ? input.checked : input.value !== '' &&
          input.value !== kNoShaping[input.name.split('.').pop()]);
    }
  }

  // The form as the JSON /api/settings takes: every group, the four outputs and the four
  // local outputs as rows (an empty row, or a local output without a kind, is dropped by the
  // station, as the window drops one).
  function body() {
    const data = {outputs: [], localOutputs: []};
    for (const [path, {field, input}] of controls) {
      let value;
      if (field.kind === 'check') value = input.checked;
      else if (field.number) value = Number(input.value);
      else value = input.value;
      const keys = path.split('.');
      let node = data;
      for (const key of keys.slice(0, -1)) {
        if (node[key] === undefined) node[key] = {};
        node = node[key];
      }
      node[keys[keys.length - 1]] = value;
    }
    data.outputs = Array.from({length: kOutputs}, (_, i) => data.outputs[i]);
    data.localOutputs = Array.from({length: kLocalOutputs}, (_, i) => data.localOutputs[i]);
    return JSON.stringify(data);
  }

  function clearErrors() {
    for (const {input, error} of controls.values()) {
      error.hidden = true;
      error.textContent = '';
      input.removeAttribute('aria-invalid');
    }
  }

  function showStatus(message, bad) {
    status.textContent = message;
    status.className = bad ? 'error' : 'muted';
  }

  // Each message beside its field; one without a field (the list of outputs) in the
  // status line.
  function showErrors(errors) {
    let first = null;
    const loose = [];
    for (const [path, message] of Object.entries(errors)) {
      const entry = controls.get(path);
      if (!entry) {
        loose.push(message);
        continue;
      }
      entry.error.textContent = message;
      entry.error.hidden = false;
      entry.input.setAttribute('aria-invalid', 'true');
      const folded = entry.input.closest('details');
      if (folded) folded.open = true;
      if (!first) first = entry.input;
    }
    showStatus([t('有设置项不能使用，未保存任何设置；见各项旁的说明')].concat(loose).join(' '),
      true);
    if (first) first.focus();
  }

  async function csrfToken() {
    const known = shared.csrf && shared.csrf();
    if (known) return known;
    const answer = await request('/api/session', {});
    if (!answer.ok) throw new Error(answer.status);
    return (await answer.json()).csrf;
  }

  // A request of the console's; a lost session goes back to the log-in page.
  async function request(path, options) {
    const answer = await fetch(path, Object.assign({credentials: 'same-origin',
      cache: 'no-store'}, options));
    if (answer.status === 401) {
      window.location.replace('/login');
      throw new Error('logged out');
    }
    return answer;
  }

  async function load() {
    try {
      const answer = await request('/api/settings', {});
      if (!answer.ok) throw new Error(answer.status);
      fill(await answer.json());
      showStatus('', false);
    } catch (e) {
      if (e.message !== 'logged out') showStatus(t('无法读取设置'), true);
    }
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    clearErrors();
    save.disabled = true;
    showStatus(t('正在保存…'), false);
    try {
      const answer = await request('/api/settings', {
        method: 'POST',
        headers: {'Content-Type': 'application/json', 'x-csrf-token': await csrfToken()},
        body: body(),
      });
      const type = answer.headers.get('Content-Type') || '';
      const reply = type.startsWith('application/json') ? await answer.json() : await answer.text();
      if (answer.ok) {
        fill(reply);
        showStatus(t('设置已保存，已重新开始运行'), false);
      } else if (answer.status === 400 && reply && reply.errors) {
        showErrors(reply.errors);
      } else {
        showStatus(t('未能保存设置：%s').replace('%s', String(reply).trim()), true);
      }
    } catch (e) {
      if (e.message !== 'logged out') showStatus(t('无法连接到基准站'), true);
    } finally {
      save.disabled = false;
    }
  });

  build();
  load();
  // Opening the page again shows the settings as they are now.
  document.addEventListener('stelvane:page', (event) => {
    if (event.detail === 'settings') load();
  });
})();
