// The dashboard's session card: play time with the days of the week, the memory setting and
// the Java the launcher found (which opens the Java dialog).
import { AlertTriangle, CheckCircle2, Coffee, Cpu, Timer } from 'lucide-react';
import type { JavaStatus } from '../../api/types';
import { WEEKDAYS, playTimeText, weekdayIndex } from './dashboardText';

interface SessionCardProps {
  playSeconds: number;
  memoryGb: number;
  javaReport: JavaStatus | null;
  onOpenJavaPrompt: () => void;
}

const row = 'flex w-full items-center justify-between gap-3 rounded-xl border border-line bg-inset/60 px-3.5 py-2.5 text-[12px]';

export function SessionCard({ playSeconds, memoryGb, javaReport, onOpenJavaPrompt }: SessionCardProps) {
  const today = weekdayIndex(new Date());
  const java = javaReport?.installations?.[0] ?? null;
  return (
    <div className="sk-card flex flex-col gap-5 p-5" data-section="session">
      <div className="flex items-center justify-between">
        <h2 className="text-[15px] font-semibold text-ink">Telemetría de sesión</h2>
        <span className="quarn-accent-soft quarn-accent-text flex h-8 w-8 items-center justify-center rounded-lg">
          <Timer size={15} />
        </span>
      </div>
      <div>
        <p className="font-display text-[36px] font-bold leading-none tracking-tight text-ink" data-play-time>
          {playTimeText(playSeconds)}
        </p>
        <p className="mt-1.5 text-[12px] text-muted">Tiempo jugado esta semana</p>
      </div>
      <div className="grid grid-cols-7 gap-2" data-week>
        {WEEKDAYS.map((day, index) => {
          const isToday = index === today;
          const lit = isToday && playSeconds > 0;
          return (
            <div key={day} className="flex flex-col items-center gap-2">
              <span className={`text-[10px] font-semibold ${isToday ? 'quarn-accent-text' : 'text-subtle'}`} data-today={isToday ? 'true' : undefined}>
                {day}
              </span>
              <span className="flex h-12 w-3 items-end overflow-hidden rounded-full bg-tint/[0.07]">
                <span
                  data-lit={lit ? 'true' : 'false'}
                  className={`w-full rounded-full transition-[height] duration-500 ${
                    lit ? 'h-full bg-gradient-to-t from-sky-400 to-indigo-500 shadow-[0_0_14px_rgba(56,189,248,0.7)]' : 'h-0'
                  }`}
                />
              </span>
            </div>
          );
        })}
      </div>
      <div className="flex flex-col gap-2">
        <div className={row}>
          <span className="flex items-center gap-2 text-soft">
            <Cpu size={14} className="text-muted" />
            RAM asignada
          </span>
          <span className="font-semibold text-ink" data-ram>
            {memoryGb} GB
          </span>
        </div>
        <button type="button" onClick={onOpenJavaPrompt} className={`${row} transition-colors hover:border-accent/45`} data-java-row>
          <span className="flex items-center gap-2 text-soft">
            <Coffee size={14} className="text-muted" />
            Motor nativo Quarn · Java
          </span>
          {java ? (
            <span className="flex items-center gap-1.5 font-semibold text-success">
              <CheckCircle2 size={14} />
              Java {java.majorVersion}
            </span>
          ) : (
            <span className="flex items-center gap-1.5 font-semibold text-warn">
              <AlertTriangle size={14} />
              Instalar
            </span>
          )}
        </button>
      </div>
    </div>
  );
}
