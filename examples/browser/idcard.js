// idcard.js - the browser client of "idcard serve", the card reader's local
// service: one ES module, no dependencies, no build step. Copy it beside a
// page's own scripts:
//
//   import { IdCardService, describe } from './idcard.js';
//   const reader = new IdCardService();             // looks for the service at once, never prompts
//   reader.addEventListener('state', () => status.textContent = describe(reader.state, 'zh'));
//   connectButton.onclick = () => reader.connect(); // from a click: the browser may ask the user
//   readButton.onclick = async () => { const { card, photo } = await reader.read(); ... };
//   reader.watch(({ card, photo }) => ..., () => ..., (reader) => ...);
//
// It finds the service on port 17600, then on the next ports up to 17609
// (a service whose port is taken by another user's takes the next free
// one), and asks the browser's permission for this device's apps first
// (Local Network Access: "loopback-network", then its older name), so that
// it makes the call that may bring up the browser's prompt only from a
// user's click. Where a page cannot get that permission (a plain-HTTP page
// on the internet, or a prompt the user refused), connect() opens the
// service's bridge window (/bridge) instead, which a browser lets reach the
// service, and the calls go through it; it prefers the direct path wherever
// the browser allows it. The card and its photo always come as one value,
// {card, photo}, as the service gives them.

export const DEFAULT_PORT = 17600;
export const PORT_COUNT = 10;

// What `state.name` can be; describe() gives each in words.
export const State = Object.freeze({
  CHECKING: 'checking',
  READY: 'ready',                          // the service and the reader answer
  PERMISSION_NEEDED: 'permission_needed',  // connect() from a click: a prompt (via "direct") or the bridge window
  PERMISSION_DENIED: 'permission_denied',  // the user refused; connect() opens the bridge window
  NOT_RUNNING: 'not_running',              // no service answers: not running, not installed
  NOT_ALLOWED: 'not_allowed',              // this site is not on the service's allowed list
  NO_READER: 'no_reader',                  // the service runs; no reader is found or it does not answer
  NO_CARD: 'no_card',                      // the last read found no card on the reader
});

// A read or a call that failed: `state` is one of State (or "busy": another
// read is running), `code` the service's error code where it gave one.
export class IdCardError extends Error {
  constructor(state, code, message, via) {
    super(message || code || state);
    this.name = 'IdCardError';
    this.state = state;
    this.code = code || null;
    this.via = via || null;
  }
}

// A failed call that took longer than this waited for the user's answer.
const PROMPT_SHOWN_MS = 1500;
const LOOPBACK_NAMES = ['127.0.0.1', 'localhost', '[::1]', '::1'];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Chromium's fetch takes the address space it is to reach; others ignore it.
const knowsAddressSpace = typeof Request === 'function' && 'targetAddressSpace' in Request.prototype;

// The browser's answer for reaching this device's apps: "granted",
// "denied", "prompt", or "unknown" where it has no such permission.
export async function permissionState() {
  if (!navigator.permissions || !navigator.permissions.query) return 'unknown';
  for (const name of ['loopback-network', 'local-network-access']) {
    try {
      return (await navigator.permissions.query({ name })).state;
    } catch {}
  }
  return 'unknown';
}

// Pages that the browser never gates on their way to loopback: pages of
// this device itself and local files.
function pageIsLocal() {
  return location.protocol === 'file:' || LOOPBACK_NAMES.includes(location.hostname) ||
         location.hostname.endsWith('.localhost');
}

// The service's error code in an answer's body, if any.
const errorCode = (body) => (body && body.error && body.error.code) || null;

// The state a reader object ({found, present}) of the service stands for.
const readerState = (reader) => (reader && reader.found !== false && reader.present !== false ? State.READY : State.NO_READER);

// The state an error code of the service stands for ("busy" for a read
// that waits for another).
function stateOfCode(code) {
  switch (code) {
  case 'no_card': return State.NO_CARD;
  case 'no_reader':
  case 'reader_not_answering': return State.NO_READER;
  case 'forbidden_origin': return State.NOT_ALLOWED;
  case 'busy': return 'busy';
  default: return null;
  }
}

// The service called by fetch and WebSocket, on one port.
class DirectLink {
  constructor(port) {
    this.via = 'direct';
    this.port = port;
    this.base = `http://127.0.0.1:${port}`;
  }

