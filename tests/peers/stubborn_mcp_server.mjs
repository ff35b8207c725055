// A stdio MCP server made with the official SDK that will not go by itself: it traps SIGTERM, stays after its
// input ends and keeps a child of its own ("sleep") in its process group. It writes "<its pid> <the sleep's
// pid>" to the file given once it serves. Only SIGKILL to its group ends both.
// node stubborn_mcp_server.mjs <pid file>
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';

const [pidFile] = process.argv.slice(2);
process.on('SIGTERM', () => {});
process.on('SIGHUP', () => {});
process.stdin.on('end', () => {});
setInterval(() => {}, 1000);

const sleeper = spawn('sleep', ['600'], { stdio: 'ignore' });
const server = new McpServer({ name: 'stubborn', version: '1.0.0' });
server.tool('ping', 'Answers pong.', async () => ({ content: [{ type: 'text', text: 'pong' }] }));
await server.connect(new StdioServerTransport());
writeFileSync(pidFile, `${process.pid} ${sleeper.pid}\n`);
