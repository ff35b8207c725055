// The sign-in server of the peer tests: oidc-provider over https with one public client for the device
// flow and refresh tokens, token revocation and the end of the provider session, plus one test-only
// route, POST /test/device with "user_code" and "action" (approve or deny), that does what a user does
// at the verification page, through the provider's own DeviceCode and Grant models.
//   node oidc_provider.mjs <certificate file> <key file> <client id>
// Prints {"issuer":"https://127.0.0.1:PORT"} on one line once it listens; ends when its input closes.
import fs from 'node:fs';
import https from 'node:https';
import Provider from 'oidc-provider';

// Standard output carries the one line for the test, which stops reading after it: the provider's own
// notices go to standard error.
console.log = console.info = console.error;

const [certificate, key, clientId] = process.argv.slice(2);
const server = https.createServer({ cert: fs.readFileSync(certificate), key: fs.readFileSync(key) });
await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
const issuer = `https://127.0.0.1:${server.address().port}`;

const provider = new Provider(issuer, {
  clients: [{
    client_id: clientId,
    application_type: 'native',
    token_endpoint_auth_method: 'none',
    grant_types: ['urn:ietf:params:oauth:grant-type:device_code', 'refresh_token'],
    response_types: [],
    redirect_uris: [],
  }],
  features: {
    devInteractions: { enabled: false },
    deviceFlow: { enabled: true },
    revocation: { enabled: true },
    rpInitiatedLogout: { enabled: true },
  },
  scopes: ['openid', 'offline_access', 'profile', 'email'],
  claims: { openid: ['sub'], profile: ['family_name', 'given_name', 'preferred_username'], email: ['email'] },
  findAccount: async (_ctx, sub) => ({
    accountId: sub,
    claims: async () => ({ sub, family_name: '김', given_name: '민준', preferred_username: 'minjun' }),
  }),
  // The ID token carries the profile's claims, as sign-in servers that the app meets do.
  conformIdTokenClaims: false,
  rotateRefreshToken: true,
  enableHttpPostMethods: true,
  cookies: { keys: ['peer-test-cookie-key'], long: { sameSite: 'none' } },
});

async function decide(userCode, action) {
  // Stored as the verification page keeps it: upper case, without the separators.
  const code = await provider.DeviceCode.findByUserCode(userCode.toUpperCase().replace(/\W/g, ''));
  if (!code) return 404;
  if (action === 'deny') {
    Object.assign(code, { error: 'access_denied', errorDescription: 'End-User aborted interaction' });
  } else {
    const scope = code.params.scope ?? 'openid';
    const grant = new provider.Grant({ accountId: 'user-1', clientId: code.clientId });
    grant.addOIDCScope(scope);
    Object.assign(code, {
      accountId: 'user-1', grantId: await grant.save(), scope, authTime: Math.floor(Date.now() / 1000),
    });
  }
  await code.save();
  return 200;
}

const callback = provider.callback();
server.on('request', (request, response) => {
  if (request.method !== 'POST' || request.url !== '/test/device') return callback(request, response);
  let body = '';
  request.on('data', (piece) => { body += piece; });
  request.on('end', async () => {
    const form = new URLSearchParams(body);
    const status = await decide(form.get('user_code') ?? '', form.get('action') ?? 'approve').catch(() => 500);
    response.writeHead(status, { 'content-type': 'application/json' }).end('{}');
  });
});

process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
process.stdout.write(`${JSON.stringify({ issuer })}\n`);