  // {status, body}; status 0: no answer (nothing there, blocked, or late).
  async call(method, path, timeoutMs) {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), timeoutMs);
    try {
      const init = { method, cache: 'no-store', signal: abort.signal };
      if (knowsAddressSpace) init.targetAddressSpace = 'loopback';
      const response = await fetch(this.base + path, init);
      let body = null;
      try {
        body = await response.json();
      } catch {}
      return { status: response.status, body };
    } catch {
      return { status: 0, body: null };
    } finally {
      clearTimeout(timer);
    }
  }

  status(timeoutMs) { return this.call('GET', '/v1/status', timeoutMs); }
  read(timeoutMs) { return this.call('POST', '/v1/read', timeoutMs); }

  // The event stream: onMessage(message) per message, onClose(opened) once.
  events(onMessage, onClose) {
    const socket = new WebSocket(`ws://127.0.0.1:${this.port}/v1/events`);
    let opened = false;
    let closed = false;
    socket.onopen = () => (opened = true);
    socket.onmessage = (event) => {
      try {
        onMessage(JSON.parse(event.data));
      } catch {}
    };
    socket.onclose = () => {
      if (!closed) onClose(opened);
      closed = true;
    };
    return { close: () => { closed = true; socket.close(); } };
  }

  alive() { return true; }
  close() {}
}

// The service reached through its bridge window: the page's requests go
// there by postMessage to the service's origin alone, and its answers come
// back from that window alone.
class BridgeLink {
  constructor(win, port) {
    this.via = 'bridge';
    this.win = win;
    this.port = port;
    this.base = `http://127.0.0.1:${port}`;
    this.nextId = 1;
    this.waiting = new Map();
    this.stream = null;
    this.onHello = null;
    this.onMessage = (event) => this.receive(event);
    addEventListener('message', this.onMessage);
    this.onPageHide = () => this.close();
    addEventListener('pagehide', this.onPageHide);
  }

  receive(event) {
    const data = event.data;
    if (event.source !== this.win || event.origin !== this.base || !data || data.idcard !== 'bridge') return;
    if ((data.type === 'ready' || data.type === 'not_allowed') && this.onHello) this.onHello(data);
    else if (data.type === 'answer' && this.waiting.has(data.id)) this.waiting.get(data.id)(data);
    else if (data.type === 'event' && this.stream) this.stream.onMessage(data.message);
    else if (data.type === 'events_closed' && this.stream) {
      const stream = this.stream;
      this.stream = null;
      stream.onClose(true);
    }
  }

  send(message) {
    try {
      this.win.postMessage({ idcard: 'page', ...message }, this.base);
    } catch {}
  }

  // Greets the window until it answers: "ready" (with the service's
  // status), "not_allowed", or null when it does not answer in time.
  hello(timeoutMs) {
    return new Promise((resolve) => {
      const done = (answer) => {
        clearInterval(again);
        clearTimeout(late);
        this.onHello = null;
        resolve(answer);
      };
      this.onHello = done;
      const again = setInterval(() => (this.win.closed ? done(null) : this.send({ type: 'hello' })), 150);
      const late = setTimeout(() => done(null), timeoutMs);
      this.send({ type: 'hello' });
    });
  }

  call(type, timeoutMs) {
    if (!this.alive()) return Promise.resolve({ status: 0, body: null });
    const id = this.nextId++;
    return new Promise((resolve) => {
      const finish = (answer) => {
        clearTimeout(late);
        clearInterval(watchWindow);
        this.waiting.delete(id);
        resolve({ status: answer ? answer.status : 0, body: answer ? answer.body : null });
      };
      const late = setTimeout(() => finish(null), timeoutMs);
      const watchWindow = setInterval(() => this.alive() || finish(null), 300);
      this.waiting.set(id, finish);
      this.send({ type, id });
    });
  }

  status(timeoutMs) { return this.call('status', timeoutMs); }
  read(timeoutMs) { return this.call('read', timeoutMs); }

  events(onMessage, onClose) {
    const stream = { onMessage, onClose };
    this.stream = stream;
    this.send({ type: 'watch' });
    const watchWindow = setInterval(() => {
      if (this.alive() || this.stream !== stream) return;
      clearInterval(watchWindow);
      this.stream = null;
      onClose(false);
    }, 300);
    return {
      close: () => {
        clearInterval(watchWindow);
        if (this.stream === stream) this.stream = null;
        this.send({ type: 'unwatch' });
      },
    };
  }

