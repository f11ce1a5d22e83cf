// harness.mjs - runs "idcard serve" under Wine for the service's tests and
// talks to it from this (native) process over 127.0.0.1: HTTP requests with
// any headers, raw bytes, a small WebSocket client, and the simulated card
// file that the tests rewrite to place and take away cards.
//
// Environment (set by ctest): WINE_RUN (wine_run.sh), IDCARD_EXE, SAMPLE_CARDS
// (sim/cards), WORK_DIR (a folder of this test's own); for another user's
// prefix WINE_LOADER and WINE_PREFIX_SCRIPT.
import { spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the test through ctest)`);
  return value;
};

export const workDir = () => {
  const dir = env('WORK_DIR');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
};

// A Unix path as Wine's drive Z: sees it.
const winePath = (p) => 'Z:' + p.replaceAll('/', '\\');

export const sampleCard = (name) => fs.readFileSync(path.join(env('SAMPLE_CARDS'), name), 'utf8');
export const EMPTY_READER = '[reader]\nconnection = usb\n';
export const NO_READER = '[reader]\nconnection = none\n';

// Replaces the card file in one step, as the simulated reader asks.
export function placeCard(file, text) {
  const next = file + '.next';
  fs.writeFileSync(next, text);
  fs.renameSync(next, file);
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Retries `probe` until it gives a truthy value; the simulated reader looks
// at its card file every 200 ms, so a change shows within a few tries.
export async function eventually(probe, what, tries = 50) {
  let last;
  for (let i = 0; i < tries; ++i) {
    last = await probe();
    if (last) return last;
    await sleep(100);
  }
  throw new Error(`not reached: ${what}`);
}

// Another Windows user of the machine, as a Wine prefix of its own (its own
// %LOCALAPPDATA%, token and port file): made once in `dir`, with a
// wineserver of its own for the test (environment: WINE_LOADER and
// WINE_PREFIX_SCRIPT, set by ctest). stop() ends that wineserver. A prefix
// takes more than a gigabyte: it is removed when the test file passes, and
// kept, as the rest of its folder, to look into when it fails.
const madePrefixes = [];
export function otherUser(dir) {
  const script = env('WINE_PREFIX_SCRIPT');
  const loader = env('WINE_LOADER');
  const started = spawnSync(script, ['start', dir, loader], { stdio: 'ignore', timeout: 180000 });
  if (started.status !== 0) throw new Error(`the Wine prefix ${dir} could not be started`);
  const stop = () => spawnSync(script, ['stop', dir, loader], { stdio: 'ignore' });
  if (madePrefixes.length === 0) {
    process.on('exit', (code) => {
      if (code !== 0) return;
      for (const made of madePrefixes) {
        made.stop();
        spawnSync('wineserver', ['-w'], { stdio: 'ignore', timeout: 20000, env: { ...process.env, WINEPREFIX: made.dir } });
        fs.rmSync(made.dir, { recursive: true, force: true });
        fs.rmSync(`${made.dir}.lock`, { force: true });
      }
    });
  }
  madePrefixes.push({ dir, stop });
  return {
    prefix: dir,
    // argv[0] and the environment that run a program in this prefix.
    command: (args) => [loader, args, { ...process.env, WINEPREFIX: dir, WINEDEBUG: '-all', LC_ALL: 'zh_CN.UTF-8' }],
    // The user's %LOCALAPPDATA%\recogn as the Linux side sees it.
    dataDir: path.join(dir, 'drive_c', 'users', os.userInfo().username, 'AppData', 'Local', 'recogn'),
    stop,
  };
}

// The build prefix's runner, or that of `user` (otherUser()).
function runner(user, args) {
  return user ? user.command(args) : [env('WINE_RUN'), args, process.env];
}

export function printToken(user) {
  const [program, argv, environment] = runner(user, [env('IDCARD_EXE'), 'serve', '--print-token']);
  const run = spawnSync(program, argv, { encoding: 'utf8', env: environment });
  const token = run.stdout.trim();
  if (run.status !== 0 || !/^[0-9a-f]{64}$/.test(token)) throw new Error(`--print-token failed: ${run.stderr}`);
  return token;
}

// Runs idcard serve with `cardText` in a card file of its own, on a free
// port unless `port` is given (null: no --port, the settings' port), in the
// build's prefix or `user`'s; resolves once it listens.
export async function startService({ name, cardText, origins = [], args = [], port = 0, user }) {
  const cardFile = path.join(workDir(), `${name}.ini`);
  placeCard(cardFile, cardText);
  const portArgs = port === null ? [] : ['--port', String(port)];
  const argv = [env('IDCARD_EXE'), 'serve', ...portArgs, '--card', winePath(cardFile), ...args];
  for (const origin of origins) argv.push('--allow-origin', origin);
  const [program, programArgs, environment] = runner(user, argv);
  const child = spawn(program, programArgs, { stdio: ['ignore', 'pipe', 'pipe'], env: environment });
  const service = { child, cardFile, log: '', exit: null };
  service.exited = new Promise((resolve) => child.on('exit', (code) => resolve((service.exit = code))));
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (text) => (service.log += text));
  service.port = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => {
      out += text;
      const match = /listening on http:\/\/(?:127\.0\.0\.1|\[::1\]):(\d+)\//.exec(out);
      if (match) resolve(Number(match[1]));
    });
    child.on('exit', (code) => reject(new Error(`idcard serve ended (${code}) before listening: ${service.log}`)));
  });
  service.place = (text) => placeCard(cardFile, text);
  return service;
}

// Stops a service through its stop endpoint and waits for it to end.
export async function stopService(service, token) {
  if (service.exit !== null) return service.exit;
  await request(service.port, { method: 'POST', path: '/v1/stop', token }).catch(() => {});
  return service.exited;
}

// Runs idcard serve with these arguments to its end: {status, stdout, stderr}.
export function runServe(args, cardText = EMPTY_READER, name = 'run', user = undefined) {
  const cardFile = path.join(workDir(), `${name}.ini`);
  placeCard(cardFile, cardText);
  const [program, argv, environment] = runner(user, [env('IDCARD_EXE'), 'serve', '--card', winePath(cardFile), ...args]);
  const run = spawnSync(program, argv, { encoding: 'utf8', timeout: 60000, env: environment });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

// As runServe, without blocking this process meanwhile (so that servers of
// its own, such as holdPort's, go on answering).
export function serveToEnd(args, { cardText = EMPTY_READER, name = 'run', user } = {}) {
  const cardFile = path.join(workDir(), `${name}.ini`);
  placeCard(cardFile, cardText);
  return runIdcard(['serve', '--card', winePath(cardFile), ...args], user);
}

// Runs an idcard command (such as ["stop"]) to its end in the build's
// prefix or `user`'s, without blocking this process meanwhile: {status,
// stdout, stderr}.
export function runIdcard(args, user = undefined) {
  const [program, argv, environment] = runner(user, [env('IDCARD_EXE'), ...args]);
  const child = spawn(program, argv, { stdio: ['ignore', 'pipe', 'pipe'], env: environment });
  let stdout = '', stderr = '';
  child.stdout.setEncoding('utf8').on('data', (text) => (stdout += text));
  child.stderr.setEncoding('utf8').on('data', (text) => (stderr += text));
  const timer = setTimeout(() => child.kill(), 60000);
  return new Promise((resolve) => child.on('close', (status) => {
    clearTimeout(timer);
    resolve({ status, stdout, stderr });
  }));
}

// One HTTP request on a connection of its own. `host` replaces the Host
// header; `origin` adds an Origin; `token` an Authorization header.
export function request(port, { method = 'GET', path: target = '/v1/status', host, origin, token, headers = {}, body } = {}) {
  const all = { Host: host ?? `127.0.0.1:${port}`, Connection: 'close', ...headers };
  if (origin !== undefined) all.Origin = origin;
  if (token !== undefined) all.Authorization = `Bearer ${token}`;
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, method, path: target, headers: all, agent: false }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => (text += chunk));
      res.on('end', () => {
        let json = null;
        try {
          json = text ? JSON.parse(text) : null;
        } catch {}
        resolve({ status: res.statusCode, headers: res.headers, text, json });
      });
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

// Sends bytes as they are and gives back everything the service answers
// until it closes the connection.
export function rawExchange(port, bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.end(bytes));
    let text = '';
    socket.setEncoding('latin1');
    socket.on('data', (chunk) => (text += chunk));
    socket.on('close', () => resolve(text));
    socket.on('error', (error) => (error.code === 'ECONNRESET' || error.code === 'EPIPE' ? resolve(text) : reject(error)));
  });
}

// A WebSocket client (RFC 6455) just large enough for /v1/events (and a
// browser's WebDriver BiDi endpoint, `path`): JSON text frames in, pings
// answered, masked frames out. Resolves with the client once the handshake
// is answered: {status} when refused, else {messages}.
export function openEvents(port, { origin, token, path: target = '/v1/events' } = {}) {
  const key = crypto.randomBytes(16).toString('base64');
  const headers = {
    Host: `127.0.0.1:${port}`,
    Connection: 'Upgrade',
    Upgrade: 'websocket',
    'Sec-WebSocket-Key': key,
    'Sec-WebSocket-Version': '13',
  };
  if (origin !== undefined) headers.Origin = origin;
  if (token !== undefined) headers.Authorization = `Bearer ${token}`;
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: target, headers, agent: false });
    req.on('response', (res) => {
      let text = '';
      res.on('data', (c) => (text += c));
      res.on('end', () => resolve({ refused: true, status: res.statusCode, headers: res.headers, text }));
    });
    req.on('upgrade', (res, socket, head) => resolve(new EventsClient(res, socket, head)));
    req.on('error', reject);
    req.end();
  });
}

function frame(opcode, payload) {
  const mask = crypto.randomBytes(4);
  let header;
  if (payload.length < 126) header = Buffer.from([0x80 | opcode, 0x80 | payload.length]);
  else if (payload.length < 65536) header = Buffer.from([0x80 | opcode, 0x80 | 126, payload.length >> 8, payload.length & 255]);
  else {
    header = Buffer.alloc(10);
    header[0] = 0x80 | opcode;
    header[1] = 0x80 | 127;
    header.writeBigUInt64BE(BigInt(payload.length), 2);
  }
  const body = Buffer.from(payload);
  for (let i = 0; i < body.length; ++i) body[i] ^= mask[i % 4];
  return Buffer.concat([header, mask, body]);
}

class EventsClient {
  constructor(res, socket, head) {
    this.refused = false;
    this.status = res.statusCode;
    this.accept = res.headers['sec-websocket-accept'];
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.messages = [];
    this.waiters = [];
    this.closed = false;
    this.closeCode = null;  // the code of the service's close frame
    socket.on('data', (data) => this.receive(data));
    socket.on('close', () => {
      this.closed = true;
      for (const wake of this.waiters.splice(0)) wake();
    });
    socket.on('error', () => {});
    if (head && head.length) this.receive(head);
  }

  receive(data) {
    this.buffer = Buffer.concat([this.buffer, data]);
    for (;;) {
      if (this.buffer.length < 2) return;
      const opcode = this.buffer[0] & 15;
      const final = (this.buffer[0] & 0x80) !== 0;
      let length = this.buffer[1] & 127;
      let at = 2;
      if (length === 126) {
        if (this.buffer.length < 4) return;
        length = this.buffer.readUInt16BE(2);
        at = 4;
      } else if (length === 127) {
        if (this.buffer.length < 10) return;
        length = Number(this.buffer.readBigUInt64BE(2));
        at = 10;
      }
      if (this.buffer.length < at + length) return;
      const payload = this.buffer.subarray(at, at + length);
      this.buffer = this.buffer.subarray(at + length);
      if (opcode === 1 || opcode === 0) {
        // A text message, whole or in fragments.
        this.fragments = opcode === 1 ? [payload] : [...(this.fragments ?? []), payload];
        if (final) this.messages.push(JSON.parse(Buffer.concat(this.fragments).toString('utf8')));
      } else if (opcode === 9) this.socket.write(frame(10, payload));
      else if (opcode === 8) {
        this.closeCode = payload.length >= 2 ? payload.readUInt16BE(0) : 1005;
        this.socket.end(frame(8, payload.subarray(0, 2)));
      }
      for (const wake of this.waiters.splice(0)) wake();
    }
  }

  // The next message, waiting up to `ms` for it.
  async next(ms = 15000) {
    const deadline = Date.now() + ms;
    while (this.messages.length === 0) {
      if (this.closed || Date.now() > deadline) throw new Error('no event message');
      await new Promise((wake) => {
        this.waiters.push(wake);
        setTimeout(wake, 200);
      });
    }
    return this.messages.shift();
  }

  // Sends one text message.
  send(text) {
    this.socket.write(frame(1, Buffer.from(text, 'utf8')));
  }

  close() {
    if (!this.closed) this.socket.end(frame(8, Buffer.from([0x03, 0xe8])));
  }
}

// Width, height and the inflated scanlines of a PNG, checked chunk by chunk.
export function decodePng(bytes) {
  if (!bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) throw new Error('not a PNG');
  let at = 8;
  let width = 0, height = 0, colourType = -1;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (zlib.crc32 && zlib.crc32(bytes.subarray(at + 4, at + 8 + length)) !== bytes.readUInt32BE(at + 8 + length)) throw new Error(`bad CRC in ${type}`);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      colourType = body[9];
    } else if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const pixels = zlib.inflateSync(Buffer.concat(data));
  return { width, height, colourType, pixels };
}

export function photoFromDataUrl(url) {
  const prefix = 'data:image/png;base64,';
  if (typeof url !== 'string' || !url.startsWith(prefix)) throw new Error('not a PNG data URL');
  return decodePng(Buffer.from(url.slice(prefix.length), 'base64'));
}

// Listens on `port` of 127.0.0.1 (and ::1 where it exists) as another
// program would; resolves with the server, or null when the port is taken.
export async function holdPort(port, answer = null) {
  const servers = [];
  const sockets = new Set();
  for (const host of ['127.0.0.1', '::1']) {
    const server = net.createServer((socket) => {
      socket.on('error', () => {});
      sockets.add(socket);
      socket.on('close', () => sockets.delete(socket));
      if (answer) socket.end(answer);
      else socket.destroy();
    });
    const ok = await new Promise((resolve) => {
      server.once('error', (error) => resolve(host === '::1' && error.code === 'EADDRNOTAVAIL'));
      server.listen(port, host, () => resolve(true));
    });
    if (!ok) {
      for (const s of servers) s.close();
      return null;
    }
    if (server.listening) servers.push(server);
  }
  return {
    close: () => {
      for (const socket of sockets) socket.destroy();
      return Promise.all(servers.map((s) => new Promise((resolve) => s.close(resolve))));
    },
  };
}

// The first of `count` consecutive ports that are all free, from a random
// start (never a fixed port: other suites run beside this one). Below the
// system's ephemeral range where there is room: a port free when probed
// there is not taken a minute later as the local port of some program's
// outgoing connection, which under a loaded suite happened to the ranges
// that tests hold for the whole file.
function portsToDrawFrom(count) {
  const first = 20000;
  let end = 60000;
  try {
    const low = Number(fs.readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/)[0]);
    if (low - first >= 100 * count) end = low;
  } catch {
    // Not Linux: the whole span.
  }
  return { first, span: end - first - count };
}

export async function freePortRange(count) {
  const { first, span } = portsToDrawFrom(count);
  for (let attempt = 0; attempt < 50; ++attempt) {
    const base = first + Math.floor(Math.random() * span);
    const held = [];
    let free = true;
    for (let port = base; port < base + count && free; ++port) {
      const holder = await holdPort(port);
      if (holder) held.push(holder);
      else free = false;
    }
    await Promise.all(held.map((h) => h.close()));
    if (free) return base;
  }
  throw new Error(`no ${count} free ports in a row`);
}
