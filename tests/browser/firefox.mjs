// firefox.mjs - Firefox ESR headless for the browser tests, driven through
// its own WebDriver BiDi endpoint (playwright-core drives only its own
// Firefox builds). Firefox reads policies.json from the distribution/ folder
// beside its program, so each run gets a folder of its own that links to
// the installed Firefox's files, with its own distribution/; the prefs go
// into a new profile's user.js.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { openEvents } from '../serve/harness.mjs';

// What every run sets: no first-run pages, no connections to the outside
// (the machine has none), and app.test resolved to this machine.
const BASE_PREFS = {
  'browser.shell.checkDefaultBrowser': false,
  'browser.startup.homepage_override.mstone': 'ignore',
  'datareporting.policy.dataSubmissionEnabled': false,
  'toolkit.telemetry.reportingpolicy.firstRun': false,
  'app.update.disabledForTesting': true,
  'app.normandy.enabled': false,
  'extensions.update.enabled': false,
  'browser.safebrowsing.malware.enabled': false,
  'browser.safebrowsing.phishing.enabled': false,
  'network.captive-portal-service.enabled': false,
  'network.connectivity-service.enabled': false,
  'network.dns.localDomains': 'app.test',
};

// Makes `dir` a Firefox of its own: links to every file of `installed`'s
// folder but the program (copied, so that Firefox takes `dir` for its
// folder) and distribution/ (with `policies`, if any).
function firefoxFolder(installed, dir, policies) {
  const source = path.dirname(fs.realpathSync(installed));
  const program = path.basename(fs.realpathSync(installed));
  fs.mkdirSync(dir, { recursive: true });
  for (const name of fs.readdirSync(source)) {
    if (name === 'distribution') continue;
    if (name === program) fs.copyFileSync(path.join(source, name), path.join(dir, name));
    else fs.symlinkSync(path.join(source, name), path.join(dir, name));
  }
  fs.chmodSync(path.join(dir, program), 0o755);
  fs.mkdirSync(path.join(dir, 'distribution'));
  if (policies) fs.writeFileSync(path.join(dir, 'distribution', 'policies.json'), JSON.stringify({ policies }));
  return path.join(dir, program);
}

export class Firefox {
  // Starts Firefox from `installed` in `dir` (made anew) with `prefs` and
  // `policies`; resolves once a BiDi session is open.
  static async launch({ installed, dir, prefs = {}, policies = null }) {
    fs.rmSync(dir, { recursive: true, force: true });
    const program = firefoxFolder(installed, path.join(dir, 'firefox'), policies);
    const profile = path.join(dir, 'profile');
    fs.mkdirSync(profile);
    const lines = Object.entries({ ...BASE_PREFS, ...prefs }).map(([k, v]) => `user_pref(${JSON.stringify(k)}, ${JSON.stringify(v)});`);
    fs.writeFileSync(path.join(profile, 'user.js'), lines.join('\n') + '\n');
    const child = spawn(program, ['--headless', '--no-remote', '--remote-debugging-port=0', '--profile', profile],
      { stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    const port = await new Promise((resolve, reject) => {
      child.stderr.setEncoding('utf8');
      child.stderr.on('data', (text) => {
        log += text;
        const match = /WebDriver BiDi listening on ws:\/\/127\.0\.0\.1:(\d+)/.exec(log);
        if (match) resolve(Number(match[1]));
      });
      child.on('exit', (code) => reject(new Error(`firefox ended (${code}): ${log.slice(-2000)}`)));
      setTimeout(() => reject(new Error(`firefox did not start: ${log.slice(-2000)}`)), 60000);
    });
    const socket = await openEvents(port, { path: '/session' });
    if (socket.refused) throw new Error(`BiDi refused: ${socket.status}`);
    const firefox = new Firefox(child, socket);
    await firefox.send('session.new', { capabilities: { alwaysMatch: { acceptInsecureCerts: true } } });
    return firefox;
  }

  constructor(child, socket) {
    this.child = child;
    this.socket = socket;
    this.nextId = 1;
    this.waiting = new Map();
    this.pump();
  }

  async pump() {
    for (;;) {
      let message;
      try {
        message = await this.socket.next(3600000);
      } catch {
        for (const { reject } of this.waiting.values()) reject(new Error('the BiDi connection closed'));
        return;
      }
      const waiter = message.id !== undefined && this.waiting.get(message.id);
      if (!waiter) continue;  // an event
      this.waiting.delete(message.id);
      if (message.type === 'error') waiter.reject(new Error(`${message.error}: ${message.message}`));
      else waiter.resolve(message.result);
    }
  }

  send(method, params = {}) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve, reject });
      this.socket.send(JSON.stringify({ id, method, params }));
    });
  }

  async newTab() {
    return (await this.send('browsingContext.create', { type: 'tab' })).context;
  }

  closeTab(context) {
    return this.send('browsingContext.close', { context });
  }

  navigate(context, url) {
    return this.send('browsingContext.navigate', { context, url, wait: 'complete' });
  }

  // The value of `expression` in the page (a promise is awaited), as JSON.
  async evaluate(context, expression) {
    const result = await this.send('script.evaluate', {
      expression: `(async () => JSON.stringify(await (${expression})))()`, target: { context }, awaitPromise: true,
    });
    if (result.type === 'exception') throw new Error(`in the page: ${result.exceptionDetails.text}`);
    return result.result.value === undefined ? undefined : JSON.parse(result.result.value);
  }

  // Polls `expression` until it is truthy.
  async waitFor(context, expression, ms = 20000) {
    const deadline = Date.now() + ms;
    for (;;) {
      const value = await this.evaluate(context, expression);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`not reached in the page: ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }

  // A real click on the element `selector` names: the page sees a user's
  // activation, as after a click of the clerk's.
  async click(context, selector) {
    const found = await this.send('script.evaluate', {
      expression: `document.querySelector(${JSON.stringify(selector)})`, target: { context }, awaitPromise: false,
    });
    if (found.type === 'exception' || found.result.type !== 'node') throw new Error(`no ${selector} in the page`);
    await this.send('input.performActions', {
      context,
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', x: 0, y: 0, origin: { type: 'element', element: { sharedId: found.result.sharedId } } },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      }],
    });
  }

  async close() {
    await this.send('browser.close').catch(() => {});
    await new Promise((resolve) => {
      if (this.child.exitCode !== null) return resolve();
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 10000);
      this.child.on('exit', () => {
        clearTimeout(timer);
        resolve();
      });
    });
  }
}
