// The frame every dialog sits in, on a backdrop over the whole window. Closing (close button,
// Escape, a press on the backdrop itself) only asks the caller, which may refuse while a
// request is under way. The open dialog holds the keyboard focus.
import { useId, useRef, type ReactNode } from 'react';
import { motion } from 'motion/react';
import { X } from 'lucide-react';
import { presets, useReducedMotionFlag } from '../lib/motion';
import { Backdrop } from './Backdrop';
import { useEscapeKey } from '../lib/useEscapeKey';
import { useFocusTrap } from '../lib/useFocusTrap';
import { useLeaving } from '../lib/useLeaving';
import { IconButton } from './IconButton';

interface ModalProps {
  open: boolean;
  title: string;
  subtitle?: string;
  wide?: boolean;
  /**
   * Size classes of a dialog that draws its own header and scrolling parts; the frame then
   * adds no header and names the dialog by its title.
   */
  ownLayout?: string;
  /** Stacking class from `LAYER` for the shell's dialogs that lie above others. */
  layer?: string;
  onClose: () => void;
  children?: ReactNode;
}

export function Modal({ open, ...rest }: ModalProps) {
  const reduced = useReducedMotionFlag();
  const { shown, leaving } = useLeaving(open, reduced ? 0 : 0.16);
  return shown ? <ModalFrame leaving={leaving} {...rest} /> : null;
}

type FrameProps = Omit<ModalProps, 'open'> & { leaving: boolean };

function ModalFrame({ title, subtitle, wide = false, ownLayout, layer, onClose, children, leaving }: FrameProps) {
  const reduced = useReducedMotionFlag();
  const titleId = useId();
  const panelRef = useRef<HTMLDivElement>(null);
  useEscapeKey(!leaving, onClose);
  useFocusTrap(panelRef, !leaving);

  const panel = reduced ? presets.instantaneous : presets.dialog;
  return (
    <Backdrop
      leaving={leaving}
      layer={layer}
      className="quarn-modal-backdrop select-none bg-black/70"
      label={ownLayout ? title : undefined}
      labelledBy={ownLayout ? undefined : titleId}
      onPress={onClose}
    >
      <motion.div
        ref={panelRef}
        tabIndex={-1}
        className={`quarn-modal-panel relative flex max-h-full w-full flex-col overflow-hidden rounded-2xl border border-line bg-surface/95 text-fg shadow-[0_28px_80px_-20px_rgba(0,0,0,0.85),inset_0_1px_0_rgba(255,255,255,0.06)] outline-none backdrop-blur-xl ${
          ownLayout ?? (wide ? 'max-w-2xl' : 'max-w-md')
        }`}
        initial={panel.initial}
        animate={leaving ? panel.exit : panel.animate}
      >
        {ownLayout ? (
          children
        ) : (
          <>
            <div className="flex items-start gap-3 border-b border-divider px-5 py-4">
              <div className="min-w-0 flex-1">
                <h2 id={titleId} className="truncate text-[15px] font-semibold text-ink">
                  {title}
                </h2>
                {subtitle && <p className="mt-0.5 truncate text-xs text-muted">{subtitle}</p>}
              </div>
              <IconButton label="Cerrar" onClick={onClose} className="-mr-1 h-8 w-8">
                <X size={16} />
              </IconButton>
            </div>
            <div className="min-h-0 flex-1 overflow-y-auto">{children}</div>
          </>
        )}
      </motion.div>
    </Backdrop>
  );
}
