// The accounts store, the active account (the store's active id, else its first account)
// and its skin image, with the title bar's selection and removal and the stores the
// add-account dialog hands back.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { api, errorText } from '../../api/client';
import type { Account, AccountsStore } from '../../api/types';
import type { Notify } from '../../lib/notify';

const EMPTY: AccountsStore = { activeAccountId: null, accounts: [] };

export function useAccounts(inShell: boolean, notify: Notify) {
  const [store, setStore] = useState<AccountsStore>(EMPTY);
  // Until the first answer the title bar shows nothing of the account, not "Iniciar sesión".
  const [loaded, setLoaded] = useState(!inShell);
  const [skin, setSkin] = useState<{ accountId: string; dataUrl: string | null } | null>(null);

  useEffect(() => {
    if (!inShell) return;
    api.auth
      .listAccounts()
      .then(setStore, () => {})
      .finally(() => setLoaded(true));
  }, [inShell]);

  const active = useMemo<Account | null>(
    () => store.accounts.find((a) => a.id === store.activeAccountId) ?? store.accounts[0] ?? null,
    [store],
  );

  // A late answer for an account that is no longer active is dropped.
  const activeId = active?.id ?? null;
  useEffect(() => {
    if (!activeId || !inShell) return;
    let current = true;
    api.skins.getLocalSkin(activeId).then(
      (local) => {
        if (current) setSkin({ accountId: activeId, dataUrl: local?.skin?.dataUrl ?? null });
      },
      () => {
        if (current) setSkin({ accountId: activeId, dataUrl: null });
      },
    );
    return () => {
      current = false;
    };
  }, [activeId, inShell]);
  const activeSkin = skin && skin.accountId === activeId ? skin.dataUrl : null;
  // A skin just applied in the studio is shown until the active account changes.
  const showSkin = useCallback(
    (dataUrl: string) => {
      if (activeId) setSkin({ accountId: activeId, dataUrl });
    },
    [activeId],
  );

  const select = useCallback(
    (accountId: string) => {
      api.auth.setActiveAccount(accountId).then(setStore, (e) => notify(errorText(e), 'error'));
    },
    [notify],
  );
  const remove = useCallback(
    (accountId: string) => {
      api.auth.removeAccount(accountId).then(
        (next) => {
          setStore(next);
          notify('Cuenta eliminada.');
        },
        (e) => notify(errorText(e), 'error'),
      );
    },
    [notify],
  );

  // A store answered by a sign-in or a new local profile replaces the one held.
  const update = useCallback(
    (next: AccountsStore, message: string) => {
      setStore(next);
      notify(message);
    },
    [notify],
  );

  return { accounts: store.accounts, active, activeSkin, showSkin, loaded, select, remove, update };
}

export type AccountsModel = ReturnType<typeof useAccounts>;
