'use strict';
// Every text from the server goes into the page through textContent, never as markup: account
// and member names are typed by whoever set up the class and can hold anything.

const csrf = document.querySelector('meta[name=csrf]').content;
document.getElementById('logoutCsrf').value = csrf;

function el(tag, text, cls) {
  const e = document.createElement(tag);
  if (text !== undefined && text !== null) e.textContent = String(text);
  if (cls) e.className = cls;
  return e;
}

function num(v) { return Number(v).toLocaleString('en-US'); }
function signed(v) { return (v > 0 ? '+' : '') + num(v); }
function trend(v) { return v > 0 ? 'gain' : v < 0 ? 'loss' : ''; }
function side(s) { return s === 1 ? '多' : s === 2 ? '空' : '?'; }

function fill(tbody, rows) {
  tbody.replaceChildren(...rows);
}

function row(cells) {
  const tr = document.createElement('tr');
  for (const c of cells) tr.appendChild(c);
  return tr;
}

function drawSpark(canvas, points) {
  const w = canvas.width = canvas.clientWidth * devicePixelRatio;
  const h = canvas.height = canvas.clientHeight * devicePixelRatio;
  const g = canvas.getContext('2d');
  g.clearRect(0, 0, w, h);
  const pts = points.filter(p => p > 0);
  if (pts.length < 2) return;
  const lo = Math.min(...pts), hi = Math.max(...pts), span = Math.max(hi - lo, 1);
  g.strokeStyle = pts[pts.length - 1] >= pts[0] ? '#f55' : '#4d4';
  g.lineWidth = devicePixelRatio;
  g.beginPath();
  pts.forEach((p, i) => {
    const x = i * (w - 1) / (pts.length - 1), y = h - 1 - (p - lo) * (h - 2) / span;
    i ? g.lineTo(x, y) : g.moveTo(x, y);
  });
  g.stroke();
}

function renderPrices(products) {
  const box = document.getElementById('prices');
  const cards = products.map(p => {
    const card = el('div', null, 'price' + (p.halted ? ' halted' : ''));
    card.dataset.product = p.id;
    card.appendChild(el('span', p.id, 'id'));
    card.appendChild(el('span', p.name, 'name'));
    const change = p.ref > 0 && p.last > 0 ? p.last - p.ref : 0;
    card.appendChild(el('span', num(p.last) + ' ' + signed(change), 'last ' + trend(change)));
    card.appendChild(el('span', p.halted ? 'halted' : p.phase, 'phase'));
    const canvas = document.createElement('canvas');
    card.appendChild(canvas);
    return [card, canvas, p.history];
  });
  box.replaceChildren(...cards.map(c => c[0]));
  for (const [, canvas, history] of cards) drawSpark(canvas, history);
}

function render(s) {
  document.getElementById('clock').textContent = s.clock + ' (x' + s.speed + ')';
  document.getElementById('lesson').textContent = s.lesson ? 'lesson: ' + s.lesson : '';
  renderPrices(s.products);

  const ranked = [...s.students].sort((a, b) => b.profit - a.profit || a.account.localeCompare(b.account));
  fill(document.querySelector('#leaderboard tbody'), ranked.map((st, i) => {
    const tr = row([el('td', i + 1, 'n'), el('td', st.account, 'account'), el('td', st.name, 'name'),
                    el('td', signed(st.profit), 'n profit ' + trend(st.profit)), el('td', num(st.balance), 'n'),
                    el('td', st.tradeCount, 'n trades'), el('td', st.lots, 'n')]);
    tr.dataset.account = st.account;
    tr.children[2].title = st.name;
    return tr;
  }));

  fill(document.querySelector('#students tbody'), s.students.map(st => {
    const dot = el('td'); dot.appendChild(el('span', null, 'dot' + (st.online ? ' on' : '')));
    const pos = st.positions.map(p => p.product + ' ' + side(p.side) + p.qty + '@' + p.price).join(', ');
    const name = el('td', st.name, 'name'); name.title = st.name;
    return row([dot, el('td', st.account), name, el('td', num(st.balance), 'n'),
                el('td', signed(st.realised), 'n ' + trend(st.realised)),
                el('td', signed(st.floating), 'n ' + trend(st.floating)), el('td', pos || '-')]);
  }));

  const trades = [];
  for (const st of s.students) for (const t of st.trades) trades.push([t, st.account]);
  trades.sort((a, b) => b[0].time.localeCompare(a[0].time));
  fill(document.querySelector('#trades tbody'), trades.slice(0, 50).map(([t, acc]) =>
    row([el('td', t.time), el('td', acc), el('td', t.product), el('td', side(t.side)), el('td', t.qty, 'n'),
         el('td', num(t.open), 'n'), el('td', num(t.close), 'n'), el('td', signed(t.profit), 'n ' + trend(t.profit))])));

  document.getElementById('events').replaceChildren(...s.events.map(e => el('li', e)));
}

function connect() {
  const link = document.getElementById('link');
  const ws = new WebSocket('ws://' + location.hostname + ':' + document.querySelector('meta[name=wsport]').content + '/');
  ws.onopen = () => { link.textContent = 'live'; link.className = 'up'; };
  ws.onmessage = ev => { try { render(JSON.parse(ev.data)); } catch (e) { console.error(e); } };
  ws.onclose = () => {
    link.textContent = 'disconnected'; link.className = 'down';
    setTimeout(connect, 2000);
  };
}

document.getElementById('action').addEventListener('submit', async ev => {
  ev.preventDefault();
  const body = new URLSearchParams(new FormData(ev.target));
  body.set('csrf', csrf);
  const answer = document.getElementById('answer');
  try {
    const r = await fetch('/action', { method: 'POST', body, credentials: 'same-origin' });
    const j = await r.json();
    answer.textContent = j.answer;
  } catch (e) {
    answer.textContent = 'not sent: ' + e;
  }
});

connect();
