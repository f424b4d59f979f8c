// The Microsoft sign-in window of the real launcher, offscreen: it opens on the authorization
// page (a local fixture page served under the real host name), the page inside has no way to the
// program's commands, only https pages are shown, and the redirect page is never loaded: its code
// goes to the back end, which finishes the sign-in against the same fixture server. Closing the
// window by the cancel command ends a sign-in as cancelled.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { randomUUID } from 'node:crypto';
import { artifactsDir, sourceDir, startApp, testLauncherPath, until } from '../lib/app.mjs';
import { makeCertificates } from '../lib/certificates.mjs';

const realDir = path.resolve(sourceDir, '..', 'shared', 'fixtures', 'real');
const hosts = ['login.live.com', 'user.auth.xboxlive.com', 'xsts.auth.xboxlive.com', 'api.minecraftservices.com'];
const skip = !process.env.QUARN_TEST_KEYRING
  ? 'no throwaway keyring: run through scripts/with-keyring (never the user\'s own)'
  : !existsSync(realDir)
    ? 'shared/fixtures/real is absent beside the checkout'
    : false;

// The identity services under their own names: the sign-in pages, the token endpoint and the chain,
// answering with the real answer shapes. Every request is recorded.
async function startIdentityServer(certs, profileId) {
  const real = (rel) => readFileSync(path.join(realDir, rel), 'utf8');
  const profile = { ...JSON.parse(real('minecraft-services/minecraft-profile-response.json')), id: profileId };
  const requests = [];
  const json = {
    'login.live.com /oauth20_token.srf': real('microsoft/oauth-token-response.json'),
    'user.auth.xboxlive.com /user/authenticate': real('xbox/user-authenticate-response.json'),
    'xsts.auth.xboxlive.com /xsts/authorize': real('xbox/xsts-authorize-response.json'),
    'api.minecraftservices.com /authentication/login_with_xbox': real('minecraft-services/launcher-login-response.json'),
    'api.minecraftservices.com /minecraft/profile': JSON.stringify(profile),
  };
  const server = https.createServer({ key: certs.key, cert: certs.cert }, (req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      const url = new URL(req.url, `https://${req.headers.host}`);
      const host = req.headers.host.replace(/:\d+$/, '');
      requests.push({ method: req.method, host, path: url.pathname, query: url.search, body });
      const answer = json[`${host} ${url.pathname}`];
      if (host === 'login.live.com' && url.pathname === '/ppsecure/finish.srf') {
        // As the service ends a sign-in: a redirect to the desktop page with the code.
        const state = url.searchParams.get('state');
        res.writeHead(302, { location: `https://login.live.com/oauth20_desktop.srf?code=M.E2E-CODE&state=${state}` });
        res.end();
      } else if (answer) {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(answer);
      } else if (host === 'login.live.com' && url.pathname.endsWith('.srf')) {
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
        res.end(`<!doctype html><title>Microsoft account (fixture)</title><p id="page">${url.pathname}</p>`);
      } else {
        res.writeHead(404);
        res.end();
      }
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { server, port: server.address().port, requests };
}

test('the sign-in window shows the page without the program\'s channel and hands the code over', { skip }, async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quarn-signin-e2e-'));
  const certs = makeCertificates(dir, hosts);
  const profileId = randomUUID().replaceAll('-', '');
  const identity = await startIdentityServer(certs, profileId);
  // A plain http page that the window must never show.
  let plainHits = 0;
  const plain = http.createServer((req, res) => {
    plainHits++;
    res.end('plain');
  });
  await new Promise((r) => plain.listen(0, '127.0.0.1', r));

  const args = [
    '--ca-file', certs.ca,
    ...hosts.flatMap((h) => ['--connect-to', `${h}:443:127.0.0.1:${identity.port}`]),
    // The web engine reaches the same server under the real host name and trusts its certificate.
    '--webEngineArgs',
    `--host-resolver-rules=MAP login.live.com 127.0.0.1:${identity.port}`,
    `--ignore-certificate-errors-spki-list=${certs.spki}`,
  ];
  let app;
  try {
    app = await startApp({ launcher: testLauncherPath, args });
    const { page, browser } = app;
    await page.waitForSelector('#app-version[data-ready="true"]', { timeout: 20000 });
    const invoke = (cmd) =>
      page.evaluate((c) => window.__QUARN_IPC__.invoke(c, {}).then((v) => ({ ok: v }), (e) => ({ err: e })), cmd);
    const signInPage = () =>
      until(() => browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith('https://login.live.com/')), {
        timeoutMs: 20000,
        what: 'the sign-in window',
      });
    const signInGone = () =>
      until(() => !browser.contexts().flatMap((c) => c.pages()).some((p) => p.url().startsWith('https://login.live.com/')), {
        timeoutMs: 10000,
        what: 'the sign-in window to close',
      });

    // First sign-in: ended by the cancel command, which closes the window.
    const cancelled = invoke('login_microsoft_webview');
    await signInPage();
    assert.deepEqual(await invoke('cancel_microsoft_device_login'), { ok: null });
    assert.deepEqual(await cancelled, { err: 'Inicio de sesión Microsoft cancelado.' });
    await signInGone();

    // Second sign-in: the same label opens a new window.
    const signedIn = invoke('login_microsoft_webview');
    const login = await signInPage();
    await login.waitForSelector('#page');
    const authorize = new URL(login.url());
    assert.equal(authorize.pathname, '/oauth20_authorize.srf');
    assert.equal(authorize.searchParams.get('client_id'), '00000000402b5328');
    assert.equal(authorize.searchParams.get('redirect_uri'), 'https://login.live.com/oauth20_desktop.srf');
    const state = authorize.searchParams.get('state');
    assert.match(state, /^[0-9a-f-]{36}$/);

    // Nothing of the program inside: no channel transport, no command client.
    assert.deepEqual(
      await login.evaluate(() => [typeof window.qt, typeof window.QWebChannel, typeof window.__QUARN_IPC__]),
      ['undefined', 'undefined', 'undefined'],
    );
    // The system clipboard is granted to the app's page alone: the remote page, focused as it
    // is, is refused it.
    const clipboardWrite = (p) => p.evaluate(() => navigator.permissions.query({ name: 'clipboard-write' }).then((state) => state.state));
    assert.equal(await clipboardWrite(page), 'granted');
    assert.equal(await clipboardWrite(login), 'denied');
    assert.equal(await login.evaluate(() => document.hasFocus()), true);
    assert.equal(await login.evaluate(() => navigator.clipboard.writeText('quarn').then(() => 'written', (e) => e.name)), 'NotAllowedError');
    assert.deepEqual(await login.evaluate(() => [window.innerWidth, window.innerHeight]), [520, 680]);
    await login.screenshot({ path: path.join(artifactsDir, 'sign-in-window.png') });

    // Other https pages of the service are shown; a plain http page is not.
    await Promise.all([login.waitForURL('https://login.live.com/ppsecure/post.srf'), login.evaluate(() => {
      window.location.href = 'https://login.live.com/ppsecure/post.srf';
    })]);
    const cdp = await login.context().newCDPSession(login);
    await cdp.send('Page.enable');
    const refused = new Promise((resolve) => cdp.once('Page.frameStoppedLoading', resolve));
    await login.evaluate((u) => { window.location.href = u; }, `http://127.0.0.1:${plain.address().port}/`).catch(() => {});
    await refused;
    await cdp.detach().catch(() => {});
    assert.equal(plainHits, 0);
    assert.equal(login.url(), 'https://login.live.com/ppsecure/post.srf');

    // The service redirects to the desktop page: never loaded, its code finishes the sign-in.
    await login.evaluate((s) => {
      window.location.href = `https://login.live.com/ppsecure/finish.srf?state=${s}`;
    }, state).catch(() => {});
    const answer = await signedIn;
    assert.ok(answer.ok, JSON.stringify(answer));
    assert.equal(answer.ok.activeAccountId, profileId);
    assert.deepEqual(answer.ok.accounts.map((a) => [a.id, a.username, a.kind]), [[profileId, 'Example', 'microsoft']]);
    await signInGone();

    assert.ok(!identity.requests.some((r) => r.path === '/oauth20_desktop.srf'), 'the redirect page was requested');
    const exchange = identity.requests.filter((r) => r.path === '/oauth20_token.srf');
    assert.equal(exchange.length, 1);
    assert.match(exchange[0].body, /^client_id=00000000402b5328&code=M.E2E-CODE&grant_type=authorization_code&/);
    assert.deepEqual(
      identity.requests.filter((r) => r.method === 'POST' || r.path === '/minecraft/profile').map((r) => r.path),
      ['/oauth20_token.srf', '/user/authenticate', '/xsts/authorize', '/authentication/login_with_xbox', '/minecraft/profile'],
    );
    // The account is in accounts.json; its tokens are not.
    const accounts = readFileSync(path.join(app.dataHome, 'zad.ezozeveradevo.rar', 'accounts.json'), 'utf8');
    assert.match(accounts, new RegExp(profileId));
    assert.doesNotMatch(accounts, /access_token|eyJ/);
  } finally {
    await app?.stop();
    identity.server.close();
    plain.close();
    rmSync(dir, { recursive: true, force: true });
  }
});
