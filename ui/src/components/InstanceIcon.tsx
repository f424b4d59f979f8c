import { BlockIcon } from './BlockIcon';

interface InstanceIconProps {
  icon: string | null | undefined;
  customImage?: string | null;
  name: string;
  size?: number;
  className?: string;
}

/** The instance's own picture when it has one, else its block. */
export function InstanceIcon({ icon, customImage, name, size = 36, className = '' }: InstanceIconProps) {
  if (customImage) {
    return (
      <img
        src={customImage}
        alt={name}
        width={size}
        height={size}
        draggable={false}
        className={`shrink-0 rounded-lg object-cover ${className}`}
        style={{ width: size, height: size }}
      />
    );
  }
  return <BlockIcon icon={icon === 'custom' ? null : icon} size={size} className={className} />;
}
