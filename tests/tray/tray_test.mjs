// tray_test.mjs - idcard-tray.exe in a Wine desktop under Xvfb, as a desk
// would have it: the icon's picture and tooltip for each reader state (a
// screenshot of each in the test's folder), the menu's actions (the
// diagnostics report on the clipboard, restart, quit), the service started
// again after it is killed, a second start, and the icon back after the
// taskbar is made again (as when Explorer restarts).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { spawnSync } from 'node:child_process';

import { EMPTY_READER, NO_READER, placeCard, request, sampleCard, sleep, workDir } from '../serve/harness.mjs';
import { COLOURS, Desk, HEIGHT, WIDTH, WORDS, startX, winePath } from './desk.mjs';

let x;
let desk;
let tray;
let cardFile;
let logFrom = 0;

const shots = () => {
  const dir = path.join(workDir(), 'screenshots');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
};

// The state line in the log after `logFrom`, then the icon's picture.
async function expectState(state, detail = '') {
  // (A service start under Wine on a loaded machine has taken over a minute.)
  const match = await desk.logLine(new RegExp(`state: [^\\n]*${WORDS[state]}[^\\n]*${detail}`), `${state} ${detail}`,
                                   { from: logFrom, seconds: 120 });
  logFrom += match.index + match[0].length;
  // The icon of that state and no other.
  let counts;
  for (let i = 0; i < 10; ++i) {
    counts = {};
    const pixels = await desk.iconPixels();
    for (const [name, rgb] of Object.entries(COLOURS))
      counts[name] = pixels.filter((p) => p.every((c, k) => Math.abs(c - rgb[k]) <= 24)).length;
    if (counts[state] >= 8 && Object.entries(counts).every(([n, c]) => n === state || c < 4)) return;
    await sleep(300);
  }
  assert.fail(`the icon does not show ${state}: ${JSON.stringify(counts)}`);
}

