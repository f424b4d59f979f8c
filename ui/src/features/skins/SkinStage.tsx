// The 3D preview: a player model on WebGL that turns when dragged and zooms with the wheel.
// The 3D library is loaded only when the studio opens (a chunk of its own), and the viewer,
// its camera control and its WebGL context are released when the studio closes. It draws only
// what can be seen (./frameLoop.ts).
import { useEffect, useImperativeHandle, useRef, useState, type Ref } from 'react';
import { Loader2 } from 'lucide-react';
import { useViewEntered } from '../../lib/motion';
import { createFrameLoop, playAnimation, type FrameLoop } from './frameLoop';
import type { SkinAnimation } from './useSkinStudio';
import type { SkinModel } from './builtins';

type SkinView3d = typeof import('skinview3d');
type Viewer = InstanceType<SkinView3d['SkinViewer']>;

export const VIEWER_ERROR = 'No se pudo inicializar el visor 3D WebGL.';
const BASE_ZOOM = 0.85;
const STAGE_HEIGHT = 360;
const MIN_WIDTH = 220;

export interface SkinStageHandle {
  resetCamera: () => void;
}

interface SkinStageProps {
  image: string;
  model: SkinModel;
  animation: SkinAnimation;
  ref?: Ref<SkinStageHandle>;
}

type Status = 'loading' | 'ready' | 'error';

// Tells whether anybody can see the canvas: the page is visible (not minimised or out of sight)
// and the canvas is within the window. Answers the function that stops watching.
function watchSeen(canvas: HTMLCanvasElement, onSeen: (seen: boolean) => void): () => void {
  let onScreen = true;
  const update = () => onSeen(onScreen && document.visibilityState === 'visible');
  const intersection = new IntersectionObserver((entries) => {
    onScreen = entries[entries.length - 1].isIntersecting;
    update();
  });
  intersection.observe(canvas);
  document.addEventListener('visibilitychange', update);
  update();
  return () => {
    intersection.disconnect();
    document.removeEventListener('visibilitychange', update);
  };
}

const afterNextPaint = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve)));

export function SkinStage({ image, model, animation, ref }: SkinStageProps) {
  const stageRef = useRef<HTMLDivElement>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const live = useRef<{ lib: SkinView3d; viewer: Viewer; frames: FrameLoop } | null>(null);
  const [status, setStatus] = useState<Status>('loading');
  // The image last handed to the model (read by tests and the screenshots of the studio).
  const [shown, setShown] = useState<string | null>(null);

  useImperativeHandle(ref, () => ({
    resetCamera: () => {
      if (!live.current) return;
      live.current.viewer.zoom = BASE_ZOOM;
      live.current.frames.invalidate();
    },
  }));

  const entered = useViewEntered();

  useEffect(() => {
    // The WebGL context takes the page's thread for a while: the studio is painted and has
    // finished rising in first, so that switching to it never waits for the 3D view.
    if (!entered) return;
    let left = false;
    let observer: ResizeObserver | null = null;
    let stopWatching = () => {};
    Promise.all([import('skinview3d'), afterNextPaint()]).then(
      ([lib]) => {
        const canvas = canvasRef.current;
        const stage = stageRef.current;
        if (left || !canvas || !stage) return;
        let viewer: Viewer;
        try {
          // the viewer's own loop would draw every frame of the display: ours draws what is seen
          viewer = new lib.SkinViewer({ canvas, width: 280, height: STAGE_HEIGHT, zoom: BASE_ZOOM, renderPaused: true });
        } catch {
          setStatus('error');
          return;
        }
        viewer.controls.enableRotate = true;
        viewer.controls.enablePan = false;
        viewer.controls.enableZoom = true;
        const frames = createFrameLoop((seconds) => {
          if (seconds > 0) viewer.animation?.update(viewer.playerObject, seconds);
          viewer.controls.update();
          viewer.render();
        });
        // a drag or a turn of the wheel moves the camera
        viewer.controls.addEventListener('change', frames.invalidate);
        const fit = () => {
          viewer.setSize(Math.max(MIN_WIDTH, Math.floor(stage.clientWidth)), STAGE_HEIGHT);
          frames.invalidate();
        };
        fit();
        observer = new ResizeObserver(fit);
        observer.observe(stage);
        stopWatching = watchSeen(canvas, frames.setSeen);
        live.current = { lib, viewer, frames };
        setStatus('ready');
      },
      () => {
        if (!left) setStatus('error');
      },
    );
    return () => {
      left = true;
      observer?.disconnect();
      stopWatching();
      const current = live.current;
      live.current = null;
      if (current) {
        current.frames.stop();
        current.viewer.controls.dispose();
        current.viewer.dispose();
        // dispose() keeps the context; the engine holds only a few, so give it back now
        current.viewer.renderer.forceContextLoss();
      }
    };
  }, [entered]);

  // A load that ends after a newer choice, or after the studio closed, is dropped; an image
  // that cannot be loaded leaves the previous skin on the model.
  useEffect(() => {
    if (status !== 'ready') return;
    let current = true;
    const img = new Image();
    img.crossOrigin = 'anonymous';
    img.onload = () => {
      const v = live.current?.viewer;
      if (!current || !v || v.disposed) return;
      v.loadSkin(img, { model: model === 'slim' ? 'slim' : 'default' });
      live.current?.frames.invalidate();
      setShown(image);
    };
    img.src = image;
    return () => {
      current = false;
      img.onload = null;
    };
  }, [status, image, model]);

  useEffect(() => {
    if (status !== 'ready' || !live.current) return;
    const { lib, viewer, frames } = live.current;
    viewer.animation = playAnimation(frames, animation, { walk: () => new lib.WalkingAnimation(), run: () => new lib.RunningAnimation() });
  }, [status, animation]);

  return (
    <div
      ref={stageRef}
      className="relative flex min-h-[360px] min-w-0 items-center justify-center overflow-hidden"
      data-viewer={status}
      data-viewer-skin={shown ?? ''}
    >
      <div aria-hidden="true" className="pointer-events-none absolute bottom-5 left-1/2 h-16 w-[62%] max-w-[260px] -translate-x-1/2">
        <div className="absolute inset-0 rounded-[50%] bg-accent/25 blur-2xl" />
        <div className="absolute inset-x-[14%] bottom-3 top-5 rounded-[50%] border border-accent/40 bg-accent/10 shadow-[0_0_26px_rgba(var(--quarn-accent-rgb),0.45)]" />
      </div>
      {status === 'error' ? (
        <p className="relative max-w-[240px] text-center text-[13px] leading-relaxed text-muted" data-viewer-error>
          {VIEWER_ERROR}
        </p>
      ) : (
        <canvas
          ref={canvasRef}
          aria-label="Vista previa 3D de la skin"
          className="relative cursor-grab active:cursor-grabbing"
          style={{ visibility: status === 'ready' ? 'visible' : 'hidden' }}
        />
      )}
      {status === 'loading' && <Loader2 size={22} className="absolute animate-spin text-muted" aria-hidden="true" />}
    </div>
  );
}
