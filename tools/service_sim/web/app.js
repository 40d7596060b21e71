// The simulated Lumora web application: recent mind maps from the API, sign-in
// through outside providers, exports, voice notes.
(function () {
  'use strict';
  const cfg = window.LUMORA;
  const query = new URLSearchParams(location.search);
  const lang = (query.get('lang') || navigator.language || 'en').toLowerCase().startsWith('zh') ? 'zh' : 'en';
  const texts = {
    en: {
      newMap: 'New mind map', recent: 'Recent', starred: 'Starred', templates: 'Templates', trash: 'Trash',
      download: 'Download the desktop app', community: 'Community', file: 'File', view: 'View',
      exportOutline: 'Export outline', exportImage: 'Export image', print: 'Print', reload: 'Reload',
      voice: 'Voice note', search: 'Search mind maps', signIn: 'Sign in', signOut: 'Sign out',
      signInTitle: 'Sign in to Lumora', signInText: 'Use an account you already have.',
      continueWith: 'Continue with ', morning: 'Good morning', afternoon: 'Good afternoon', evening: 'Good evening',
      guest: 'You are browsing as a guest. Sign in to see your own mind maps.',
      welcomeBack: 'Pick up where you left off.', updated: 'Updated ', edited: 'Edited ', topics: ' topics',
      empty: 'Nothing here yet.', offline: 'Could not load: ', listening: 'Listening… speak your idea.',
      micDenied: 'You need to allow microphone permission to use this feature.',
      exported: 'Exported ', justNow: 'just now', minutes: ' min ago', hours: ' h ago', days: ' d ago',
      nothingToExport: 'Nothing to export yet.'
    },
    zh: {
      newMap: '新建思维导图', recent: '最近', starred: '星标', templates: '模板', trash: '回收站',
      download: '下载桌面客户端', community: '社区', file: '文件', view: '视图',
      exportOutline: '导出大纲', exportImage: '导出图片', print: '打印', reload: '刷新',
      voice: '语音笔记', search: '搜索思维导图', signIn: '登录', signOut: '退出登录',
      signInTitle: '登录 Lumora', signInText: '使用已有账号登录。',
      continueWith: '使用以下方式继续：', morning: '早上好', afternoon: '下午好', evening: '晚上好',
      guest: '你正在以访客身份浏览。登录后可查看自己的思维导图。',
      welcomeBack: '从上次离开的地方继续。', updated: '更新于 ', edited: '编辑于 ', topics: ' 个主题',
      empty: '这里还没有内容。', offline: '无法加载：', listening: '正在聆听……说出你的想法。',
      micDenied: '需要允许麦克风权限才能使用此功能。',
      exported: '已导出 ', justNow: '刚刚', minutes: ' 分钟前', hours: ' 小时前', days: ' 天前',
      nothingToExport: '还没有可导出的内容。'
    }
  };
  const t = (key) => texts[lang][key] || texts.en[key] || key;
  const $ = (selector) => document.querySelector(selector);

  function stored(key) {
    try {
      const value = localStorage.getItem(key);
      return value ? JSON.parse(value) : null;
    } catch (e) {
      return null;
    }
  }
  const token = stored('passport_api_token');
  const user = stored('mindmap_user_info');
  const signedIn = typeof token === 'string' && token.length > 0;
  const recent = [];

  function apiHeaders() {
    return signedIn ? { Authorization: 'Bearer ' + token } : { Accept: 'application/json' };
  }

  function ago(seconds) {
    const minutes = Math.max(0, Math.round((Date.now() / 1000 - seconds) / 60));
    if (minutes < 1) return t('justNow');
    if (minutes < 60) return minutes + t('minutes');
    if (minutes < 48 * 60) return Math.round(minutes / 60) + t('hours');
    return Math.round(minutes / 1440) + t('days');
  }

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // A small drawing of the map: the root in the middle, one branch per topic.
  function thumbnail(doc) {
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('viewBox', '0 0 200 110');
    const topics = doc.topics || [];
    topics.forEach((topic, i) => {
      const angle = (Math.PI * 2 * i) / Math.max(topics.length, 1) - Math.PI / 2;
      const x = 100 + Math.cos(angle) * 62;
      const y = 55 + Math.sin(angle) * 36;
      const path = document.createElementNS(ns, 'path');
      path.setAttribute('d', `M100 55 Q ${(100 + x) / 2} ${y} ${x} ${y}`);
      path.setAttribute('stroke', doc.color);
      path.setAttribute('stroke-width', '2.5');
      path.setAttribute('fill', 'none');
      path.setAttribute('opacity', '0.7');
      svg.appendChild(path);
      const leaf = document.createElementNS(ns, 'rect');
      leaf.setAttribute('x', x - 16);
      leaf.setAttribute('y', y - 6);
      leaf.setAttribute('width', 32);
      leaf.setAttribute('height', 12);
      leaf.setAttribute('rx', 6);
      leaf.setAttribute('fill', doc.color);
      leaf.setAttribute('opacity', '0.35');
      svg.appendChild(leaf);
    });
    const root = document.createElementNS(ns, 'rect');
    root.setAttribute('x', 70);
    root.setAttribute('y', 44);
    root.setAttribute('width', 60);
    root.setAttribute('height', 22);
    root.setAttribute('rx', 11);
    root.setAttribute('fill', doc.color);
    svg.appendChild(root);
    return svg;
  }

  function openDocument(doc) {
    location.href = '/app/docs/' + encodeURIComponent(doc.id) + location.search;
  }

  function renderCards(items) {
    const list = $('#recent-list');
    list.replaceChildren();
    recent.splice(0, recent.length, ...items);
    if (!items.length) list.appendChild(element('p', 'empty', t('empty')));
    for (const doc of items) {
      const card = element('article', 'card');
      card.tabIndex = 0;
      card.dataset.id = doc.id;
      const thumb = element('div', 'thumb');
      thumb.style.background = doc.color + '14';
      thumb.appendChild(thumbnail(doc));
      card.appendChild(thumb);
      const body = element('div', 'card-body');
      const title = element('h3', '', doc.title);
      if (doc.starred) title.appendChild(element('span', 'star', '★'));
      body.appendChild(title);
      body.appendChild(element('p', '', t('edited') + ago(doc.updated_at) + ' · ' + doc.node_count + t('topics')));
      card.appendChild(body);
      card.addEventListener('click', () => openDocument(doc));
      list.appendChild(card);
    }
    $('#recent-updated').textContent = t('updated') + new Date().toLocaleTimeString();
    noteShown('recent', { ids: items.map((doc) => doc.id) });
  }

  function renderRows(items) {
    const list = $('#starred-list');
    list.replaceChildren();
    if (!items.length) list.appendChild(element('li', 'row empty', t('empty')));
    for (const doc of items) {
      const row = element('li', 'row');
      row.dataset.id = doc.id;
      const dot = element('span', 'dot');
      dot.style.background = doc.color;
      row.appendChild(dot);
      row.appendChild(element('span', 'row-title', doc.title));
      row.appendChild(element('span', 'row-meta', (doc.topics || []).join(' · ')));
      row.appendChild(element('span', 'row-time', ago(doc.updated_at)));
      row.addEventListener('click', () => openDocument(doc));
      list.appendChild(row);
    }
    $('#starred-updated').textContent = t('updated') + new Date().toLocaleTimeString();
    noteShown('starred', { ids: items.map((doc) => doc.id) });
  }

  function showError(listSelector, message) {
    const list = $(listSelector);
    list.replaceChildren(element(list.tagName === 'UL' ? 'li' : 'p', 'error', t('offline') + message));
    noteShown(listSelector === '#recent-list' ? 'recent' : 'starred', { error: message });
  }

  // Tried again when it fails: the browser does not resend a POST whose
  // kept-alive connection the service had just closed, and a note must not be lost.
  function sendEvent(note, attempt = 1) {
    fetch('/app/events', { method: 'POST', headers: { 'Content-Type': 'text/plain' }, body: JSON.stringify(note) })
      .catch(() => attempt < 5 && setTimeout(() => sendEvent(note, attempt + 1), 200 * attempt));
  }

  // The service keeps a note of what each list showed, so a tester can see the
  // page without looking at the screen.
  function noteShown(list, what) {
    const note = Object.assign({ event: 'shown', list: list, user: signedIn && user ? user.user_id : 0 }, what);
    sendEvent(note);
  }

  function envelopeItems(body) {
    if (!body || body.status !== 200 || !body.data) throw new Error((body && body.message) || 'unexpected answer');
    return body.data.items;
  }

  // Recent maps come through fetch ...
  async function loadRecent() {
    const url = cfg.api + '/app/lumora/v3/documents?scope=recent&page=1&size=20';
    try {
      const response = await fetch(url, { method: 'GET', headers: apiHeaders() });
      const body = await response.json();
      if (!response.ok) throw new Error(body.message || 'HTTP ' + response.status);
      renderCards(envelopeItems(body));
    } catch (e) {
      showError('#recent-list', e.message || String(e));
    }
  }

  // ... and starred ones through XMLHttpRequest.
  function loadStarred() {
    const xhr = new XMLHttpRequest();
    xhr.open('GET', cfg.api + '/app/lumora/v3/documents?scope=starred&page=1&size=20');
    const headers = apiHeaders();
    Object.keys(headers).forEach((name) => xhr.setRequestHeader(name, headers[name]));
    xhr.onload = function () {
      try {
        const body = typeof xhr.response === 'string' ? JSON.parse(xhr.response) : xhr.response;
        if (xhr.status !== 200) throw new Error((body && body.message) || 'HTTP ' + xhr.status);
        renderRows(envelopeItems(body));
      } catch (e) {
        showError('#starred-list', e.message || String(e));
      }
    };
    xhr.onerror = () => showError('#starred-list', 'network error');
    xhr.ontimeout = () => showError('#starred-list', 'timeout');
    xhr.send();
  }

  function toast(message) {
    const box = $('#toast');
    box.textContent = message;
    box.hidden = false;
    clearTimeout(toast.timer);
    toast.timer = setTimeout(() => (box.hidden = true), 5000);
  }

  // The service keeps a note of every export, so its bytes can be compared later.
  function noteExport(name, blob) {
    fetch('/app/exports', { method: 'POST', headers: { 'X-Export-Name': name, 'Content-Type': blob.type }, body: blob })
      .catch(() => {});
  }

  function saveLink(href, name) {
    const link = document.createElement('a');
    link.href = href;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
  }

  function exportOutline() {
    if (!recent.length) return toast(t('nothingToExport'));
    const lines = ['# ' + t('recent'), ''];
    for (const doc of recent) {
      lines.push('- ' + doc.title);
      for (const topic of doc.topics || []) lines.push('  - ' + topic);
    }
    const blob = new Blob([lines.join('\n') + '\n'], { type: 'text/markdown' });
    const name = 'Recent mind maps.md';
    const url = URL.createObjectURL(blob);
    saveLink(url, name);
    setTimeout(() => URL.revokeObjectURL(url), 120000);  // the desktop app reads it a little later
    noteExport(name, blob);
    toast(t('exported') + name);
  }

  function exportImage() {
    if (!recent.length) return toast(t('nothingToExport'));
    const canvas = document.createElement('canvas');
    canvas.width = 960;
    canvas.height = 540;
    const g = canvas.getContext('2d');
    g.fillStyle = '#f7f7fb';
    g.fillRect(0, 0, canvas.width, canvas.height);
    const cx = 480;
    const cy = 270;
    recent.forEach((doc, i) => {
      const angle = (Math.PI * 2 * i) / recent.length - Math.PI / 2;
      const x = cx + Math.cos(angle) * 330;
      const y = cy + Math.sin(angle) * 190;
      g.strokeStyle = doc.color;
      g.lineWidth = 4;
      g.beginPath();
      g.moveTo(cx, cy);
      g.quadraticCurveTo((cx + x) / 2, y, x, y);
      g.stroke();
      g.fillStyle = doc.color;
      g.beginPath();
      g.roundRect(x - 110, y - 22, 220, 44, 22);
      g.fill();
      g.fillStyle = '#fff';
      g.font = '600 18px "DejaVu Sans", sans-serif';
      g.textAlign = 'center';
      g.textBaseline = 'middle';
      g.fillText(doc.title.length > 22 ? doc.title.slice(0, 21) + '…' : doc.title, x, y);
    });
    g.fillStyle = '#2d2a4a';
    g.beginPath();
    g.roundRect(cx - 100, cy - 30, 200, 60, 30);
    g.fill();
    g.fillStyle = '#fff';
    g.font = '700 22px "DejaVu Sans", sans-serif';
    g.fillText(t('recent'), cx, cy);
    const name = 'Recent mind maps.png';
    const dataUrl = canvas.toDataURL('image/png');
    saveLink(dataUrl, name);
    fetch(dataUrl).then((r) => r.blob()).then((blob) => noteExport(name, blob));
    toast(t('exported') + name);
  }

  async function voiceNote() {
    try {
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
      toast(t('listening'));
      sendEvent({ event: 'microphone', result: 'granted' });
      setTimeout(() => stream.getTracks().forEach((track) => track.stop()), 3000);
    } catch (e) {
      // Logged as the service's page logs it: the host answers with its notice.
      if (e.name === 'NotAllowedError')
        console.error('notallowederror: ' + e.message + ', possibly because the user denied permission');
      sendEvent({ event: 'microphone', result: e.name || String(e) });
      toast(t('micDenied') + ' (' + (e.name || e) + ')');
    }
  }

  function openProvider(key) {
    const url = cfg.signIn[key] + '?client_id=lumora-web&response_type=code&scope=openid%20email%20profile' +
      '&redirect_uri=' + encodeURIComponent(location.origin + '/app/login/callback');
    window.open(url, 'lumora-sign-in', 'popup,width=500,height=700');
    $('#signin-dialog').hidden = true;
  }

  function signOut() {
    ['passport_api_token', 'mindmap_user_info', 'passport_user_info'].forEach((key) => localStorage.removeItem(key));
    location.reload();
  }

  function renderAccount() {
    const box = $('#account');
    box.replaceChildren();
    if (signedIn && user) {
      const avatar = element('img', 'avatar');
      avatar.src = user.avatar || '/assets/logo.svg';
      avatar.alt = '';
      box.appendChild(avatar);
      box.appendChild(element('span', 'nickname', user.nickname || ''));
      const out = element('button', 'link-btn', t('signOut'));
      out.addEventListener('click', signOut);
      box.appendChild(out);
    } else {
      const button = element('button', 'primary-btn', t('signIn'));
      button.id = 'sign-in';
      button.addEventListener('click', () => ($('#signin-dialog').hidden = false));
      box.appendChild(button);
    }
  }

  function renderProviders() {
    const names = { google: 'Google', apple: 'Apple', facebook: 'Facebook', qq: 'QQ', dingtalk: 'DingTalk' };
    const box = $('#providers');
    for (const key of ['google', 'apple', 'facebook', 'qq', 'dingtalk']) {
      if (!cfg.signIn[key]) continue;
      const button = element('button', 'provider ' + key, t('continueWith') + names[key]);
      button.dataset.provider = key;
      button.addEventListener('click', () => openProvider(key));
      box.appendChild(button);
    }
  }

  // An edit not saved yet (Ctrl+U): the page asks before it is left, and
  // saves as it goes (a beacon on pagehide and unload, a keepalive fetch
  // when it is hidden), as the service's editor does.
  let unsaved = null;
  function save(kind, on) {
    const body = JSON.stringify({ edit: unsaved, kind: kind, on: on });
    if (kind === 'beacon') navigator.sendBeacon('/app/save', body);
    else fetch('/app/save', { method: 'POST', keepalive: true, headers: { 'Content-Type': 'text/plain' }, body: body });
  }
  function editMap() {
    // A tester's "run" in the address tells its pages apart.
    unsaved = [query.get('run') || 'edit', Date.now(), Math.random().toString(16).slice(2)].join('-');
    toast(t('newMap') + ' *');
    sendEvent({ event: 'edited', edit: unsaved });
  }
  window.addEventListener('beforeunload', (event) => {
    if (!unsaved) return;
    event.preventDefault();
    event.returnValue = '';
  });
  window.addEventListener('pagehide', () => unsaved && save('beacon', 'pagehide'));
  document.addEventListener('visibilitychange', () => {
    if (unsaved && document.visibilityState === 'hidden') save('fetch', 'visibilitychange');
  });
  window.addEventListener('unload', () => unsaved && save('beacon', 'unload'));

  const actions = {
    new: () => toast(t('newMap') + ' …'),
    edit: editMap,
    'export-outline': exportOutline,
    'export-image': exportImage,
    print: () => window.print(),
    reload: () => location.reload(),
    voice: voiceNote,
    'close-signin': () => ($('#signin-dialog').hidden = true)
  };

  document.addEventListener('click', (event) => {
    const target = event.target.closest('[data-action]');
    if (target && actions[target.dataset.action]) {
      event.preventDefault();
      actions[target.dataset.action]();
    }
  });
  document.addEventListener('keydown', (event) => {
    if (!event.ctrlKey || event.altKey) return;
    const key = event.key.toLowerCase();
    const byKey = { e: 'export-outline', i: 'export-image', p: 'print', m: 'voice', r: 'reload', u: 'edit' };
    if (byKey[key]) {
      event.preventDefault();
      actions[byKey[key]]();
    } else if (key === 'g') {
      event.preventDefault();
      openProvider('google');
    }
  });
  window.addEventListener('onWebViewMicrophonePermissionDenied', () => {
    toast(t('micDenied'));
    sendEvent({ event: 'microphoneNotice' });
  });
  window.addEventListener('load', () => {
    if (cfg.focus && document.getElementById(cfg.focus)) document.getElementById(cfg.focus).focus();
    // The clock time of the page's first script, for the start-up figures.
    sendEvent({ event: 'load', page: location.pathname, ms: Math.round(performance.now()),
                first_script_at: window.LUMORA_FIRST_SCRIPT_AT });
  });

  function fillTexts() {
    document.documentElement.lang = lang === 'zh' ? 'zh-CN' : 'en';
    document.querySelectorAll('[data-i18n]').forEach((node) => (node.textContent = t(node.dataset.i18n)));
    document.querySelectorAll('[data-i18n-placeholder]').forEach(
      (node) => (node.placeholder = t(node.dataset.i18nPlaceholder)));
    const hour = new Date().getHours();
    const greeting = t(hour < 12 ? 'morning' : hour < 18 ? 'afternoon' : 'evening');
    $('#greeting').textContent = signedIn && user ? greeting + ', ' + String(user.nickname || '').split(' ')[0] : greeting;
    $('#subtitle').textContent = signedIn ? t('welcomeBack') : t('guest');
    $('#community-link').href = cfg.community;
    document.title = 'Lumora · ' + t('recent');
    const facts = ['apptype ' + (query.get('apptype') || '-'), 'lang ' + (query.get('lang') || '-')];
    if (query.get('appgaid')) facts.push('gaid ' + query.get('appgaid'));
    if (query.get('appvisitor')) facts.push('visitor ' + query.get('appvisitor'));
    facts.push('API ' + new URL(cfg.api).host);
    $('#status').textContent = facts.join('  ·  ');
  }

  fillTexts();
  renderAccount();
  renderProviders();
  loadRecent();
  loadStarred();
})();