function lastStart() {
  const all = [...desk.log().matchAll(/started .*idcard\.exe" serve [^\n]*\(process id (\d+)\)|started [^\n]*idcard\.exe serve [^\n]*\(process id (\d+)\)/g)];
  const m = all.at(-1);
  return m ? Number(m[1] ?? m[2]) : 0;
}

function lastPort() {
  const all = [...desk.log().matchAll(/\(127\.0\.0\.1:(\d+)\)/g)];
  return all.length ? Number(all.at(-1)[1]) : 0;
}

before(async () => {
  x = await startX();
  desk = new Desk(x.display);
  for (const name of ['settings.ini', 'idcard-serve.port', 'idcard-tray.log', 'idcard-tray.log.1', 'idcard-serve.log', 'idcard-serve.log.1'])
    fs.rmSync(desk.file(name), { force: true });
  cardFile = path.join(workDir(), 'tray-card.ini');
  placeCard(cardFile, NO_READER);
  // First an idcard.exe that is not there: the service cannot start.
  fs.writeFileSync(desk.file('settings.ini'), '[desk]\r\nservice=Z:\\nonexistent\\idcard.exe\r\n');
  tray = desk.start(process.env.TRAY_EXE, ['--port', '0'], { RECOGN_SIM_CARD: winePath(cardFile) });
});

after(async () => {
  if (tray && !/ ended\r?\n/.test(desk.log())) {
    try {
      await desk.choose('q');
      await desk.logLine(/ ended/, 'quit');
    } catch {}
  }
  fs.rmSync(desk.file('settings.ini'), { force: true });
  x?.stop();
});

test('each reader state has its picture and tooltip', async () => {
  await expectState('stopped', 'idcard.exe not found');
  await desk.shootWithTooltip(path.join(shots(), 'tray-stopped.png'));

  // The setting gone, the idcard.exe beside the tray is run at its next try.
  fs.rmSync(desk.file('settings.ini'));
  await expectState('noreader');
  await desk.shootWithTooltip(path.join(shots(), 'tray-noreader.png'));

  placeCard(cardFile, EMPTY_READER);
  await expectState('ready');
  await desk.shootWithTooltip(path.join(shots(), 'tray-ready.png'));

  placeCard(cardFile, sampleCard('resident.ini'));
  await expectState('card');
  await desk.shootWithTooltip(path.join(shots(), 'tray-card.png'));

  placeCard(cardFile, EMPTY_READER);
  await expectState('ready');
  placeCard(cardFile, sampleCard('resident.ini'));
  await expectState('card');
});

test('the menu: its entries, and the diagnostics report on the clipboard', async () => {
  const menu = await desk.openMenu();
  assert.ok(menu.width > 0 && menu.height > 0);
  await desk.probe('screenshot', winePath(path.join(shots(), 'tray-menu.png')), String(WIDTH - 440), String(HEIGHT - 200), '440', '200');
  await desk.probe('key', 'c');
  await desk.logLine(/the diagnostics report \(\d+ bytes\) is on the clipboard/, 'report copied');
  const clipboard = await desk.probe('clipboard');
  assert.equal(clipboard.status, 0);
  // idcard doctor's report on the service the tray runs.
  const port = lastPort();
  assert.match(clipboard.stdout, /^idcard doctor /);
  assert.match(clipboard.stdout, new RegExp(`running for this user on port ${port}`));
  // Nothing of the card on the reader.
  const card = sampleCard('resident.ini');
  for (const key of ['name', 'number']) {
    const value = new RegExp(`^${key} = (.+)$`, 'm').exec(card)[1].trim();
    assert.ok(!clipboard.stdout.includes(value), `the card's ${key} is not in the report`);
  }
});

test('restart from the menu: a new service, the same state', async () => {
  const before = lastStart();
  logFrom = desk.log().length;
  await desk.choose('r');
  await desk.logLine(/menu: restart the service/, 'restart chosen', { from: logFrom });
  await desk.logLine(/started [^\n]*\(process id \d+\)/, 'a new start', { from: logFrom });
  assert.notEqual(lastStart(), before);
  await expectState('card');
});

test('a service that dies is started again, with a log line', async () => {
  const pid = lastStart();
  const port = lastPort();
  logFrom = desk.log().length;
  const kill = spawnSync(process.env.WINE_RUN, ['taskkill', '/F', '/PID', String(pid)], { encoding: 'utf8' });
  assert.equal(kill.status, 0, kill.stderr);
  await desk.logLine(/the service ended with exit code \d+/, 'the end seen', { from: logFrom });
  await desk.logLine(/starting the service again in 1 s/, 'the wait', { from: logFrom });
  await desk.logLine(/started [^\n]*\(process id \d+\)/, 'started again', { from: logFrom });
  assert.notEqual(lastStart(), pid);
  await expectState('card');
  assert.notEqual(lastPort(), 0);
  // The old one is gone.
  await assert.rejects(request(port, {}));
});

test('a second start tells the first and ends', async () => {
  logFrom = desk.log().length;
  const second = desk.start(process.env.TRAY_EXE, [], { RECOGN_SIM_CARD: winePath(cardFile) });
  await desk.logLine(/started a second time: this one goes on/, 'the first told', { from: logFrom });
  const ended = await Promise.race([second.exited.then(() => true), sleep(20000).then(() => false)]);
  // (The explorer that started it in the desktop may outlive it; the tray
  // log shows that no second tray started a service.)
  assert.ok(ended || !/started [^\n]*idcard\.exe/.test(desk.log().slice(logFrom)));
  assert.doesNotMatch(desk.log().slice(logFrom), /started \(/);
});

test('the icon comes back when the taskbar is made again', async () => {
  logFrom = desk.log().length;
  const restart = await desk.probe('explorer-restart');
  assert.equal(restart.status, 0, 'the icon was there to remove');
  await desk.logLine(/the taskbar was created again/, 'TaskbarCreated seen', { from: logFrom });
  let count = 0;
  for (let i = 0; i < 20 && count < 8; ++i) {
    count = await desk.iconCount(COLOURS.card);
    if (count < 8) await sleep(300);
  }
  assert.ok(count >= 8, 'the card icon is shown again');
});

// Wine opens web addresses with winebrowser, which runs the first of its
// "Browsers" that exists: here a script that writes down the address.
test('open the status and settings page: a one-time link in the browser', async () => {
  const recorder = path.join(workDir(), 'browser.sh');
  const opened = path.join(workDir(), 'opened.txt');
  fs.rmSync(opened, { force: true });
  fs.writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  const reg = spawnSync(process.env.WINE_RUN, ['reg', 'add', 'HKCU\\Software\\Wine\\WineBrowser', '/v', 'Browsers', '/d', recorder, '/f'],
                        { encoding: 'utf8' });
  assert.equal(reg.status, 0, reg.stderr);
  try {
    logFrom = desk.log().length;
    await desk.choose('o');
    await desk.logLine(/opened the status and settings page in the browser/, 'page opened', { from: logFrom });
    let url = '';
    for (let i = 0; i < 50 && !url; ++i) {
      url = fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').trim() : '';
      if (!url) await sleep(200);
    }
    const port = lastPort();
    const match = new RegExp(`^http://127\\.0\\.0\\.1:${port}/settings\\?key=([0-9a-f]{64})$`).exec(url);
    assert.ok(match, url);
    // The key is not in the log, and it opens one session.
    assert.ok(!desk.log().includes(match[1]));
    const open = () => request(port, { method: 'POST', path: '/settings/api/session', origin: `http://127.0.0.1:${port}`,
                                       headers: { 'Content-Type': 'application/json', 'X-Settings-Key': match[1] }, body: '{}' });
    assert.equal((await open()).status, 200);
    assert.equal((await open()).status, 401);
  } finally {
    spawnSync(process.env.WINE_RUN, ['reg', 'delete', 'HKCU\\Software\\Wine\\WineBrowser', '/v', 'Browsers', '/f']);
  }
});

test('quit from the menu stops the service', async () => {
  const port = lastPort();
  logFrom = desk.log().length;
  await desk.choose('q');
  await desk.logLine(/menu: quit/, 'quit chosen', { from: logFrom });
  await desk.logLine(/ ended/, 'the tray ended', { from: logFrom });
  await assert.rejects(request(port, {}));
});
