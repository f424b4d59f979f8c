// The offer of a Java runtime when the game needs one: installs Eclipse Temurin of the
// required major (or the other common one) through the back end, shows its progress, and can
// start again the launch that failed. A requirement no managed runtime meets gets only the
// manual download.
import { useState } from 'react';
import { AlertTriangle, CheckCircle2, Coffee, Download, ExternalLink, Loader2, Play } from 'lucide-react';
import { api, errorText } from '../../api/client';
import type { JavaInstallation, JavaInstallProgressPayload, JavaStatus } from '../../api/types';
import { ErrorBox } from '../../components/ErrorBox';
import { LAYER } from '../../components/layers';
import { Modal } from '../../components/Modal';
import { managedJavaMeets, type JavaRequest } from '../../lib/javaMarker';
import { openUrl } from '../../shell';

interface JavaDialogProps {
  request: JavaRequest | null;
  report: JavaStatus | null;
  progress: JavaInstallProgressPayload | null;
  onInstalled: (runtime: JavaInstallation) => void;
  onRetry: (retry: NonNullable<JavaRequest['retry']>) => void;
  onClose: () => void;
}

const TEMURIN_RELEASES = 'https://adoptium.net/temurin/releases/';

/** 17 for a request of 21, 21 otherwise. */
export function alternativeMajor(major: number): number {
  return major === 21 ? 17 : 21;
}

/** What to show while `installing` runs: the latest event only when it is about that major. */
export function installProgressShown(installing: number, latest: JavaInstallProgressPayload | null): { phase: string; percent: number } {
  if (latest && latest.majorVersion === installing) return { phase: latest.phase, percent: latest.percent };
  return { phase: `Descargando Java ${installing}...`, percent: 5 };
}

function requestKey(r: JavaRequest): string {
  return `${r.major}:${r.required ?? ''}:${r.reason}:${r.retry?.instanceId ?? ''}`;
}

// Closing is refused while an installation runs.
export function JavaDialog({ request, onClose, ...rest }: JavaDialogProps) {
  const [installing, setInstalling] = useState<number | null>(null);
  // The runtime installed for the request shown, which names the dialog once it is there.
  const [installedFor, setInstalledFor] = useState<{ key: string; major: number } | null>(null);
  const key = request ? requestKey(request) : '';
  const installedMajor = installedFor?.key === key ? installedFor.major : null;
  const required = request ? (request.required ?? request.major) : 0;
  const asked = managedJavaMeets(required) ? request?.major : required;
  return (
    <Modal
      open={request !== null}
      title={installedMajor !== null ? `Java ${installedMajor} instalado` : `Java ${asked} requerido`}
      subtitle="Runtime oficial Eclipse Temurin verificado con SHA-256"
      layer={LAYER.java}
      onClose={() => installing === null && onClose()}
    >
      {request && (
        <JavaOffer
          // A new request while one is shown replaces it with a fresh dialog.
          key={key}
          request={request}
          installing={installing}
          setInstalling={setInstalling}
          setInstalledMajor={(major) => setInstalledFor(major === null ? null : { key, major })}
          onClose={onClose}
          {...rest}
        />
      )}
    </Modal>
  );
}

interface OfferProps extends Omit<JavaDialogProps, 'request'> {
  request: JavaRequest;
  installing: number | null;
  setInstalling: (major: number | null) => void;
  setInstalledMajor: (major: number | null) => void;
}