  alive() { return !this.win.closed && !this.closed; }

  // Stops listening; the window stays (for the next port, or to show the
  // user why it serves nothing).
  detach() {
    this.closed = true;
    removeEventListener('message', this.onMessage);
    removeEventListener('pagehide', this.onPageHide);
  }

  close() {
    if (this.closed) return;
    this.send({ type: 'bye' });
    this.detach();
    try {
      this.win.close();
    } catch {}
  }
}

export class IdCardService extends EventTarget {
  // port, ports: where to look (17600, then up to 17609); timeout: for a
  // call that needs no prompt (ms); promptTimeout: for one that may wait
  // for the user's answer to the browser; bridge: false to never open the
  // bridge window; bridgeTimeout: how long a bridge window may take to
  // answer before the next port is tried.
  constructor({ port = DEFAULT_PORT, ports = PORT_COUNT, timeout = 4000, promptTimeout = 60000, bridge = true,
                bridgeTimeout = 4000 } = {}) {
    super();
    this.options = { port, ports, timeout, promptTimeout, bridge, bridgeTimeout };
    this.link = null;
    this.noPrompt = false;  // a direct call was answered, or failed without a prompt
    this.permission = 'unknown';
    this.state = { name: State.CHECKING, via: null, port: null, origin: location.origin };
    this.checking = this.check();
  }

  setState(name, via = this.state.via, port = this.state.port, reader = this.state.reader) {
    const changed = name !== this.state.name || via !== this.state.via || port !== this.state.port;
    this.state = { name, via, port, origin: location.origin, permission: this.permission, reader: reader || null };
    if (changed) this.dispatchEvent(new CustomEvent('state', { detail: this.state }));
    return this.state;
  }

  // The state from a status answer of `link`; false when it gave none.
  takeStatus(link, answer) {
    if (link.via === 'direct' && answer.status !== 0) this.noPrompt = true;
    if (answer.status === 200 && answer.body) {
      this.link = link;
      this.setState(readerState(answer.body.reader), link.via, link.port, answer.body.reader);
      return true;
    }
    if (errorCode(answer.body) === 'forbidden_origin') {
      this.setState(State.NOT_ALLOWED, link.via, link.port);
      return true;
    }
    return false;
  }

  // The first port whose service answers this page, else one that refuses
  // its origin, else null. Another user's service answers "other_user":
  // that port is passed over.
  async scan(timeoutMs) {
    const { port, ports } = this.options;
    const probe = async (p) => {
      const link = new DirectLink(p);
      return { link, answer: await link.status(timeoutMs) };
    };
    const first = await probe(port);
    if (first.answer.status === 200) return first;
    const all = [first, ...(await Promise.all(Array.from({ length: ports - 1 }, (_, i) => probe(port + 1 + i))))];
    return all.find((r) => r.answer.status === 200) ||
           all.find((r) => errorCode(r.answer.body) === 'forbidden_origin') || null;
  }

  // Looks at the service and the permission without prompting and without
  // opening a window; resolves with the state.
  async check() {
    this.permission = await permissionState();
    if (this.link && this.link.alive()) {
      const answer = await this.link.status(this.options.timeout);
      if (this.takeStatus(this.link, answer)) return this.state;
      if (this.link.via === 'bridge') return this.setState(State.NOT_RUNNING);
    }
    // Where the browser might prompt, the first call waits for a click;
    // once one has gone without a prompt, none does.
    const local = pageIsLocal();
    if (!local && this.permission === 'prompt' && !this.noPrompt)
      return this.setState(State.PERMISSION_NEEDED, 'direct', null);
    const found = await this.scan(this.options.timeout);
    if (found && this.takeStatus(found.link, found.answer)) return this.state;
    this.link = null;
    if (local || this.permission !== 'denied' || !this.options.bridge) return this.setState(State.NOT_RUNNING, 'direct', null);
    // Refused, or a page that cannot be allowed (not a secure context); or
    // nothing there, which the bridge window finds out.
    return this.setState(window.isSecureContext ? State.PERMISSION_DENIED : State.PERMISSION_NEEDED, 'bridge', null);
  }

