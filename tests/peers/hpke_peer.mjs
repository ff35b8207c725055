// HPKE base mode with DHKEM(X25519, HKDF-SHA256), HKDF-SHA256 and ChaCha20Poly1305, single shot, through
// the @hpke packages; all values in hexadecimal, the answer one JSON line:
// node hpke_peer.mjs seal <pkR> <info> <aad> <pt>        -> {"enc": …, "ct": …}
// node hpke_peer.mjs open <skR> <enc> <info> <aad> <ct>  -> {"pt": …}
import { CipherSuite, HkdfSha256 } from '@hpke/core';
import { DhkemX25519HkdfSha256 } from '@hpke/dhkem-x25519';
import { Chacha20Poly1305 } from '@hpke/chacha20poly1305';

const suite = new CipherSuite({
  kem: new DhkemX25519HkdfSha256(), kdf: new HkdfSha256(), aead: new Chacha20Poly1305(),
});
const bytes = (hex) => Uint8Array.from(Buffer.from(hex, 'hex'));
const hex = (buffer) => Buffer.from(new Uint8Array(buffer)).toString('hex');

const [mode, ...args] = process.argv.slice(2);
if (mode === 'seal') {
  const [pkR, info, aad, pt] = args;
  const recipientPublicKey = await suite.kem.importKey('raw', bytes(pkR).buffer, true);
  const sealed = await suite.seal({ recipientPublicKey, info: bytes(info) }, bytes(pt), bytes(aad));
  console.log(JSON.stringify({ enc: hex(sealed.enc), ct: hex(sealed.ct) }));
} else if (mode === 'open') {
  const [skR, enc, info, aad, ct] = args;
  const recipientKey = await suite.kem.importKey('raw', bytes(skR).buffer, false);
  const pt = await suite.open({ recipientKey, enc: bytes(enc), info: bytes(info) }, bytes(ct), bytes(aad));
  console.log(JSON.stringify({ pt: hex(pt) }));
} else {
  console.error('usage: hpke_peer.mjs seal|open …');
  process.exit(2);
}
