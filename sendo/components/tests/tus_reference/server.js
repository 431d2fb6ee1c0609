// The tus project's own server with its file store, for the transfer
// component's tests. Usage: node server.js <modules folder> <store folder> <ready file>
// Listens on a free loopback port at /files and writes the port to the
// ready file once it listens.
'use strict';
const path = require('path');
const fs = require('fs');
const http = require('http');

const [modules, store, readyFile] = process.argv.slice(2);
const { Server } = require(path.join(modules, 'node_modules', '@tus', 'server'));
const { FileStore } = require(path.join(modules, 'node_modules', '@tus', 'file-store'));

const tus = new Server({ path: '/files', datastore: new FileStore({ directory: store }) });
const server = http.createServer((req, res) => tus.handle(req, res));
server.listen(0, '127.0.0.1', () => {
  const tmp = readyFile + '.tmp';
  fs.writeFileSync(tmp, String(server.address().port) + '\n');
  fs.renameSync(tmp, readyFile);
});
process.on('SIGTERM', () => server.close(() => process.exit(0)));
