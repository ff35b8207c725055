// The official MCP client over streamable HTTP: connects to a server, lists its tools and calls one tool, and prints
// one JSON line {"tools": [names], "result": {"text", "isError"}} or {"error": message}.
// node mcp_sdk_client.mjs <url> <bearer token> <client kind> <session id> <tool> [<arguments JSON>]
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const [url, token, clientKind, sessionID, tool, args = '{}'] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: {
    headers: {
      Authorization: `Bearer ${token}`,
      'X-Dispatch-Client-Kind': clientKind,
      'X-Dispatch-Session-Id': sessionID,
    },
  },
});
const client = new Client({ name: 'quv-peer', version: '1.0.0' });
try {
  await client.connect(transport);
  const { tools } = await client.listTools();
  const result = await client.callTool({ name: tool, arguments: JSON.parse(args) });
  const text = result.content.filter((c) => c.type === 'text').map((c) => c.text).join('');
  console.log(JSON.stringify({ tools: tools.map((t) => t.name), result: { text, isError: result.isError === true } }));
  await transport.terminateSession();
  await client.close();
} catch (error) {
  console.log(JSON.stringify({ error: String(error?.message ?? error) }));
  process.exitCode = 1;
}