function JavaOffer({ request, report, progress, installing, setInstalling, setInstalledMajor, onInstalled, onRetry, onClose }: OfferProps) {
  const [installed, setInstalled] = useState<JavaInstallation | null>(null);
  const [error, setError] = useState('');
  const required = request.required ?? request.major;
  const manualOnly = !managedJavaMeets(required);
  const asked = manualOnly ? required : request.major;
  const alternative = alternativeMajor(request.major);
  const anyJava = Boolean(report?.hasAnyJava);

  const install = async (major: number) => {
    if (installing !== null) return;
    setInstalling(major);
    setError('');
    setInstalled(null);
    setInstalledMajor(null);
    try {
      const runtime = await api.java.install(major);
      setInstalled(runtime);
      setInstalledMajor(runtime.majorVersion);
      onInstalled(runtime);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setInstalling(null);
    }
  };
  const manual = () => {
    openUrl(`${TEMURIN_RELEASES}?version=${asked}`).catch((e) => setError(errorText(e)));
  };
  const close = () => {
    setInstalledMajor(null);
    onClose();
  };

  if (installed) {
    return (
      <div className="flex flex-col gap-4 px-5 pb-5 pt-4" data-java-state="installed">
        <div className="flex items-start gap-3 rounded-xl border border-success/35 bg-success/10 p-4">
          <CheckCircle2 size={20} className="mt-px shrink-0 text-success" aria-hidden="true" />
          <div>
            <p className="text-[13px] font-semibold text-ink">¡Java {installed.majorVersion} quedó instalado y configurado automáticamente!</p>
            <p className="mt-1 text-xs leading-relaxed text-muted">Quarn Launcher usará este runtime automáticamente cada vez que juegues Minecraft.</p>
          </div>
        </div>
        <div className="flex justify-end gap-2">
          <button type="button" className="sk-btn-secondary" onClick={close}>
            Cerrar
          </button>
          {request.retry && (
            <button
              type="button"
              className="sk-btn-primary"
              onClick={() => {
                const retry = request.retry!;
                close();
                onRetry(retry);
              }}
            >
              <Play size={13} fill="currentColor" aria-hidden="true" />
              Iniciar Minecraft ahora
            </button>
          )}
        </div>
      </div>
    );
  }

  const shown = installing !== null ? installProgressShown(installing, progress) : null;
  const detected = report?.installations.slice(0, 3) ?? [];
  const busy = installing !== null;
  return (
    <div className="flex flex-col gap-4 px-5 pb-5 pt-4" data-java-state={manualOnly ? 'manual' : busy ? 'installing' : 'offer'}>
      <div className="flex items-start gap-3 rounded-xl border border-warn/35 bg-warn/10 p-4">
        <AlertTriangle size={19} className="mt-px shrink-0 text-warn" aria-hidden="true" />
        <div className="min-w-0">
          <p className="text-[13px] font-semibold text-ink">
            {anyJava ? `Necesitas Java ${asked} para esta versión de Minecraft` : 'No se detectó Java instalado en tu equipo'}
          </p>
          <p className="mt-1 break-words text-xs leading-relaxed text-soft">
            {request.reason ||
              `Minecraft requiere Java para ejecutarse (Java 21 para 1.20.5+ y Java 17 para 1.18–1.20.4). Quarn puede descargar e instalar Eclipse Temurin Java ${request.major} automáticamente en segundos.`}
          </p>
        </div>
      </div>

      {manualOnly && (
        <p className="rounded-xl border border-line bg-inset px-4 py-3 text-xs leading-relaxed text-muted" data-java-manual-note>
          Quarn instala por sí mismo Java 8, 17 y 21. Descarga Java {required} desde la página oficial de Eclipse Temurin, instálalo y vuelve a jugar.
        </p>
      )}

      {detected.length > 0 && (
        <div>
          <p className="mb-2 text-[10px] font-semibold uppercase tracking-[0.14em] text-subtle">Java detectado actualmente</p>
          <ul className="flex flex-col gap-1.5">
            {detected.map((j) => (
              <li key={j.path} className="flex items-center gap-3 rounded-lg border border-line bg-inset px-3 py-2">
                <Coffee size={14} className="shrink-0 text-muted" aria-hidden="true" />
                <span className="shrink-0 text-xs font-semibold text-fg">{j.label}</span>
                <span className="min-w-0 flex-1 truncate text-right font-mono text-[11px] text-subtle" title={j.path}>
                  {j.path}
                </span>
              </li>
            ))}
          </ul>
        </div>
      )}

      {shown && (
        <div className="rounded-xl border border-accent/30 bg-accent/[0.07] p-4" data-java-progress>
          <div className="flex items-center gap-2.5 text-xs">
            <Loader2 size={14} className="quarn-accent-text shrink-0 animate-spin" aria-hidden="true" />
            <span className="min-w-0 flex-1 truncate font-medium text-fg">{shown.phase}</span>
            <span className="quarn-accent-text shrink-0 font-semibold tabular-nums">{shown.percent}%</span>
          </div>
          <div className="mt-2.5 h-1.5 overflow-hidden rounded-full bg-tint/[0.1]">
            <div className="quarn-accent-gradient h-full rounded-full transition-[width] duration-300" style={{ width: `${shown.percent}%` }} />
          </div>
        </div>
      )}

      <ErrorBox text={error} />

      <div className="flex flex-col gap-2">
        {!manualOnly && (
          <button type="button" className="sk-btn-primary h-10 w-full" disabled={busy} onClick={() => install(request.major)}>
            {installing === request.major ? <Loader2 size={15} className="animate-spin" /> : <Download size={15} />}
            Instalar Java {request.major} automáticamente (Recomendado)
          </button>
        )}
        <div className="flex gap-2">
          {!manualOnly && (
            <button type="button" className="sk-btn-secondary h-9 flex-1" disabled={busy} onClick={() => install(alternative)}>
              {installing === alternative && <Loader2 size={14} className="animate-spin" />}
              Instalar Java {alternative}
            </button>
          )}
          <button type="button" className={`${manualOnly ? 'sk-btn-primary h-10' : 'sk-btn-secondary h-9'} flex-1`} disabled={busy} onClick={manual}>
            <ExternalLink size={14} aria-hidden="true" />
            Descargar manual
          </button>
        </div>
        <button type="button" disabled={busy} onClick={close} className="mx-auto mt-1 text-xs font-medium text-muted underline-offset-4 hover:text-ink hover:underline disabled:cursor-not-allowed disabled:opacity-50">
          Recordármelo más tarde
        </button>
      </div>
    </div>
  );
}
