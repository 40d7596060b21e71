// One mind map, drawn from the API's record.
(function () {
  'use strict';
  const cfg = window.LUMORA;
  const id = decodeURIComponent(location.pathname.split('/').pop());
  let token = null;
  try {
    token = JSON.parse(localStorage.getItem('passport_api_token') || 'null');
  } catch (e) {}
  document.getElementById('back').addEventListener('click', () => (location.href = '/app/recents' + location.search));
  // Ctrl+K follows the note's link, as a click on it does.
  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey && !event.altKey && event.key.toLowerCase() === 'k') {
      event.preventDefault();
      document.getElementById('note-link').click();
    }
  });

  function draw(doc) {
    document.title = 'Lumora · ' + doc.title;
    document.getElementById('title').textContent = doc.title;
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('viewBox', '0 0 1100 640');
    const add = (tag, attrs, text) => {
      const node = document.createElementNS(ns, tag);
      Object.entries(attrs).forEach(([k, v]) => node.setAttribute(k, v));
      if (text) node.textContent = text;
      svg.appendChild(node);
      return node;
    };
    const topics = doc.topics || [];
    topics.forEach((topic, i) => {
      const angle = (Math.PI * 2 * i) / topics.length - Math.PI / 2;
      const x = 550 + Math.cos(angle) * 380;
      const y = 320 + Math.sin(angle) * 220;
      add('path', { d: `M550 320 Q ${(550 + x) / 2} ${y} ${x} ${y}`, stroke: doc.color, 'stroke-width': 4, fill: 'none' });
      add('rect', { x: x - 95, y: y - 24, width: 190, height: 48, rx: 24, fill: '#fff', stroke: doc.color, 'stroke-width': 3 });
      add('text', { x, y: y + 6, 'text-anchor': 'middle', 'font-size': 17, fill: '#24213f' }, topic);
    });
    const rootWidth = Math.max(300, doc.title.length * 14 + 60);
    add('rect', { x: 550 - rootWidth / 2, y: 284, width: rootWidth, height: 72, rx: 36, fill: doc.color });
    add('text', { x: 550, y: 328, 'text-anchor': 'middle', 'font-size': 22, 'font-weight': 700, fill: '#fff' }, doc.title);
    document.getElementById('canvas').replaceChildren(svg);
  }

  fetch(cfg.api + '/app/lumora/v3/documents/' + encodeURIComponent(id), {
    method: 'GET',
    headers: token ? { Authorization: 'Bearer ' + token } : { Accept: 'application/json' }
  })
    .then((r) => r.json())
    .then((body) => {
      if (body.status !== 200) throw new Error(body.message);
      draw(body.data);
    })
    .catch((e) => (document.getElementById('canvas').textContent = 'Could not load this mind map: ' + e.message));
})();
