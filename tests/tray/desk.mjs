// desk.mjs - a Wine desktop of its own under Xvfb for the desk program's
// tests: the X server, programs started in that desktop, the user's recogn
// folder inside the build's prefix (or another user's prefix), the tray's
// logs, screenshots and the colours of the tray icon, through
// tray_probe.exe and xdotool.
//
// Environment (set by ctest): WINE_RUN, TRAY_EXE, PROBE_EXE, IDCARD_EXE,
// WINEPREFIX, WORK_DIR, SAMPLE_CARDS.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { sleep } from '../serve/harness.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the test through ctest)`);
  return value;
};

export const winePath = (p) => 'Z:' + p.replaceAll('/', '\\');
export const WIDTH = 800;
export const HEIGHT = 600;
const DESKTOP = `/desktop=recogn-tray,${WIDTH}x${HEIGHT}`;

// The icons' colours (tray/icons/draw_icons.py) and the words of each state
// in the tray's log and tooltip.
export const COLOURS = {
  stopped: [0xc6, 0x28, 0x28],
  noreader: [0xe0, 0x8a, 0x00],
  ready: [0x2e, 0x7d, 0x32],
  card: [0x15, 0x65, 0xc0],
};
export const WORDS = {
  stopped: 'Service stopped',
  noreader: 'No reader',
  ready: 'Ready',
  card: 'Card on the reader',
};

// The user's %LOCALAPPDATA%\recogn in the prefix.
export function userFolder(prefix = env('WINEPREFIX')) {
  const users = path.join(prefix, 'drive_c', 'users');
  const name = fs.readdirSync(users).find((n) => n !== 'Public' && fs.existsSync(path.join(users, n, 'AppData', 'Local')));
  if (!name) throw new Error(`no user profile in ${users}`);
  const folder = path.join(users, name, 'AppData', 'Local', 'recogn');
  fs.mkdirSync(folder, { recursive: true });
  return folder;
}

// An X server on a display of its own (Xvfb picks a free one).
export async function startX() {
  for (const tool of ['Xvfb', 'xdotool']) {
    if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) throw new Error(`${tool} is missing: run tools/setup.sh`);
  }
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(':' + text.trim());
    });
    child.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  return { display, stop: () => child.kill() };
}

// The desktop of the build's prefix, or of `user` (harness.mjs otherUser()).
export class Desk {
  constructor(display, user = null) {
    this.display = display;
    this.user = user;
    this.folder = user ? userFolder(user.prefix) : userFolder();
    this.env = { ...process.env, DISPLAY: display };
  }

  // Starts a Windows program in the desktop (the desktop is made by the first).
  start(program, args = [], extraEnv = {}) {
    return this.startWindows([winePath(program), ...args], extraEnv);
  }

  // The same with a Windows command line's words (program first).
  startWindows(words, extraEnv = {}) {
    const [loader, argv, environment] = this.user
      ? this.user.command(['explorer', DESKTOP, ...words])
      : [env('WINE_RUN'), ['explorer', DESKTOP, ...words], process.env];
    const child = spawn(loader, argv, {
      env: { ...environment, DISPLAY: this.display, ...extraEnv },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const run = { child, out: '', exit: null };
    child.stdout.on('data', (d) => (run.out += d));
    child.stderr.on('data', () => {});
    run.exited = new Promise((resolve) => child.on('close', (code) => resolve((run.exit = code))));
    return run;
  }

  // tray_probe.exe in the desktop: {status, stdout}.
  async probe(...args) {
    const run = this.start(env('PROBE_EXE'), args);
    await run.exited;
    return { status: run.exit, stdout: run.out };
  }

  xdotool(...args) {
    const run = spawnSync('xdotool', args, { env: this.env, encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${run.stderr}`);
  }

  file(name) {
    return path.join(this.folder, name);
  }

  log(name = 'idcard-tray.log') {
    try {
      return fs.readFileSync(this.file(name), 'utf8');
    } catch {
      return '';
    }
  }

  // Waits for a line of the tray's log matching `pattern` after `from`
  // characters; gives the match.
  async logLine(pattern, what, { from = 0, seconds = 60 } = {}) {
    for (let i = 0; i < seconds * 5; ++i) {
      const match = pattern.exec(this.log().slice(from));
      if (match) return match;
      await sleep(200);
    }
    throw new Error(`not in the tray's log within ${seconds} s: ${what}\n--- log:\n${this.log()}`);
  }

  // Where Wine's taskbar puts the first notification icon.
  iconAt() {
    return { x: WIDTH - 10, y: HEIGHT - 10 };
  }

  // The colours around the icon, as [r, g, b] triples.
  async iconPixels() {
    const { x, y } = this.iconAt();
    const run = await this.probe('pixels', String(x - 14), String(y - 9), '28', '18');
    if (run.status !== 0) throw new Error('tray_probe pixels failed');
    return run.stdout.trim().split(/\s+/).map((hex) => [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)));
  }

  // How many pixels of the icon are close to `rgb`.
  async iconCount(rgb) {
    const pixels = await this.iconPixels();
    return pixels.filter((p) => p.every((c, i) => Math.abs(c - rgb[i]) <= 24)).length;
  }

  // The mouse on the icon until its tooltip shows, then the corner as PNG.
  async shootWithTooltip(file) {
    const { x, y } = this.iconAt();
    this.xdotool('mousemove', '200', '200');
    await sleep(300);
    this.xdotool('mousemove', String(x), String(y));
    await sleep(1500);
    await this.probe('screenshot', winePath(file), String(WIDTH - 440), String(HEIGHT - 120), '440', '120');
  }

  // Opens the icon's menu (a right click, as a user would) and waits for it.
  async openMenu() {
    const { x, y } = this.iconAt();
    for (let attempt = 0; attempt < 5; ++attempt) {
      this.xdotool('mousemove', String(x), String(y), 'click', '3');
      for (let i = 0; i < 10; ++i) {
        const menu = await this.probe('menu');
        if (menu.status === 0) {
          const [left, top, width, height] = menu.stdout.trim().split(/\s+/).map(Number);
          return { left, top, width, height };
        }
        await sleep(200);
      }
    }
    throw new Error('the menu did not open');
  }

  // Chooses a menu entry by its accelerator letter.
  async choose(letter) {
    await this.openMenu();
    const key = await this.probe('key', letter);
    if (key.status !== 0) throw new Error('tray_probe key failed');
  }
}
