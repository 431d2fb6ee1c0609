// The tus project's own server with its file store, for the transfer
// component's tests. Usage:
//   node server.js <modules folder> <store folder> <ready file> [<cert pem> <key pem>]
// Listens on a free loopback port at /files (over HTTPS with the given
// certificate) and writes the port to the ready file once it listens.
'use strict';
const path = require('path');
const fs = require('fs');
const http = require('http');
const https = require('https');

const [modules, store, readyFile, certFile, keyFile] = process.argv.slice(2);
const { Server } = require(path.join(modules, 'node_modules', '@tus', 'server'));
const { FileStore } = require(path.join(modules, 'node_modules', '@tus', 'file-store'));

const secure = Boolean(certFile && keyFile);
// Behind TLS the server must not announce http:// upload addresses: it is
// told the scheme, and answers with addresses relative to the host anyway.
const tus = new Server({
  path: '/files',
  datastore: new FileStore({ directory: store }),
  relativeLocation: true,
  respectForwardedHeaders: secure,
});
const handle = (req, res) => {
  if (secure)
    req.headers['x-forwarded-proto'] = 'https';
  tus.handle(req, res);
};
const server = secure
  ? https.createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, handle)
  : http.createServer(handle);
server.listen(0, '127.0.0.1', () => {
  const tmp = readyFile + '.tmp';
  fs.writeFileSync(tmp, String(server.address().port) + '\n');
  fs.renameSync(tmp, readyFile);
});
process.on('SIGTERM', () => server.close(() => process.exit(0)));
