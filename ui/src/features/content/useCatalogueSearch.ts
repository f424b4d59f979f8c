// The search of the content centre: the catalogue in use, whether CurseForge has a key,
// the text and filters, the page, and the last accepted answer. A search waits for
// 260 ms of quiet; every search gets a number, and only the answer of the newest one is
// applied, so a slow answer of an older search never shows.
import { useCallback, useEffect, useRef, useState } from 'react';
import { catalogueOf } from '../../api/catalogue';
import { api, errorText } from '../../api/client';
import type { CatalogueHit } from '../../api/types';
import { useLatest } from '../../lib/useLatest';
import { isDesktopShell } from '../../shell';
import type { Notify } from '../../lib/notify';
import { FALLBACK_VERSIONS, PAGE_SIZE, SEARCH_DEBOUNCE_MS, releaseVersionOptions, type Source } from './contentModel';

export interface SearchFilters {
  source: Source;
  query: string;
  projectType: string;
  loader: string;
  version: string;
  offset: number;
}

const INITIAL: SearchFilters = { source: 'modrinth', query: '', projectType: 'modpack', loader: '', version: '', offset: 0 };

const OUTSIDE_SEARCH = 'Abre Quarn Launcher en su ventana de escritorio para consultar el catálogo.';

export function useCatalogueSearch(inShell: boolean, notify: Notify) {
  const [filters, setFilters] = useState<SearchFilters>(INITIAL);
  // null until `has_curseforge_api_key` answers
  const [hasKey, setHasKey] = useState<boolean | null>(null);
  const [versionOptions, setVersionOptions] = useState<string[]>(FALLBACK_VERSIONS);
  const [hits, setHits] = useState<CatalogueHit[]>([]);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [retryCount, setRetryCount] = useState(0);
  const [keyField, setKeyField] = useState('');
  const [savingKey, setSavingKey] = useState(false);
  const sequence = useRef(0);

  const keyFormShown = filters.source === 'curseforge' && hasKey === false;

  useEffect(() => {
    if (!inShell) return;
    api.curseforge.hasApiKey().then(
      (present) => setHasKey(present === true),
      () => setHasKey(false),
    );
    api.minecraft.versions().then(
      (entries) => {
        const options = releaseVersionOptions(entries);
        if (options) setVersionOptions(options);
      },
      () => {},
    );
  }, [inShell]);

  // Every change that starts a search shows the loading state at once; the search itself
  // goes out once the parameters have been still for the debounce time.
  const begin = useCallback(() => {
    setLoading(true);
    setError('');
  }, []);

  // Only the key state of CurseForge decides whether CurseForge can be searched.
  const keyGate = filters.source === 'curseforge' ? String(hasKey) : '';
  useEffect(() => {
    const counter = sequence;
    const number = ++counter.current;
    // Leaving these parameters (a change or leaving the view) makes every answer of this
    // search stale, even one that arrives before the next search starts.
    const invalidate = () => {
      counter.current++;
    };
    if (keyFormShown) return invalidate;
    const timer = window.setTimeout(() => {
      if (!isDesktopShell()) {
        setError(OUTSIDE_SEARCH);
        setLoading(false);
        return;
      }
      const query = {
        query: filters.query,
        projectType: filters.projectType,
        version: filters.version,
        loader: filters.loader,
        offset: filters.offset,
        limit: PAGE_SIZE,
      };
      const search = catalogueOf(filters.source).search(query);
      const current = () => counter.current === number;
      search
        .then(
          (answer) => {
            if (!current()) return;
            setHits(answer.hits);
            setTotal(answer.total_hits);
          },
          (e) => {
            if (current()) setError(errorText(e));
          },
        )
        .finally(() => {
          if (current()) setLoading(false);
        });
    }, SEARCH_DEBOUNCE_MS);
    return () => {
      window.clearTimeout(timer);
      invalidate();
    };
  }, [filters, keyGate, keyFormShown, retryCount]);

  /**
   * Changes filters; every change but paging starts again at the first page. A choice that is
   * already made (the chosen chip pressed again) changes nothing: no search, the same page.
   */
  const latestFilters = useLatest(filters);
  const change = useCallback(
    (next: Partial<SearchFilters>) => {
      const now = latestFilters.current;
      if ((Object.keys(next) as (keyof SearchFilters)[]).every((k) => now[k] === next[k])) return;
      begin();
      setFilters((f) => ({ ...f, offset: 0, ...next }));
    },
    [begin, latestFilters],
  );

  const retry = useCallback(() => {
    begin();
    setRetryCount((n) => n + 1);
  }, [begin]);

  const saveKey = useCallback(() => {
    const key = keyField.trim();
    if (!key || savingKey || !isDesktopShell()) return;
    setSavingKey(true);
    api.curseforge
      .saveApiKey(key)
      .then(
        () => {
          setKeyField('');
          setHasKey(true);
          retry();
          notify('API Key de CurseForge guardada cifrada en el llavero del sistema.');
        },
        (e) => notify(errorText(e), 'error'),
      )
      .finally(() => setSavingKey(false));
  }, [keyField, savingKey, notify, retry]);

  return {
    filters,
    change,
    versionOptions,
    hits: keyFormShown ? [] : hits,
    total: keyFormShown ? 0 : total,
    loading: loading && !keyFormShown,
    error: keyFormShown ? '' : error,
    retry,
    keyFormShown,
    keyField,
    setKeyField,
    savingKey,
    saveKey,
  };
}
