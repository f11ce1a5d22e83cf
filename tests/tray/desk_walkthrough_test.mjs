// desk_walkthrough_test.mjs - a desk's first day, as a help desk tries it:
// in a new Windows user (a Wine prefix of the test's own) with a desktop
// under Xvfb, the release's installer runs silently with the simulated
// reader and the example page's origin; the log-on start runs as Windows
// runs it (the HKCU Run value's command line, started in the desktop); the
// tray icon and its tooltip say "card on the reader" (a screenshot in
// WORK_DIR); and the example page, served as a web system would serve it,
// shows that card in headless Chromium against that service.
//
// Environment (set by ctest): as tray_test, and SOURCE_DIR, BUILD_DIR,
// VERSION, PACKAGE_WITH (the other architecture's build), WINE_LOADER,
// WINE_PREFIX_SCRIPT, NODE_DIR. Skipped (exit 77) while the other
// architecture's build, playwright-core or Chromium is missing.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { servePage } from '../../examples/browser/serve_page.mjs';
import { chromiumArgs, findProgram, loadPlaywright, skip } from '../browser/browsers.mjs';
import { freePortRange, otherUser, request, sampleCard, sleep, workDir } from '../serve/harness.mjs';
import { COLOURS, Desk, WORDS, startX, winePath } from './desk.mjs';

const RUN_KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run';
const withBuild = process.env.PACKAGE_WITH;
if (withBuild && !fs.existsSync(path.join(withBuild, 'bin', 'recogn.dll')))
  skip(`the other architecture's build, ${withBuild}, is not built`);
const { chromium } = loadPlaywright();
const chromiumPath = findProgram(['chromium', 'chromium-browser'], 'chromium');

let user, x, desk, site, browser, port;

// Runs a Windows command line as it stands, from a batch file in the
// user's prefix (Wine's own argument passing would escape its quotes).
function windowsCommand(name, line) {
  const batch = path.join(workDir(), `${name}.bat`);
  fs.writeFileSync(batch, `${line}\r\nexit /b %ERRORLEVEL%\r\n`);
  const [loader, argv, environment] = user.command(['cmd.exe', '/c', winePath(batch)]);
  return spawnSync(loader, argv, { env: environment, encoding: 'utf8', timeout: 180000, stdio: ['ignore', 'pipe', 'pipe'] });
}

function regValue(key, name) {
  const [loader, argv, environment] = user.command(['reg', 'query', key, '/v', name]);
  const run = spawnSync(loader, argv, { env: environment, encoding: 'utf8' });
  const line = run.stdout.split(/\r?\n/).find((l) => l.trim().startsWith(`${name} `));
  return line ? line.trim().replace(/^\S+\s+REG_\w+\s+/, '') : '';
}

before(async () => {
  const release = path.join(workDir(), 'release');
  const made = spawnSync('bash', [path.join(process.env.SOURCE_DIR, 'tools/release/release.sh'), process.env.BUILD_DIR, release],
                         { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stdout + made.stderr);
  fs.rmSync(path.join(workDir(), 'desk-user'), { recursive: true, force: true });
  user = otherUser(path.join(workDir(), 'desk-user'));
  site = await servePage(0);
  port = await freePortRange(10);
  x = await startX();
  desk = new Desk(x.display, user);
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: chromiumArgs({}) });
});

after(async () => {
  await browser?.close();
  site?.close();
  // Ends the tray and its service with the user's wineserver.
  user?.stop();
  x?.stop();
});

test('install with the simulator, log on, see the card in the tray and in the example page', async () => {
  const origin = `http://127.0.0.1:${site.address().port}`;
  const setup = path.join(workDir(), 'release', `recogn-${process.env.VERSION}-setup.exe`);
  // (A value with "/" goes in quotes, as the package README says.)
  const switches = `/S /SIMULATOR /PORT=${port} /ORIGINS="${origin}"`;
  console.log(`1. install: recogn-${process.env.VERSION}-setup.exe ${switches}`);
  const installed = windowsCommand('install', `"${winePath(setup)}" ${switches}`);
  assert.equal(installed.status, 0, `the installer's exit code; ${installed.stdout}${installed.stderr}`);

  const logon = regValue(RUN_KEY, 'recogn');
  assert.match(logon, /idcard-tray\.exe"?$/, 'the Run value starts the tray');
  console.log(`2. log on: the Run value's command line in the desktop: ${logon}`);
  const batch = path.join(workDir(), 'logon.bat');
  fs.writeFileSync(batch, `start "" ${logon}\r\n`);
  desk.startWindows(['cmd.exe', '/c', winePath(batch)]);

  console.log('3. the tray says "card on the reader"');
  // (A first service start in a new prefix on a loaded machine has taken over a minute.)
  await desk.logLine(new RegExp(`state: [^\\n]*${WORDS.card}`), 'the card state', { seconds: 180 });
  let blue = 0;
  for (let i = 0; i < 20 && blue < 8; ++i) {
    blue = await desk.iconCount(COLOURS.card);
    if (blue < 8) await sleep(300);
  }
  assert.ok(blue >= 8, 'the icon shows the card state');
  const shot = path.join(workDir(), 'tray-walkthrough.png');
  await desk.shootWithTooltip(shot);
  assert.ok(fs.statSync(shot).size > 0, 'the tooltip screenshot');
  const health = await request(port, { path: '/v1/health' });
  assert.equal(health.json.reader, true, JSON.stringify(health.json));

  console.log(`4. the example page from ${origin} in Chromium, on port ${port}`);
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html?port=${port}&ports=1`);
  const name = /^name = (.+)$/m.exec(sampleCard('resident.ini'))[1].trim();
  await page.locator('dd[data-key="name"]', { hasText: name }).waitFor({ timeout: 30000 });
  await page.click('#read-button');
  await page.locator('#message', { hasText: 'Card read.' }).waitFor({ timeout: 30000 });
  await page.locator('body').screenshot({ path: path.join(workDir(), 'page-walkthrough.png') });
  console.log(`   the page shows ${name}'s card`);
  await page.close();
});
