// settings_page_assets.cpp - the page itself. The script trades the key in
// the address for a session (kept in this tab's sessionStorage, so a reload
// keeps working and no other site or tab sees it), takes the key out of the
// address, and sends the session with every call. Every value is shown with
// textContent.
#include "settings_page_assets.h"

namespace idcard {
namespace serve {

// The browser side of the settings page, held as three raw string constants: markup, script and
// style sheet. Both the notice and the main block start hidden, so nothing shows until the script
// picks one: show() reveals the main block, closed() the notice. start() first obtains a session,
// then refresh() asks for the state every 3 seconds. A change sent by change() is answered with a
// whole state too, so the same show() redraws the page after it. The element ids and class names
// tie the three strings together, and renaming one means changing it in the others as well.
const char kSettingsPageHtml[] = R"PAGE(<!doctype html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>读卡服务 状态和设置 / recogn status and settings</title>
<link rel="stylesheet" href="/settings/page.css">
<script type="module" src="/settings/page.js"></script>
</head>
<body>
<h1>读卡服务 状态和设置 <span class="en">recogn status and settings</span></h1>
<p id="closed" hidden></p>
<main id="page" hidden>
<section>
<h2>读卡器 <span class="en">Reader</span></h2>
<p id="reader" class="state"></p>
<p id="service" class="small"></p>
</section>
<section>
<h2>允许的网页系统 <span class="en">Allowed web systems</span></h2>
<ul id="origins"></ul>
<p id="fixed" class="small"></p>
<form id="add">
<input id="origin" type="text" placeholder="https://his.example.org" autocomplete="off" spellcheck="false">
<button type="submit">添加 / Add</button>
</form>
<p id="add-message" class="message"></p>
</section>
<section>
<h2>端口 <span class="en">Port</span></h2>
<p id="port-now"></p>
<form id="port-form">
<input id="port" type="number" min="1" max="65535">
<button type="submit">保存 / Save</button>
</form>
<p class="small">服务下次启动时生效（托盘菜单“重启服务”） / Takes effect when the service starts again (the tray menu's Restart).</p>
<p id="port-message" class="message"></p>
</section>
<section>
<h2>登录时启动 <span class="en">Start at log-on</span></h2>
<label><input id="logon" type="checkbox"> 登录 Windows 时启动读卡服务 / Start the card service when I log on to Windows</label>
<p id="logon-message" class="message"></p>
</section>
<section>
<h2>日志 <span class="en">Log</span></h2>
<pre id="log"></pre>
</section>
</main>
</body>
</html>
)PAGE";

// Being a module, the script runs after the markup is parsed, so the top-level listeners find
// their elements. A 401 closes the page whatever was asked; another error goes into the message
// line named by the caller. change() gives true only after a successful answer, so the origin box
// is emptied on success and keeps its text on failure. The port box is not refilled while it has
// the focus, or the 3-second refresh would overwrite half-typed digits. A refused log-on tick
// stays until the next successful refresh puts the stored state back.
const char kSettingsPageScript[] = R"PAGE(// page.js - the status and settings page of idcard serve.
const $ = (id) => document.getElementById(id);
const SESSION = 'recogn-settings-session';
let session = sessionStorage.getItem(SESSION);

async function call(name, body = {}, headers = {}) {
  const answer = await fetch('/settings/api/' + name, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Settings-Session': session || '', ...headers },
    body: JSON.stringify(body),
  });
  const json = await answer.json().catch(() => ({}));
  if (!answer.ok) {
    const error = new Error((json.error && json.error.message) || String(answer.status));
    error.status = answer.status;
    throw error;
  }
  return json;
}

function closed(text) {
  $('page').hidden = true;
  $('closed').hidden = false;
  $('closed').textContent = text;
}

function failed(error, where) {
  if (error.status === 401) return closed('会话已结束，请从托盘图标的菜单重新打开此页。 / ' + error.message);
  $(where).textContent = error.message;
}

function readerWords(reader) {
  if (!reader || !reader.found) return '未找到读卡器 / No reader';
  if (!reader.present) return '读卡器无应答 / The reader does not answer';
  const where = [reader.connection, reader.port].filter(Boolean).join(' ');
  return '读卡器就绪 / Reader ready' + (where ? ' (' + where + ')' : '');
}

function show(state) {
  $('page').hidden = false;
  const status = state.status || {};
  $('reader').textContent = readerWords(status.reader);
  $('service').textContent = status.service
    ? `${status.service.name} ${status.service.version}, ${status.library ? status.library.name + ' ' + status.library.version : ''}` +
      (status.watching ? ', 正在监视 / watching' : '')
    : '';
  const list = $('origins');
  list.replaceChildren();
  for (const entry of state.origins) {
    const item = document.createElement('li');
    const name = document.createElement('span');
    name.className = 'origin';
    name.textContent = entry.origin;
    item.append(name);
    if (entry.warning) {
      const warning = document.createElement('span');
      warning.className = 'warning';
      warning.textContent = '⚠ ' + entry.warning;
      item.append(warning);
    }
    const remove = document.createElement('button');
    remove.textContent = '删除 / Remove';
    remove.addEventListener('click', () => change('origins/remove', { origin: entry.origin }, 'add-message'));
    item.append(remove);
    list.append(item);
  }
  if (!state.origins.length) list.textContent = '（无 / none）';
  $('fixed').textContent =
    (state.origins_used ? '' : '此服务以 --allow-origin 启动，上面的列表在下次无此选项启动时生效。 / This service was started with --allow-origin: the list above applies when it starts without it. ') +
    (state.fixed_origins.length
      ? '另由命令行或 serve-origins.txt 允许 / Also allowed by the command line or serve-origins.txt: ' + state.fixed_origins.join(' ')
      : '');
  $('port-now').textContent = `正在使用 / Listening on: ${state.port.listening}; 设置 / Setting: ${state.port.setting}`;
  if (document.activeElement !== $('port')) $('port').value = state.port.setting;
  $('logon').checked = state.logon_start.on;
  $('log').textContent = state.log.join('\n');
}

async function change(name, body, where) {
  $(where).textContent = '';
  try {
    show(await call(name, body));
    return true;
  } catch (error) {
    failed(error, where);
    return false;
  }
}

async function refresh() {
  try {
    show(await call('state'));
  } catch (error) {
    failed(error, 'add-message');
  }
}

$('add').addEventListener('submit', async (event) => {
  event.preventDefault();
  const origin = $('origin').value.trim();
  if (!origin) return;
  if (!/^https?:\/\//i.test(origin) &&
      !confirm('“' + origin + '”不是网站的来源（null 或其他协议），允许它可能让任何本地文件或程序读取卡片。确定添加？\n' +
               'This is not a web site’s origin (null or another scheme): allowing it may let any local file or app read cards. Add it?')) return;
  if (await change('origins/add', { origin }, 'add-message')) $('origin').value = '';
});
$('port-form').addEventListener('submit', (event) => {
  event.preventDefault();
  change('port', { port: Number($('port').value) }, 'port-message');
});
$('logon').addEventListener('change', () => change('logon', { on: $('logon').checked }, 'logon-message'));

async function start() {
  const key = new URLSearchParams(location.search).get('key');
  if (key) {
    history.replaceState(null, '', '/settings');
    try {
      session = (await call('session', {}, { 'X-Settings-Key': key })).session;
      sessionStorage.setItem(SESSION, session);
    } catch (error) {
      return closed('此链接已用过或已过期，请从托盘图标的菜单重新打开此页。 / ' + error.message);
    }
  }
  if (!session) return closed('请从托盘图标的菜单打开此页。 / Open this page from the tray icon’s menu.');
  await refresh();
  setInterval(refresh, 3000);
}
start();
)PAGE";

