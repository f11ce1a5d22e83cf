// examples_test.mjs - one of the per-language examples of examples/ (python,
// java or csharp, the first argument) run as its comment says against the
// service with the simulated reader: once with IDCARD_TOKEN, once finding the
// token file in the Wine prefix by itself; and the integration guide shows
// the example exactly as the file holds it. Without the language's tools the
// test reports itself skipped (exit 77).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { eventually, printToken, request, sampleCard, startService, stopService, workDir, decodePng } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const examples = path.resolve(here, '../../examples');

// How each example is built and run, and what it prints for the resident
// card and for the foreign one (the holder's Chinese name).
const languages = {
  python: {
    file: 'python/read_card.py',
    tools: ['python3'],
    run: (file) => [['python3', file]],
    resident: /^resident 林晓燕\nphoto: \d{4,} characters of PNG data URL\n$/,
    foreign: /^foreign 霍洛维\n/,
  },
  java: {
    file: 'java/ReadCard.java',
    tools: ['java'],
    run: (file) => [['java', file]],
    resident: /^200 \{"card":\{"kind":"resident","name":"林晓燕"/,
    foreign: /^200 \{"card":\{"kind":"foreign","english_name":"HOLLOWAY,MARGARET ANNE"/,
  },
  csharp: {
    file: 'csharp/ReadCard.cs',
    tools: ['mcs', 'mono'],
    run: (file) => [
      ['mcs', '-langversion:5', '-r:System.Net.Http.dll', '-r:System.Runtime.Serialization.dll', '-out:ReadCard.exe', file],
      ['mono', 'ReadCard.exe'],
    ],
    resident: /^resident 林晓燕\nphoto: photo.png\n$/,
    foreign: /^foreign 霍洛维\n/,
  },
};

const name = process.argv[2];
const language = languages[name];
if (!language) throw new Error(`usage: examples_test.mjs ${Object.keys(languages).join('|')}`);
const missing = language.tools.filter((tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0);
if (missing.length) {
  console.log(`SKIPPED: ${missing.join(', ')} not installed (tools/setup.sh installs it)`);
  process.exit(77);
}
const source = path.join(examples, language.file);

let token, svc, dir;

before(async () => {
  token = printToken();
  svc = await startService({ name: `example_${name}`, cardText: sampleCard('resident.ini') });
  dir = path.join(workDir(), name);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
});

after(async () => {
  if (svc) assert.equal(await stopService(svc, token), 0);
});

// Runs the example's commands in its own folder; gives the last one's output.
function runExample(extraEnv) {
  const env = { ...process.env, IDCARD_SERVE: `http://127.0.0.1:${svc.port}`, PYTHONIOENCODING: 'utf-8', ...extraEnv };
  let run;
  for (const [program, ...args] of language.run(source)) {
    run = spawnSync(program, args, { cwd: dir, env, encoding: 'utf8', timeout: 60000 });
    assert.equal(run.status, 0, `${program} ${args.join(' ')}: ${run.stdout}${run.stderr}`);
  }
  return run.stdout;
}

test('the guide shows the example as the file holds it', () => {
  const guide = fs.readFileSync(path.resolve(here, '../../docs/integration.md'), 'utf8');
  const section = guide.slice(guide.indexOf('## The local service'));
  const match = new RegExp('```' + name + '\\n([\\s\\S]*?)```').exec(section);
  assert.ok(match, `no ${name} block in the guide's service section`);
  assert.equal(match[1], fs.readFileSync(source, 'utf8'));
});

test('with IDCARD_TOKEN it reads the card', () => {
  assert.match(runExample({ IDCARD_TOKEN: token }), language.resident);
  if (name === 'csharp') {
    const png = decodePng(fs.readFileSync(path.join(dir, 'photo.png')));
    assert.deepEqual([png.width, png.height], [102, 126]);
  }
});

test('without IDCARD_TOKEN it finds the token file in the Wine prefix, and names a foreign card\'s holder', async () => {
  assert.ok(process.env.WINEPREFIX, 'WINEPREFIX is not set (run the test through ctest)');
  svc.place(sampleCard('foreign.ini'));
  await eventually(async () => (await request(svc.port, { method: 'POST', path: '/v1/read', token })).json?.card?.kind === 'foreign',
    'the foreign card on the reader');
  assert.match(runExample({ IDCARD_TOKEN: '' }), language.foreign);
});

test('a wrong token is refused, with a failing exit code', () => {
  const env = { ...process.env, IDCARD_SERVE: `http://127.0.0.1:${svc.port}`, IDCARD_TOKEN: '0'.repeat(64) };
  const commands = language.run(source);
  for (const [program, ...args] of commands.slice(0, -1)) assert.equal(spawnSync(program, args, { cwd: dir, env }).status, 0);
  const [program, ...args] = commands.at(-1);
  const run = spawnSync(program, args, { cwd: dir, env, encoding: 'utf8', timeout: 60000 });
  assert.notEqual(run.status, 0);
  assert.match(run.stdout + run.stderr, /bad_token|^401 /m);
});
