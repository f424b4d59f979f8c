// The new instance's icon: a square button that opens a popover of the eight blocks and
// the choice of an image file, read by the back end only when the instance is created.
import { useEffect, useRef, useState } from 'react';
import { AnimatePresence, motion } from 'motion/react';
import { Image as ImageIcon, Upload, X } from 'lucide-react';
import { BlockIcon } from '../../components/BlockIcon';
import { BlockPicker } from '../../components/BlockPicker';
import { fileNameOf, INSTANCE_IMAGE_FILTER } from '../../lib/instanceForm';
import { instant, useReducedMotionFlag } from '../../lib/motion';
import { pickOneFile } from '../../shell';

interface IconChooserProps {
  block: string;
  imagePath: string | null;
  onBlock: (block: string) => void;
  onImage: (path: string | null) => void;
}

export function IconChooser({ block, imagePath, onBlock, onImage }: IconChooserProps) {
  const [open, setOpen] = useState(false);
  const reduced = useReducedMotionFlag();
  const wrapper = useRef<HTMLDivElement>(null);

  // A press anywhere else closes the popover.
  useEffect(() => {
    if (!open) return;
    const onPress = (e: PointerEvent) => {
      if (wrapper.current && !wrapper.current.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener('pointerdown', onPress, true);
    return () => window.removeEventListener('pointerdown', onPress, true);
  }, [open]);

  const upload = async () => {
    const path = await pickOneFile({ title: 'Elegir imagen de instancia (.png, .jpg, .webp)', filters: [INSTANCE_IMAGE_FILTER] }).catch(() => null);
    if (!path) return;
    onImage(path);
    setOpen(false);
  };

  return (
    <div ref={wrapper} className="relative flex w-[84px] shrink-0 flex-col items-center">
      <span className="mb-1.5 self-start text-xs font-semibold text-soft">Icono</span>
      <button
        type="button"
        aria-label="Elegir icono o imagen PNG"
        title="Elegir icono o imagen PNG"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        data-icon-choice={imagePath ? 'image' : block}
        className={`flex h-[84px] w-[84px] flex-col items-center justify-center gap-1 overflow-hidden rounded-2xl border bg-inset transition-colors ${
          open ? 'quarn-accent-border' : 'border-line hover:border-accent/50'
        }`}
      >
        {imagePath ? (
          <>
            <ImageIcon size={22} className="quarn-accent-text" aria-hidden="true" />
            <span className="w-full truncate px-1.5 text-center text-[10px] font-medium text-soft" title={fileNameOf(imagePath)}>
              {fileNameOf(imagePath)}
            </span>
          </>
        ) : (
          <BlockIcon icon={block} size={52} />
        )}
      </button>
      {imagePath && (
        <button
          type="button"
          title="Volver a bloque 3D"
          onClick={() => onImage(null)}
          className="mt-1.5 inline-flex items-center gap-1 text-[11px] font-semibold text-muted hover:text-error"
        >
          <X size={11} aria-hidden="true" />
          Quitar PNG
        </button>
      )}
      <AnimatePresence>
        {open && (
          <motion.div
            role="dialog"
            aria-label="Bloques 3D"
            initial={reduced ? { opacity: 0 } : { opacity: 0, y: -6, scale: 0.97 }}
            animate={{ opacity: 1, y: 0, scale: 1 }}
            exit={reduced ? { opacity: 0, transition: instant } : { opacity: 0, y: -4, transition: { duration: 0.12 } }}
            transition={reduced ? instant : undefined}
            style={{ transformOrigin: 'top left' }}
            className="absolute left-0 top-[112px] z-20 w-[264px] rounded-2xl border border-line bg-surface p-3 shadow-[0_24px_60px_-20px_rgba(0,0,0,0.7)]"
          >
            <p className="mb-2.5 text-[10px] font-semibold uppercase tracking-[0.14em] text-subtle">Bloques 3D</p>
            <BlockPicker
              selected={imagePath ? null : block}
              size={34}
              onPick={(b) => {
                onBlock(b);
                setOpen(false);
              }}
            />
            <div className="my-3 h-px bg-divider" />
            <button type="button" onClick={upload} className="sk-btn-secondary w-full">
              <Upload size={14} aria-hidden="true" />
              Subir imagen (.png / .jpg)
            </button>
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}
