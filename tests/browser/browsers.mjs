// browsers.mjs - what the browser tests share: playwright-core (installed by
// tools/setup.sh into NODE_DIR, nothing fetched here) and the browsers on
// PATH, reported as a skip (exit 77) where one is missing; the test sites'
// servers over HTTP and HTTPS under the name app.test (a certificate made
// for the run by openssl); Chromium's launch with the flags that make such a
// site count as public or intranet; the browser policies idcard browsers
// writes, and Chromium's managed policy files.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const EXAMPLE_DIR = path.resolve(here, '../../examples/browser');
export const PAGES_DIR = path.join(here, 'pages');
// The test sites' host name; the browsers resolve it to 127.0.0.1.
export const SITE = 'app.test';

// ctest's SKIP_RETURN_CODE for the browser tests.
export function skip(why) {
  console.log(`SKIPPED: ${why}`);
  process.exit(77);
}

export function loadPlaywright() {
  const dir = process.env.NODE_DIR ?? '';
  if (!fs.existsSync(path.join(dir, 'node_modules', 'playwright-core', 'package.json')))
    skip(`playwright-core is not installed in '${dir}' (tools/setup.sh installs it)`);
  return createRequire(path.join(dir, 'package.json'))('playwright-core');
}

export function findProgram(names, what) {
  for (const name of names) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {}
  }
  return skip(`${what} is not installed (tools/setup.sh installs it)`);
}

// A key and a self-signed certificate for app.test, made in `dir`.
export function makeCertificate(dir) {
  findProgram(['openssl'], 'openssl');
  const key = path.join(dir, 'site-key.pem');
  const cert = path.join(dir, 'site-cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', cert, '-days', '2', '-subj', `/CN=${SITE}`, '-addext', `subjectAltName=DNS:${SITE}`],
  { stdio: 'ignore' });
  return { key: fs.readFileSync(key), cert: fs.readFileSync(cert), certFile: cert };
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8' };

// Serves the example page's folder and tests/browser/pages/ (a file of
// pages/ wins) on 127.0.0.1, over HTTPS when `tls` is given; resolves with
// {server, port, origin}. The origin names app.test unless `host` is given.
export function serveSite({ tls = null, host = SITE } = {}) {
  const handler = (req, res) => {
    const name = path.basename(new URL(req.url, 'http://x').pathname) || 'index.html';
    const file = [PAGES_DIR, EXAMPLE_DIR].map((dir) => path.join(dir, name)).find((f) => fs.existsSync(f));
    if (!TYPES[path.extname(name)] || !file) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)], 'Cache-Control': 'no-store' }).end(fs.readFileSync(file));
  };
  const server = tls ? https.createServer({ key: tls.key, cert: tls.cert }, handler) : http.createServer(handler);
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const port = server.address().port;
      resolve({ server, port, origin: `${tls ? 'https' : 'http'}://${host}:${port}` });
    });
  });
}

// A page for file:// of `pages/<name>.html`: its module script and
// idcard.js inline, since a file:// page may not load module files.
export function filePage(dir, name) {
  const html = fs.readFileSync(path.join(PAGES_DIR, `${name}.html`), 'utf8');
  const script = fs.readFileSync(path.join(PAGES_DIR, `${name}.js`), 'utf8').replace(/^import .* from '\.\/idcard\.js';$/m, '');
  const client = fs.readFileSync(path.join(EXAMPLE_DIR, 'idcard.js'), 'utf8');
  const inline = `<script type="module">\n${client}\n${script}\n</script>`;
  const file = path.join(dir, `${name}-file.html`);
  fs.writeFileSync(file, html.replace(`<script type="module" src="${name}.js"></script>`, () => inline));
  return `file://${file}`;
}

