// guide_examples_test.mjs - the Python and Java examples of the integration
// guide's service section, taken from docs/integration.md as written and run
// against the service with the simulated reader (each skipped when its
// language is not installed).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { printToken, sampleCard, startService, stopService, workDir } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const guide = fs.readFileSync(path.resolve(here, '../../docs/integration.md'), 'utf8');
const section = guide.slice(guide.indexOf('## The local service'));

function example(language) {
  const match = new RegExp('```' + language + '\\n([\\s\\S]*?)```').exec(section);
  assert.ok(match, `no ${language} example in the guide's service section`);
  return match[1];
}

const installed = (program) => spawnSync('sh', ['-c', `command -v ${program}`]).status === 0;

let token, svc, env;

before(async () => {
  token = printToken();
  svc = await startService({ name: 'guide', cardText: sampleCard('resident.ini') });
  env = { ...process.env, IDCARD_SERVE: `http://127.0.0.1:${svc.port}`, IDCARD_TOKEN: token, PYTHONIOENCODING: 'utf-8' };
});

after(async () => {
  if (svc) assert.equal(await stopService(svc, token), 0);
});

test('the Python example reads the card', { skip: !installed('python3') && 'python3 is not installed' }, () => {
  const run = spawnSync('python3', ['-'], { input: example('python'), env, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stdout, /^resident 林晓燕\nphoto: \d{4,} characters/);
});

test('the Java example reads the card', { skip: !installed('java') && 'java is not installed' }, () => {
  const dir = path.join(workDir(), 'java');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'ReadCard.java'), example('java'));
  const run = spawnSync('java', ['ReadCard.java'], { cwd: dir, env, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  assert.match(run.stdout, /^200 \{"card":\{"kind":"resident"/);
});
