// The sections of the settings dialog, in the order of its side list.
import { Bell, Coffee, HardDrive, Info, Palette, ShieldCheck, SlidersHorizontal, UserCog, Users, type LucideIcon } from 'lucide-react';

export type SectionId = 'general' | 'appearance' | 'friends' | 'java' | 'storage' | 'defaults' | 'privacy' | 'notifications' | 'about';

export interface SectionDef {
  id: SectionId;
  label: string;
  subtitle: string;
  icon: LucideIcon;
}

export const SECTIONS: SectionDef[] = [
  { id: 'general', label: 'General', subtitle: 'Ajustes y preferencias generales de la aplicación', icon: SlidersHorizontal },
  { id: 'appearance', label: 'Apariencia', subtitle: 'Personaliza el aspecto de tu aplicación', icon: Palette },
  { id: 'friends', label: 'Amigos', subtitle: 'Opciones del panel de amigos', icon: Users },
  { id: 'java', label: 'Java', subtitle: 'Ejecutable Java y memoria RAM para Minecraft', icon: Coffee },
  { id: 'storage', label: 'Almacenamiento', subtitle: 'Carpeta aislada de instancias y descargas verificadas', icon: HardDrive },
  { id: 'defaults', label: 'Opciones predeterminadas', subtitle: 'Valores predeterminados y configuración OAuth', icon: UserCog },
  { id: 'privacy', label: 'Privacidad', subtitle: 'Seguridad de tokens y control de datos', icon: ShieldCheck },
  { id: 'notifications', label: 'Notificaciones', subtitle: 'Alertas de descargas, instalaciones y crashes', icon: Bell },
  { id: 'about', label: 'Acerca de', subtitle: 'Información de Quarn Launcher', icon: Info },
];