  // From a user's click: makes the call that may bring up the browser's
  // prompt, or opens the bridge window where the page cannot get the
  // permission; resolves with the state.
  async connect() {
    const { name, via } = this.state;
    if (via === 'bridge' && (name === State.PERMISSION_NEEDED || name === State.PERMISSION_DENIED || !this.link))
      return this.openBridge();
    if (name !== State.PERMISSION_NEEDED) return this.check();
    const began = Date.now();
    const found = await this.scan(this.options.promptTimeout);
    if (found && this.takeStatus(found.link, found.answer)) return this.state;
    this.permission = await permissionState();
    if (this.permission === 'granted' || this.permission === 'unknown') return this.setState(State.NOT_RUNNING, 'direct', null);
    // Still to be asked: a prompt the user closed takes a person's time; a
    // page the browser does not gate (an intranet one) fails at once when
    // nothing listens.
    if (this.permission === 'prompt') {
      if (Date.now() - began > PROMPT_SHOWN_MS) return this.setState(State.PERMISSION_NEEDED, 'direct', null);
      this.noPrompt = true;
      return this.setState(State.NOT_RUNNING, 'direct', null);
    }
    // Refused at the prompt: the bridge window, while the click still counts.
    if (this.options.bridge && (!navigator.userActivation || navigator.userActivation.isActive)) return this.openBridge();
    return this.setState(State.PERMISSION_DENIED, this.options.bridge ? 'bridge' : 'direct', null);
  }

  // Opens the bridge window (at once: a browser lets a click open one) and
  // waits for it to answer, on the next port when it does not.
  async openBridge() {
    const { port, ports, bridgeTimeout } = this.options;
    if (this.link) this.link.close();
    this.link = null;
    const win = window.open(`http://127.0.0.1:${port}/bridge`, 'idcard-bridge', 'popup,width=460,height=320');
    if (!win) return this.setState(State.PERMISSION_NEEDED, 'bridge', null);  // the browser blocked it
    for (let p = port; p < port + ports; ++p) {
      if (p !== port) win.location.replace(`http://127.0.0.1:${p}/bridge`);
      const link = new BridgeLink(win, p);
      const hello = await link.hello(bridgeTimeout);
      if (hello && hello.type === 'ready') {
        this.link = link;
        if (!this.takeStatus(link, { status: hello.status, body: hello.body })) this.setState(State.READY, 'bridge', p);
        return this.state;
      }
      link.detach();
      // The window tells the user why; it serves nothing, and closes
      // itself with this page.
      if (hello && hello.type === 'not_allowed') return this.setState(State.NOT_ALLOWED, 'bridge', p);
      if (win.closed) return this.setState(State.PERMISSION_NEEDED, 'bridge', null);
    }
    win.close();
    return this.setState(State.NOT_RUNNING, 'bridge', null);
  }

  // Connects first where needed: call it from a click.
  async ensureLink() {
    await this.checking;
    if (!this.link || !this.link.alive()) await this.connect();
    if (!this.link || !this.link.alive())
      throw new IdCardError(this.state.name, null, 'not connected to the service', this.state.via);
    return this.link;
  }

  // One read: resolves with {card, photo}; rejects with an IdCardError.
  async read() {
    const link = await this.ensureLink();
    const answer = await link.read(this.options.promptTimeout);
    if (answer.status === 200 && answer.body && answer.body.card) {
      this.setState(State.READY);
      return { card: answer.body.card, photo: answer.body.photo };
    }
    // The state the refusal stands for; a read that got no answer looks
    // again; any other failure (a photo the service could not decode)
    // leaves the state as it is.
    const code = errorCode(answer.body);
    let state = stateOfCode(code);
    if (answer.status === 0) state = (await this.check()).name;
    else if (state && state !== 'busy') this.setState(state);
    throw new IdCardError(state || this.state.name, code, (answer.body && answer.body.error && answer.body.error.message) || null,
                          this.state.via);
  }

