// serve_page.mjs - serves this folder's page on a loopback port, so that it
// has an origin ("http://127.0.0.1:<port>") to allow in idcard serve.
//   node serve_page.mjs [port]      (default 8080)
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const folder = path.dirname(fileURLToPath(import.meta.url));
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8' };

// Resolves with the listening server; port 0 takes a free one.
export function servePage(port = 8080) {
  const server = http.createServer((req, res) => {
    const name = path.basename(new URL(req.url, 'http://x').pathname) || 'index.html';
    const file = path.join(folder, name);
    if (!types[path.extname(name)] || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(name)] }).end(fs.readFileSync(file));
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const port = Number(process.argv[2] ?? 8080);
  try {
    const server = await servePage(port);
    console.log(`example page: http://127.0.0.1:${server.address().port}/index.html`);
  } catch (error) {
    // One line for the user, not a stack trace.
    console.error(error.code === 'EADDRINUSE'
      ? `port ${port} on 127.0.0.1 is in use by another program: give another port (node serve_page.mjs N)`
      : `cannot serve the page on 127.0.0.1:${port}: ${error.message}`);
    process.exit(1);
  }
}
