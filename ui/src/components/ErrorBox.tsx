import { AlertCircle } from 'lucide-react';

/** A dialog's error text, shown unchanged; nothing when there is none. */
export function ErrorBox({ text, className = '' }: { text: string; className?: string }) {
  if (!text) return null;
  return (
    <div
      role="alert"
      data-error-box
      className={`flex items-start gap-2.5 rounded-xl border border-error/35 bg-error/10 px-3.5 py-2.5 text-xs leading-relaxed text-error ${className}`}
    >
      <AlertCircle size={15} className="mt-px shrink-0" aria-hidden="true" />
      <span className="min-w-0 flex-1 break-words">{text}</span>
    </div>
  );
}
