// A WebSocket server on node's `ws` for the WebSocket client's tests. It listens on a loopback port, adds the
// header X-Peer-Answer to its upgrade answer, echoes every message, and reports on stdout, one JSON object a
// line: {"event":"listening","port"}, {"event":"open","path","headers"}, {"event":"text"|"binary","size"},
// {"event":"pong","data"}, {"event":"closed","code","reason"}, {"event":"done","what"}. Commands on stdin,
// one JSON object a line: {"cmd":"send","text"|"size","fragments"}, {"cmd":"ping","data"}, {"cmd":"close","code"}.
import { createInterface } from 'node:readline';
import { WebSocketServer } from 'ws';

const report = (fields) => process.stdout.write(JSON.stringify(fields) + '\n');
const peers = new Set();
const server = new WebSocketServer({ host: '127.0.0.1', port: 0, maxPayload: 32 * 1024 * 1024, perMessageDeflate: false });

server.on('headers', (headers) => headers.push('X-Peer-Answer: from ws'));
server.on('connection', (ws, request) => {
  peers.add(ws);
  report({ event: 'open', path: request.url, headers: request.headers });
  ws.on('message', (data, isBinary) => {
    report({ event: isBinary ? 'binary' : 'text', size: data.length });
    ws.send(data, { binary: isBinary });
  });
  ws.on('pong', (data) => report({ event: 'pong', data: data.toString() }));
  ws.on('close', (code, reason) => {
    peers.delete(ws);
    report({ event: 'closed', code, reason: reason.toString() });
  });
  ws.on('error', () => {});
});
server.on('listening', () => report({ event: 'listening', port: server.address().port }));

createInterface({ input: process.stdin }).on('line', (line) => {
  if (!line.trim()) return;
  const order = JSON.parse(line);
  for (const ws of peers) {
    if (order.cmd === 'send') {
      const text = order.text ?? 'a'.repeat(order.size);
      const pieces = order.fragments ?? 0;
      if (pieces) {
        const step = Math.max(1, Math.ceil(text.length / pieces));
        for (let at = 0; at < text.length; at += step) {
          ws.send(text.slice(at, at + step), { fin: at + step >= text.length });
        }
      } else {
        ws.send(text);
      }
    } else if (order.cmd === 'ping') {
      ws.ping(order.data ?? '');
    } else if (order.cmd === 'close') {
      ws.close(order.code ?? 1000);
    }
  }
  report({ event: 'done', what: order.cmd });
}).on('close', () => process.exit(0));