  // Events as they happen: onCard({card, photo}) per card placed (and the
  // card on the reader when it starts), onRemoved() when it is taken away,
  // onReaderState(reader) when the reader stops answering or answers again.
  // Starts once the page is connected (at once where no click is needed),
  // reconnects with a growing pause (1 s to 30 s). Returns {stop()}.
  watch(onCard, onRemoved = () => {}, onReaderState = () => {}) {
    let stopped = false;
    let stream = null;
    let pause = 1000;
    let wake = null;
    const onState = () => wake && wake();
    this.addEventListener('state', onState);
    const rest = (ms) => new Promise((resolve) => {
      wake = resolve;
      setTimeout(resolve, ms);
    }).then(() => (wake = null));
    const run = async () => {
      await this.checking;
      while (!stopped) {
        const link = this.link && this.link.alive() ? this.link : null;
        if (!link || this.state.name === State.NOT_ALLOWED) {
          await rest(pause);  // a click (connect) or a check gives a link
          if (!this.link) await this.check();
          pause = Math.min(pause * 2, 30000);
          continue;
        }
        const subscribed = await new Promise((resolve) => {
          let ok = false;
          stream = link.events((message) => {
            if (message.type === 'subscribed') {
              ok = true;
              pause = 1000;
            } else if (message.type === 'card') {
              this.setState(State.READY);
              onCard({ card: message.card, photo: message.photo });
            } else if (message.type === 'removed') {
              onRemoved();
            } else if (message.type === 'reader_lost' || message.type === 'reader_found') {
              this.setState(message.type === 'reader_lost' ? State.NO_READER : State.READY, link.via, link.port, message.reader);
              onReaderState(message.reader);
            } else if (message.error) {
              const state = stateOfCode(message.error.code);
              if (state && state !== 'busy') this.setState(state);
            }
          }, () => resolve(ok));
        });
        stream = null;
        if (stopped) break;
        if (!subscribed) await this.check();  // why: not allowed, gone, stopped
        await sleep(pause);
        pause = Math.min(pause * 2, 30000);
        if (this.link === link && link.via === 'direct') await this.check();  // the service may be on another port now
      }
    };
    run();
    return {
      stop: () => {
        stopped = true;
        this.removeEventListener('state', onState);
        if (wake) wake();
        if (stream) stream.close();
      },
    };
  }

  // Closes the bridge window, if one is open.
  close() {
    if (this.link) this.link.close();
    this.link = null;
  }
}

// The words a desk clerk reads for each state, in Chinese ("zh") and
// English ("en").
const WORDS = {
  zh: {
    checking: '正在查找读卡服务…',
    ready: '读卡器已就绪，请放卡。',
    permission_needed_direct: '请点击“连接读卡器”，浏览器询问时选择“允许”（本设备上的应用）。',
    permission_needed_bridge: '请点击“连接读卡器”：会打开读卡服务的小窗口，请保持它打开。',
    permission_denied: '已拒绝此网站访问本设备上的应用。请点击“连接读卡器”改用读卡服务窗口；或在地址栏左侧的网站设置中把“本设备上的应用”改为“允许”，然后刷新页面。',
    not_running: '读卡服务没有运行或没有安装。请启动读卡服务，或联系管理员。',
    not_allowed: '此网站（{origin}）不在读卡服务的允许列表中，请管理员把它加入。',
    no_reader: '没有找到读卡器。请检查读卡器的连接线。',
    no_card: '读卡器上没有卡。请把证件放在读卡器上。',
    busy: '读卡器正忙，请稍后再试。',
  },
  en: {
    checking: 'Looking for the card reader service…',
    ready: 'The card reader is ready: place a card.',
    permission_needed_direct: 'Click "Connect reader", then choose "Allow" when the browser asks about apps on this device.',
    permission_needed_bridge: 'Click "Connect reader": a small card reader window opens; keep it open.',
    permission_denied: 'This site was refused access to apps on this device. Click "Connect reader" to use the card reader window instead, or set "Apps on device" to "Allow" in the site settings (left of the address bar) and reload the page.',
    not_running: 'The card reader service is not running or not installed. Start it, or call your administrator.',
    not_allowed: 'This site ({origin}) is not on the card reader service\'s allowed list: your administrator must add it.',
    no_reader: 'No card reader found. Check the reader\'s cable.',
    no_card: 'No card on the reader. Place the card on the reader.',
    busy: 'The reader is busy; try again.',
  },
};

// The words for a state (IdCardService.state) or for the IdCardError of a
// read, "zh" or "en".
export function describe(stateOrError, lang = 'zh') {
  const words = WORDS[lang] || WORDS.en;
  const name = stateOrError instanceof IdCardError ? stateOrError.state : stateOrError.name;
  const key = name === State.PERMISSION_NEEDED ? `permission_needed_${stateOrError.via === 'bridge' ? 'bridge' : 'direct'}` : name;
  const origin = location.origin === 'null' ? 'file://' : location.origin;
  return (words[key] || name).replace('{origin}', origin);
}