// Chromium's flags for the test sites: app.test is 127.0.0.1, a site on one
// of `publicPorts` counts as on the internet, one of `localPorts` as on an
// intranet, and the run's self-signed certificate is taken.
export function chromiumArgs({ publicPorts = [], localPorts = [] }) {
  const overrides = [...publicPorts.map((p) => `127.0.0.1:${p}=public`), ...localPorts.map((p) => `127.0.0.1:${p}=local`)];
  return [
    ...(overrides.length ? [`--ip-address-space-overrides=${overrides.join(',')}`] : []),
    `--host-resolver-rules=MAP ${SITE} 127.0.0.1`,
    '--ignore-certificate-errors',
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
  ];
}

// Grants or denies the loopback permission to `origin` in `context`
// (Playwright's own grant does not know it); false where Chromium refuses
// (a page that is not a secure context cannot hold it). The setting lasts
// as long as the browser's DevTools session, kept for that browser.
const browserSessions = new WeakMap();
export async function setLoopbackPermission(browser, context, page, origin, setting) {
  const session = await context.newCDPSession(page);
  const { targetInfo } = await session.send('Target.getTargetInfo');
  await session.detach().catch(() => {});
  if (!browserSessions.has(browser)) browserSessions.set(browser, await browser.newBrowserCDPSession());
  try {
    await browserSessions.get(browser).send('Browser.setPermission', {
      permission: { name: 'loopback-network' }, setting, origin, browserContextId: targetInfo.browserContextId,
    });
    return true;
  } catch {
    return false;
  }
}

// The policy files `idcard browsers --allow ORIGIN... --write FOLDER` makes
// (under Wine, as an administrator would on the desk), as text:
// {chromium, firefox}.
export function browserPolicies(origins, dir) {
  fs.rmSync(dir, { recursive: true, force: true });
  const allow = origins.flatMap((origin) => ['--allow', origin]);
  const run = spawnSync(process.env.WINE_RUN, [process.env.IDCARD_EXE, 'browsers', ...allow, '--write', 'Z:' + dir.replaceAll('/', '\\')],
    { encoding: 'utf8', timeout: 60000 });
  if (run.status !== 0) throw new Error(`idcard browsers failed (${run.status}): ${run.stdout}${run.stderr}`);
  const read = (file) => fs.readFileSync(path.join(dir, file), 'utf8');
  return {
    chromium: read('linux/etc/chromium/policies/managed/idcard-browser-policies.json'),
    firefox: read('firefox/policies.json'),
  };
}

// Chromium reads its managed policies from this system folder only.
export const CHROMIUM_POLICY_DIR = '/etc/chromium/policies/managed';
const POLICY_PREFIX = 'recogn-test-';

// Puts `json` into the managed policies for this process's run, removing
// files left by runs that ended without cleaning up; returns the file, or a
// reason why it cannot be written.
export function writeChromiumPolicy(json) {
  try {
    fs.mkdirSync(CHROMIUM_POLICY_DIR, { recursive: true });
    for (const name of fs.readdirSync(CHROMIUM_POLICY_DIR)) {
      const pid = Number(name.slice(POLICY_PREFIX.length, -'.json'.length));
      if (!name.startsWith(POLICY_PREFIX) || !pid) continue;
      let alive = true;
      try {
        process.kill(pid, 0);
      } catch {
        alive = false;
      }
      if (!alive) fs.rmSync(path.join(CHROMIUM_POLICY_DIR, name), { force: true });
    }
    const file = path.join(CHROMIUM_POLICY_DIR, `${POLICY_PREFIX}${process.pid}.json`);
    fs.writeFileSync(file, json);
    const remove = () => fs.rmSync(file, { force: true });
    process.on('exit', remove);
    for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(1));
    return { file, remove };
  } catch (error) {
    return { reason: `cannot write Chromium's managed policies in ${CHROMIUM_POLICY_DIR}: ${error.code || error.message}` };
  }
}

// Rejects when `promise` takes longer than `ms`: no case may hang.
export function within(ms, what, promise) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms))),
  ]);
}
