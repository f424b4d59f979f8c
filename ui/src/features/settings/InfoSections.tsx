// The sections of the settings dialog that hold switches and information only.
import { HardDrive, Info, Lock, Users } from 'lucide-react';
import { Logo } from '../../components/Logo';
import { SelectField } from '../../components/SelectField';
import type { Settings } from '../../lib/settings';
import { Group, InfoPanel, Path, SwitchRow } from './parts';

type Change = <K extends keyof Settings>(field: K, value: Settings[K]) => void;

interface SectionProps {
  settings: Settings;
  change: Change;
}

const STARTUP_SWITCHES = [
  ['Abrir al iniciar el sistema', 'Abrir Quarn Launcher automáticamente al encender tu ordenador', 'launchOnStartup'],
  ['Iniciar minimizado', 'Abrir el launcher en segundo plano sin interrumpir', 'startMinimized'],
  ['Minimizar a la bandeja', 'Mantener la aplicación en la bandeja al cerrar la ventana', 'minimizeToTray'],
  ['Minimizar al iniciar', 'Ocultar el launcher cuando se inicie una instancia de Minecraft', 'minimizeOnLaunch'],
] as const;

export function GeneralSection({ settings, change }: SectionProps) {
  return (
    <div className="flex flex-col gap-6">
      <Group
        title="Idioma"
        description="Elige tu idioma preferido"
        aside={
          <SelectField wrapperClassName="w-40" aria-label="Idioma" value={settings.language} onChange={(e) => change('language', e.target.value)}>
            <option value="es">Español</option>
            <option value="en">English</option>
          </SelectField>
        }
      />
      <Group title="Aplicación">
        <div className="flex flex-col gap-2">
          {STARTUP_SWITCHES.map(([title, description, field]) => (
            <SwitchRow key={field} title={title} description={description} on={settings[field]} onChange={(on) => change(field, on)} />
          ))}
        </div>
      </Group>
    </div>
  );
}

export function FriendsSection() {
  return (
    <InfoPanel icon={Users} title="Lista de amigos local">
      Puedes gestionar tus compañeros desde el panel deslizable de Amigos en la barra lateral izquierda.
    </InfoPanel>
  );
}

export function StorageSection() {
  return (
    <InfoPanel icon={HardDrive} title="Almacenamiento aislado por instancia">
      <p>
        Cada instancia se guarda de forma independiente en <Path>app_data_dir/instances/&lt;uuid&gt;/</Path>, con sus propias carpetas{' '}
        <Path>mods/</Path>, <Path>saves/</Path>, <Path>resourcepacks/</Path> y <Path>shaderpacks/</Path>.
      </p>
      <p className="mt-2">
        El núcleo compartido de librerías y assets (<Path>minecraft_core/</Path>) lo reutilizan todas las instancias y se valida siempre
        con SHA-1.
      </p>
    </InfoPanel>
  );
}

export function PrivacySection({ settings, change }: SectionProps) {
  return (
    <div className="flex flex-col gap-3">
      <SwitchRow
        title="Desactivar telemetría"
        description="Quarn Launcher no envía analíticas ni rastrea tu actividad"
        on={settings.telemetryDisabled}
        onChange={(on) => change('telemetryDisabled', on)}
      />
      <InfoPanel icon={Lock} title="Tokens de Microsoft protegidos">
        <p data-secret-store-note>
          Los tokens oficiales de Microsoft se guardan cifrados únicamente en el almacén de credenciales nativo del sistema: Linux Secret
          Service, el llavero de tu escritorio. Solo el motor nativo de Quarn los lee y escribe; nunca llegan a la vista web.
        </p>
      </InfoPanel>
    </div>
  );
}

export function NotificationsSection({ settings, change }: SectionProps) {
  return (
    <SwitchRow
      title="Notificaciones del launcher"
      description="Mostrar avisos al completar descargas, instalar modpacks o detectar crashes"
      on={settings.notificationsEnabled}
      onChange={(on) => change('notificationsEnabled', on)}
    />
  );
}

export function AboutSection({ appVersion }: { appVersion: string }) {
  return (
    <div className="flex flex-col gap-4">
      <div className="flex items-center gap-4 rounded-xl border border-line bg-inset/50 p-5">
        <Logo size={56} />
        <div className="min-w-0">
          <p className="font-display text-lg font-bold text-ink">Quarn Launcher v{appVersion}</p>
          <p className="mt-1 text-xs leading-relaxed text-soft">
            Motor nativo en C++20 con descargas paralelas verificadas (SHA-1/SHA-512), compatible con Vanilla, Fabric, Forge, NeoForge y
            Quilt, e integración directa con Modrinth.
          </p>
        </div>
      </div>
      <p className="flex items-center gap-2 text-xs text-muted">
        <Info size={14} className="shrink-0" aria-hidden="true" />
        Proyecto independiente. No afiliado ni respaldado por Mojang AB ni Microsoft.
      </p>
    </div>
  );
}
