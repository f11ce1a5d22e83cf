// bridge.js - the bridge window's script. It serves the one window that
// opened it (window.opener), and only when the service allows that window's
// origin as the browser reports it on the opener's messages: it asks the
// service for it with each request (header "Idcard-Opener", for the events
// the query), and the service refuses an origin that is not on its list. It
// answers with postMessage to that origin alone, and closes itself when the
// opener goes. Card values are never shown here nor kept.
//
// Page to bridge: {idcard: "page", type: "hello" | "status" | "read" |
//   "watch" | "unwatch" | "bye", id}
// Bridge to page: {idcard: "bridge", type: "ready" | "not_allowed" |
//   "answer" | "event" | "events_closed", id, status, body, message}

const $ = (id) => document.getElementById(id);
let served = null;    // the opener's origin, once the service allowed it
let checking = null;  // the first check of an origin, while it runs
let refused = null;   // an origin the service refused
let events = null;    // the WebSocket relayed to the opener

function show(id, zh, en, refusal) {
  const node = $(id);
  node.replaceChildren(zh + ' ');
  const english = document.createElement('span');
  english.lang = 'en';
  english.textContent = en;
  node.append(english);
  node.classList.toggle('refused', Boolean(refusal));
}

function showReader(reader) {
  if (reader && reader.present !== false && reader.found !== false) {
    const place = reader.connection ? ` (${reader.connection}${reader.port ? ' ' + reader.port : ''})` : '';
    show('reader', '已连接' + place, 'connected' + place);
  } else {
    show('reader', '未找到读卡器', 'no card reader found', true);
  }
}

function showAnswer(status, body) {
  const code = body && body.error && body.error.code;
  if (status === 200 && body && body.reader) showReader(body.reader);
  else if (status === 200) show('note', `已为此网站读卡（${new Date().toLocaleTimeString()}）`, 'card read for the site');
  else if (code === 'no_card') show('note', '读卡器上没有卡', 'no card on the reader');
  else if (code === 'no_reader' || code === 'reader_not_answering') showReader(null);
  else if (code === 'busy') show('note', '读卡器忙，请重试', 'the reader is busy; try again');
  else if (status === 0) show('reader', '读卡服务没有响应', 'the card reader service does not answer', true);
}

// One call to the service for the origin served; {status, body}, status 0
// when the service did not answer.
async function call(method, path, origin) {
  try {
    const response = await fetch(path, { method, headers: { 'Idcard-Opener': origin }, cache: 'no-store' });
    let body = null;
    try {
      body = await response.json();
    } catch {}
    return { status: response.status, body };
  } catch {
    return { status: 0, body: null };
  }
}

function post(message) {
  if (window.opener && served) window.opener.postMessage({ idcard: 'bridge', ...message }, served);
}

function watch() {
  if (events) return;
  const socket = new WebSocket(`ws://${location.host}/v1/events?opener=${encodeURIComponent(served)}`);
  events = socket;
  socket.onmessage = (event) => {
    let message = null;
    try {
      message = JSON.parse(event.data);
    } catch {
      return;
    }
    if (message.type === 'card') show('note', `已为此网站读卡（${new Date().toLocaleTimeString()}）`, 'card read for the site');
    else if (message.type === 'removed') show('note', '卡已取走', 'card taken away');
    else if (message.type === 'reader_lost' || message.type === 'reader_found') showReader(message.reader);
    else if (message.type === 'subscribed') show('note', '等待放卡…', 'waiting for a card…');
    else if (message.error) showAnswer(503, message);
    post({ type: 'event', message });
  };
  socket.onclose = () => {
    if (events === socket) events = null;
    post({ type: 'events_closed' });
  };
}

function unwatch() {
  if (events) events.close();
  events = null;
}

// The first hello from the opener: the service says whether its origin may
// be served. A refused origin is told so once (the service would tell it the
// same), and gets nothing else.
async function check(origin) {
  const answer = await call('GET', '/v1/status', origin);
  if (answer.status === 0) {
    checking = null;  // the next hello asks again
    return showAnswer(0, null);
  }
  if (answer.status === 403 && answer.body && answer.body.error && answer.body.error.code === 'forbidden_origin') {
    refused = origin;
    show('site', origin, '(不在读卡服务的允许列表中 / not on the service\'s allowed list)', true);
    show('note', '请管理员把此网站加入读卡服务的允许列表。', 'Ask the administrator to add this site to the service\'s allowed list.', true);
    if (origin !== 'null') window.opener.postMessage({ idcard: 'bridge', type: 'not_allowed' }, origin);
    return;
  }
  served = origin;
  $('site').textContent = origin;
  document.title = `读卡服务 · ${origin}`;
  showAnswer(answer.status, answer.body);
  post({ type: 'ready', status: answer.status, body: answer.body });
}

async function serve(data) {
  switch (data.type) {
  case 'hello':
    return post({ type: 'ready' });
  case 'status': {
    const answer = await call('GET', '/v1/status', served);
    showAnswer(answer.status, answer.body);
    return post({ type: 'answer', id: data.id, ...answer });
  }
  case 'read': {
    const answer = await call('POST', '/v1/read', served);
    showAnswer(answer.status, answer.body);
    return post({ type: 'answer', id: data.id, ...answer });
  }
  case 'watch':
    return watch();
  case 'unwatch':
    return unwatch();
  case 'bye':
    return window.close();
  default:
    return undefined;
  }
}

addEventListener('message', async (event) => {
  // Only the window that opened this one, and only what idcard.js sends.
  if (!window.opener || event.source !== window.opener) return;
  const data = event.data;
  if (!data || typeof data !== 'object' || data.idcard !== 'page') return;
  if (served === null) {
    if (refused !== null || data.type !== 'hello') return;
    if (!checking) checking = check(event.origin);
    return;
  }
  // The opener went to another site: that one is not served.
  if (event.origin !== served) return;
  await serve(data);
});

if (!window.opener) {
  show('site', '无', 'none', true);
  show('note', '此窗口由网页打开，不能单独使用。', 'A web page opens this window; it does nothing on its own.', true);
} else {
  // The opener closed or navigated away for good: this window goes too.
  setInterval(() => {
    if (!window.opener || window.opener.closed) window.close();
  }, 300);
}