// No rule here sets display, and the markup depends on that: a display rule for main or #closed
// would override the hidden attribute and show both at once. The classes origin and warning are
// given to elements only by the script's show(), so searching the markup does not find their use.
// pre-wrap keeps the line feeds with which show() joins the log lines and still wraps long ones;
// the height limit makes a long log scroll inside its box instead of stretching the page.
const char kSettingsPageStyle[] = R"PAGE(body { font-family: "Microsoft YaHei", "WenQuanYi Micro Hei", sans-serif; margin: 1.5em auto; max-width: 46em; color: #222; }
h1 { font-size: 1.4em; }
h2 { font-size: 1.1em; margin-top: 1.4em; border-bottom: 1px solid #ccc; }
.en { color: #666; font-weight: normal; font-size: 0.85em; }
.small { color: #555; font-size: 0.9em; }
.state { font-size: 1.15em; font-weight: bold; }
.message { color: #b00020; }
.warning { color: #9a5b00; margin: 0 0.8em; }
.origin { font-family: monospace; }
ul { padding-left: 1.2em; }
li { margin: 0.3em 0; }
li button { margin-left: 0.8em; }
input[type=text] { width: 24em; }
pre { background: #f4f4f4; padding: 0.6em; font-size: 0.8em; max-height: 24em; overflow: auto; white-space: pre-wrap; }
#closed { font-size: 1.1em; color: #b00020; }
)PAGE";

}  // namespace serve
}  // namespace idcard
