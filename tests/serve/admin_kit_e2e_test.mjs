// admin_kit_e2e_test.mjs - the admin kit as an administrator and a help desk
// use it, under Wine in a prefix of the test's own (one user, "carol"):
// "idcard browsers" prints and writes the browser policies, the .reg file
// imports with reg.exe, and "idcard doctor" (text and --json) finds them
// again with the service, its port, the allowed origins, the libraries and
// their bitness, the reader and the service log's last errors; a folder
// with the maker's libraries of the other bitness, or without recogn.dll,
// gives its finding and exit code 13.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { EMPTY_READER, freePortRange, otherUser, printToken, sampleCard, startService, stopService, workDir } from './harness.mjs';

const EXIT_BAD_ARGUMENT = 2;
const EXIT_DOCTOR_FINDINGS = 13;
const HIS = 'https://his.example.org';
const LAB = 'http://10.20.1.5:8080';
let carol, token, base;

const winePath = (p) => 'Z:' + p.replaceAll('/', '\\');

// idcard.exe (this build's, or a copy elsewhere) run as carol.
function idcard(args, exe = process.env.IDCARD_EXE) {
  const [program, argv, environment] = carol.command([exe, ...args]);
  const run = spawnSync(program, argv, { encoding: 'utf8', env: environment, timeout: 90000 });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}
function doctor(extra = [], exe) {
  const run = idcard(['doctor', '--json', ...extra], exe);
  let report = null;
  try {
    report = JSON.parse(run.stdout);
  } catch {}
  assert.ok(report, `doctor --json printed no JSON: ${run.stdout} ${run.stderr}`);
  return { ...run, report };
}
const findingsText = (report) => report.findings.map((f) => f.what).join('\n');

function writeSettings(text) {
  fs.mkdirSync(carol.dataDir, { recursive: true });
  fs.writeFileSync(path.join(carol.dataDir, 'settings.ini'), text);
}

before(async () => {
  carol = otherUser(path.join(workDir(), 'carol'));
  token = printToken(carol);
  base = await freePortRange(10);
  for (const name of ['settings.ini', 'idcard-serve.port', 'idcard-serve.log']) fs.rmSync(path.join(carol.dataDir, name), { force: true });
});

after(() => carol?.stop());

describe('idcard browsers', () => {
  test('prints and writes the policies of Chrome, Edge and Firefox for the origins given', () => {
    const out = path.join(workDir(), 'policies');
    fs.rmSync(out, { recursive: true, force: true });
    const run = idcard(['browsers', '--allow', HIS, '--allow', 'HTTP://10.20.1.5:8080', '--write', winePath(out)]);
    assert.equal(run.status, 0, run.stderr);

    const reg = fs.readFileSync(path.join(out, 'windows', 'idcard-browser-policies.reg'));
    assert.deepEqual([...reg.subarray(0, 2)], [0xff, 0xfe], 'UTF-16 LE with its byte order mark, as reg.exe writes');
    const regText = reg.subarray(2).toString('utf16le');
    for (const key of ['Google\\Chrome\\LoopbackNetworkAllowedForUrls', 'Microsoft\\Edge\\LocalNetworkAccessAllowedForUrls'])
      assert.ok(regText.includes(`[HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\${key}]\r\n"1"="${HIS}"\r\n"2"="${LAB}"\r\n`), key);
    assert.ok(regText.includes('Mozilla\\Firefox\\LocalNetworkAccess\\SkipDomains]\r\n"1"="his.example.org"\r\n"2"="10.20.1.5"'));

    for (const dir of ['etc/chromium/policies/managed', 'etc/opt/chrome/policies/managed']) {
      const json = JSON.parse(fs.readFileSync(path.join(out, 'linux', dir, 'idcard-browser-policies.json'), 'utf8'));
      assert.deepEqual(json, { LoopbackNetworkAllowedForUrls: [HIS, LAB], LocalNetworkAccessAllowedForUrls: [HIS, LAB] }, dir);
    }
    const firefox = JSON.parse(fs.readFileSync(path.join(out, 'firefox', 'policies.json'), 'utf8'));
    assert.deepEqual(firefox, { policies: { LocalNetworkAccess: { SkipDomains: ['his.example.org', '10.20.1.5'] } } });
    // What it printed is what it wrote.
    assert.ok(run.stdout.includes(fs.readFileSync(path.join(out, 'firefox', 'policies.json'), 'utf8')));
    assert.match(run.stdout, /allow_origins in settings\.ini/);

    // Without --write: printed only.
    const printed = idcard(['browsers', '--allow', HIS]);
    assert.equal(printed.status, 0);
    assert.match(printed.stdout, /Windows Registry Editor Version 5\.00/);
  });

  test('only web origins, and at least one', () => {
    for (const args of [['--allow', 'null'], ['--allow', '*'], ['--allow', 'app://desk'], ['--allow', `${HIS}/path`], [], ['--write', 'x']]) {
      const run = idcard(['browsers', ...args]);
      assert.equal(run.status, EXIT_BAD_ARGUMENT, `${args.join(' ')}: ${run.stderr}`);
      assert.equal(run.stdout, '');
    }
  });
});

