// The dashboard's figures as the user reads them: play time, memory of an instance, the day
// of the week and the date an instance was last played.
import type { Instance } from '../../api/types';

export const WEEKDAYS = ['Lun', 'Mar', 'Mié', 'Jue', 'Vie', 'Sáb', 'Dom'];

/** "1h 1m" once there is an hour, else "0m". */
export function playTimeText(seconds: number): string {
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  return hours > 0 ? `${hours}h ${minutes}m` : `${minutes}m`;
}

/** Monday 0 to Sunday 6, in local time. */
export function weekdayIndex(date: Date): number {
  return (date.getDay() + 6) % 7;
}

/** The memory of an instance in GB: its own (one decimal when not whole) or the global setting. */
export function instanceMemoryText(instance: Pick<Instance, 'memoryMb'>, memoryGb: number): string {
  const mb = instance.memoryMb;
  if (mb === null || mb === undefined) return String(memoryGb);
  return mb % 1024 === 0 ? String(mb / 1024) : (mb / 1024).toFixed(1);
}

const dayMonth = new Intl.DateTimeFormat('es', { day: 'numeric', month: 'short' });

export function lastPlayedText(lastPlayed: number | null): string {
  return lastPlayed ? dayMonth.format(new Date(lastPlayed)) : 'Sin estrenar';
}
