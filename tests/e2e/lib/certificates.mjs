// A throwaway certificate authority and one server certificate for the given host names, made
// with openssl in `dir`; the web view can be told to trust the certificate by its key's hash.
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';

export function makeCertificates(dir, hosts) {
  const openssl = (...args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl('req', '-x509', ...ec, '-keyout', `${dir}/ca.key`, '-out', `${dir}/ca.pem`, '-days', '2', '-subj',
    '/CN=Quarn E2E Test CA', '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign');
  writeFileSync(`${dir}/leaf.ext`, `basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=${hosts.map((h) => `DNS:${h}`).join(',')}\n`);
  openssl('req', ...ec, '-keyout', `${dir}/leaf.key`, '-out', `${dir}/leaf.csr`, '-subj', `/CN=${hosts[0]}`);
  openssl('x509', '-req', '-in', `${dir}/leaf.csr`, '-CA', `${dir}/ca.pem`, '-CAkey', `${dir}/ca.key`, '-CAcreateserial',
    '-out', `${dir}/leaf.pem`, '-days', '2', '-extfile', `${dir}/leaf.ext`);
  // The web view trusts exactly this certificate, by its public key.
  const spki = execFileSync('sh', ['-c', `openssl x509 -in '${dir}/leaf.pem' -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64`]);
  return { ca: `${dir}/ca.pem`, key: readFileSync(`${dir}/leaf.key`), cert: readFileSync(`${dir}/leaf.pem`), spki: String(spki).trim() };
}
