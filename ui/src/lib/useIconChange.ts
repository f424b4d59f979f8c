// The change of an existing instance's icon, as the library's icon picker and the instance
// settings both offer it: an image of the user's own (asked for first; nothing happens without
// one) or one of the eight blocks. Each runs as the given request, with the handlers of its
// kind.
//
//   const icon = useIconChange(instance.id, request, {
//     image: { done: (u) => notify(imageUpdatedText(u)) },
//     block: { done: (_, shown) => shown && closeBlocks() },
//   });
//   <button onClick={icon.chooseImage}>…</button> <BlockPicker onPick={icon.chooseBlock} />
import { api } from '../api/client';
import type { Instance } from '../api/types';
import type { Request, RequestHandlers } from './useRequest';
import { pickOneFile } from '../shell';
import { INSTANCE_IMAGE_FILTER } from './instanceForm';

type Handlers = RequestHandlers<Instance>;

export const imageUpdatedText = (instance: Instance) => `Imagen actualizada para «${instance.name}».`;

export function useIconChange(instanceId: string, request: Request, handlers: { image: Handlers; block: Handlers }) {
  const chooseImage = async () => {
    if (request.busy) return;
    const path = await pickOneFile({ title: 'Seleccionar imagen para la instancia (.png, .jpg, .webp)', filters: [INSTANCE_IMAGE_FILTER] }).catch(
      () => null,
    );
    if (path) await request.run(() => api.instances.setCustomIcon(instanceId, path), handlers.image);
  };
  const chooseBlock = (icon: string) => {
    void request.run(() => api.instances.update({ id: instanceId, icon }), handlers.block);
  };
  return { chooseImage, chooseBlock };
}