describe('idcard doctor', () => {
  test('no service, nothing allowed: both named, the reader opened and the libraries judged', () => {
    const card = path.join(workDir(), 'doctor-card.ini');
    fs.writeFileSync(card, sampleCard('resident.ini'));
    const { status, report } = doctor(['--card', winePath(card)]);
    assert.equal(status, EXIT_DOCTOR_FINDINGS);
    assert.equal(report.service.running, false);
    assert.equal(report.service.ports.length, 10);
    assert.match(findingsText(report), /idcard serve does not run for this user/);
    assert.match(findingsText(report), /no web system is allowed/);
    assert.deepEqual([report.reader.source, report.reader.found, report.reader.connection], ['opened', true, 'usb']);
    assert.deepEqual(report.libraries.files.map((f) => [f.name, f.present]), [['recogn.dll', true], ['qx.dll', true], ['trendcote.dll', true], ['WltRS.dll', true]]);
    assert.equal(new Set(report.libraries.files.map((f) => f.bitness)).size, 1);
    assert.equal(report.libraries.vendor_ok, true);
  });

  test('a running service, its origins, the imported policies and the log: nothing to look at', async () => {
    writeSettings(`[serve]\r\nport=${base}\r\nallow_origins=${HIS} ${LAB}\r\n`);
    const imported = spawnSync(...(([program, argv, environment]) => [program, argv, { env: environment, encoding: 'utf8' }])(
      carol.command(['reg', 'import', winePath(path.join(workDir(), 'policies', 'windows', 'idcard-browser-policies.reg'))])));
    assert.equal(imported.status, 0, imported.stderr);
    const secret = '330106198806140026';
    fs.writeFileSync(path.join(carol.dataDir, 'idcard-serve.log'), [
      'idcard serve: listening on http://127.0.0.1:17600/',
      'serve: GET /v1/status 200 origin=https://his.example.org 1 ms',
      'serve: GET /v1/events 403 origin=https://evil.example 0 ms',
      `card ${secret} could not be decoded`,
      `serve: token ${'ab'.repeat(32)} refused`,
      'serve: POST /v1/read 404 origin=- 3 ms',
      '',
    ].join('\r\n'));

    const service = await startService({ name: 'carol-doctor', cardText: EMPTY_READER, port: null, user: carol });
    try {
      const { status, stdout, report } = doctor();
      assert.equal(status, 0, findingsText(report));
      assert.deepEqual(report.findings, []);
      assert.deepEqual([report.service.running, report.service.port, report.service.reader], [true, service.port, true]);
      assert.equal(report.service.port_file.port, service.port);
      assert.equal(report.service.ports.find((p) => p.port === service.port).holder, "this user's idcard serve");
      assert.deepEqual(report.origins.allowed, [HIS, LAB]);
      assert.equal(report.reader.source, 'service');
      const found = (browser, policy) => report.policies.find((p) => p.browser === browser && p.policy === policy)?.values;
      assert.deepEqual(found('Chrome', 'LoopbackNetworkAllowedForUrls'), [HIS, LAB]);
      assert.deepEqual(found('Edge', 'LocalNetworkAccessAllowedForUrls'), [HIS, LAB]);
      assert.deepEqual(found('Firefox', 'LocalNetworkAccess.SkipDomains'), ['his.example.org', '10.20.1.5']);
      assert.deepEqual(report.policy_cover, [
        { origin: HIS, no_prompt_in: ['Chrome', 'Edge', 'Firefox'] },
        { origin: LAB, no_prompt_in: ['Chrome', 'Edge', 'Firefox'] },
      ]);
      assert.deepEqual(report.log.last_errors, [
        'serve: GET /v1/events 403 origin=https://evil.example 0 ms',
        'card [...] could not be decoded',
        'serve: token [...] refused',
      ]);
      assert.doesNotMatch(stdout, new RegExp(secret));
      assert.doesNotMatch(stdout, new RegExp(token));

      // The same as text for a person.
      const text = idcard(['doctor']);
      assert.equal(text.status, 0);
      assert.match(text.stdout, new RegExp(`running for this user on port ${service.port} `));
      assert.match(text.stdout, /https:\/\/his\.example\.org: no prompt in Chrome, Edge, Firefox/);
      assert.match(text.stdout, /Nothing to look at\./);
    } finally {
      assert.equal(await stopService(service, token), 0);
    }
  });

  test("the maker's libraries of the other bitness, or no recogn.dll: named, exit 13, no reader opened", () => {
    const bin = path.dirname(process.env.IDCARD_EXE);
    const copy = (dir, files) => {
      fs.rmSync(dir, { recursive: true, force: true });
      fs.mkdirSync(dir, { recursive: true });
      for (const f of files) fs.copyFileSync(path.join(bin, f), path.join(dir, f));
      return path.join(dir, 'idcard.exe');
    };
    // Both maker's libraries marked for the other machine in their PE header.
    const other = path.join(workDir(), 'other-bitness');
    const exe = copy(other, ['idcard.exe', 'recogn.dll', 'qx.dll', 'trendcote.dll', 'WltRS.dll']);
    let ownBitness;
    for (const name of ['trendcote.dll', 'WltRS.dll']) {
      const file = path.join(other, name);
      const bytes = fs.readFileSync(file);
      const machine = bytes.readUInt32LE(0x3c) + 4;
      ownBitness = bytes.readUInt16LE(machine) === 0x014c ? '32-bit' : '64-bit';
      bytes.writeUInt16LE(ownBitness === '32-bit' ? 0x8664 : 0x014c, machine);
      fs.writeFileSync(file, bytes);
    }
    const mixed = doctor([], winePath(exe));
    assert.equal(mixed.status, EXIT_DOCTOR_FINDINGS);
    const otherBitness = ownBitness === '32-bit' ? '64-bit' : '32-bit';
    assert.match(findingsText(mixed.report), new RegExp(`maker's libraries are ${otherBitness} and this idcard\\.exe is ${ownBitness}`));
    assert.deepEqual(mixed.report.libraries.files.map((f) => f.bitness), [ownBitness, ownBitness, otherBitness, otherBitness]);
    assert.equal(mixed.report.reader.source, 'not tried');

    const bare = copy(path.join(workDir(), 'no-recogn'), ['idcard.exe']);
    const missing = doctor([], winePath(bare));
    assert.equal(missing.status, EXIT_DOCTOR_FINDINGS);
    assert.match(findingsText(missing.report), /recogn\.dll is missing/);
    assert.match(findingsText(missing.report), /trendcote\.dll/);
    assert.deepEqual(missing.report.libraries.files.map((f) => f.present), [false, false, false, false]);
  });
});
