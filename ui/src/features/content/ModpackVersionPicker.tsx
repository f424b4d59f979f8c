// The modpack version picker: the versions of the project as the catalogue answered them,
// a filter over names, version numbers, game versions and loaders, and the install of the
// chosen one as a new instance. The list draws only the rows in view.
import { useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { Check, Download, Layers, Loader2 } from 'lucide-react';
import type { ContentVersionEntry } from '../../api/types';
import { Modal } from '../../components/Modal';
import { SearchField } from '../../components/SearchField';
import { capitalised, filterVersions, publishedDate } from './contentModel';
import { ShellPortal } from '../../components/ShellPortal';
import type { PickerRecord } from './useContentInstall';

const ROW = 68;
const ROW_GAP = 6;

function channelTone(channel: string): string {
  if (channel === 'release') return 'border-success/35 bg-success/10 text-success [[data-theme=light]_&]:text-emerald-800';
  if (channel === 'beta') return 'border-warn/35 bg-warn/10 text-warn';
  return 'border-error/35 bg-error/10 text-error';
}

function VersionRow({ entry, selected, onSelect }: { entry: ContentVersionEntry; selected: boolean; onSelect: () => void }) {
  const date = publishedDate(entry.publishedAt);
  const details = [...entry.gameVersions.slice(0, 4).map((v) => `MC ${v}`), ...entry.loaders.map(capitalised)];
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onSelect}
      data-version={entry.id}
      className={`flex h-full w-full items-center gap-3 rounded-xl border px-3 text-left transition-colors ${
        selected ? 'border-[#0EA5E9] bg-[#0EA5E9]/10' : 'border-line bg-inset/60 hover:border-tint/[0.16] hover:bg-tint/[0.04]'
      }`}
    >
      <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg border border-line bg-raised text-muted">
        <Layers size={15} aria-hidden="true" />
      </span>
      <span className="min-w-0 flex-1">
        <span className="flex min-w-0 items-center gap-2">
          <span className="truncate text-[13px] font-semibold text-ink">{entry.name}</span>
          <span className={`shrink-0 rounded-md border px-1.5 py-px text-[10px] font-bold tracking-wide ${channelTone(entry.channel)}`}>
            {entry.channel.toUpperCase()}
          </span>
        </span>
        <span className="mt-1 flex min-w-0 items-center gap-1.5 overflow-hidden whitespace-nowrap text-[11px] text-muted">
          {details.map((d, i) => (
            <span key={i} className="shrink-0 rounded-md bg-tint/[0.06] px-1.5 py-px">
              {d}
            </span>
          ))}
          {date && <span className="shrink-0 pl-1 text-subtle">{date}</span>}
        </span>
      </span>
      <span
        className={`flex h-5 w-5 shrink-0 items-center justify-center rounded-full ${selected ? 'bg-[#0EA5E9] text-white' : 'border border-line'}`}
        aria-hidden="true"
      >
        {selected && <Check size={12} strokeWidth={3} />}
      </span>
    </button>
  );
}

interface BodyProps {
  record: PickerRecord;
  installing: boolean;
  onInstall: (versionId: string) => void;
  onCancel: () => void;
}

function PickerBody({ record, installing, onInstall, onCancel }: BodyProps) {
  const [filter, setFilter] = useState(record.mcFilter);
  const [selected, setSelected] = useState(record.selectedVersionId);
  const listRef = useRef<HTMLDivElement>(null);
  const shown = filterVersions(record.versions, filter);
  // The virtualizer's functions change with its state; this view is not compiled for memoisation.
  // eslint-disable-next-line react-hooks/incompatible-library
  const rows = useVirtualizer({
    count: shown.length,
    getScrollElement: () => listRef.current,
    estimateSize: () => ROW + ROW_GAP,
    overscan: 6,
    // The list is first laid out inside the dialog's entering animation: start from the
    // rows that fit its largest height instead of an unmeasured, empty box.
    initialRect: { width: 600, height: 288 },
  });

  return (
    <>
      <div className="flex flex-col gap-3 px-5 py-4" data-version-picker>
        <SearchField
          wrapperClassName="block"
          iconClassName="left-3 text-subtle"
          type="text"
          className="sk-input !pl-9"
          aria-label="Filtrar versiones"
          placeholder="Filtrar por versión de Minecraft (ej. 1.21.4, 1.20.1) o loader..."
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
        />
        {shown.length === 0 ? (
          <p className="rounded-xl border border-dashed border-line px-4 py-8 text-center text-xs text-muted" data-no-versions>
            Ninguna versión coincide con ese filtro.
          </p>
        ) : (
          <div ref={listRef} className="max-h-[18rem] overflow-y-auto pr-1" data-version-list>
            <div className="relative w-full" style={{ height: rows.getTotalSize() - ROW_GAP }}>
              {rows.getVirtualItems().map((row) => {
                const entry = shown[row.index];
                return (
                  <div key={entry.id} className="absolute left-0 top-0 w-full" style={{ height: ROW, transform: `translateY(${row.start}px)` }}>
                    <VersionRow entry={entry} selected={entry.id === selected} onSelect={() => setSelected(entry.id)} />
                  </div>
                );
              })}
            </div>
          </div>
        )}
      </div>
      <div className="flex items-center justify-end gap-2 border-t border-divider px-5 py-3.5">
        <button type="button" className="sk-btn-secondary" onClick={onCancel}>
          Cancelar
        </button>
        <button type="button" className="sk-btn-primary" disabled={!selected || installing} onClick={() => onInstall(selected)}>
          {installing ? <Loader2 size={14} className="animate-spin" aria-hidden="true" /> : <Download size={14} aria-hidden="true" />}
          Instalar versión seleccionada
        </button>
      </div>
    </>
  );
}

interface PickerProps {
  record: PickerRecord | null;
  installing: boolean;
  onInstall: (record: PickerRecord, versionId: string) => void;
  onClose: (force?: boolean) => void;
}

export function ModpackVersionPicker({ record, installing, onInstall, onClose }: PickerProps) {
  const sourceName = record?.source === 'curseforge' ? 'CurseForge' : 'Modrinth';
  return (
    <ShellPortal>
      <Modal
        open={record !== null}
        wide
        title={record ? `Instalar ${record.hit.title}` : ''}
        subtitle={`Elige la versión del modpack (${sourceName})`}
        onClose={() => onClose()}
      >
        {record && (
          <PickerBody
            record={record}
            installing={installing}
            onInstall={(versionId) => onInstall(record, versionId)}
            onCancel={() => onClose(true)}
          />
        )}
      </Modal>
    </ShellPortal>
  );
}
