// The east edge, south edge and corner handle of a free panel.
import type { Axis, FreeWindow } from './freeWindow';

const ZONES: { axis: Axis; className: string; label: string }[] = [
  { axis: 'horizontal', className: 'overlay-resize-east', label: 'Resize width' },
  { axis: 'vertical', className: 'overlay-resize-south', label: 'Resize height' },
  { axis: 'both', className: 'overlay-resize-corner', label: 'Resize panel' },
];

export function ResizeZones({ free }: { free: FreeWindow }) {
  return (
    <>
      {ZONES.map((z) => (
        <div
          key={z.axis}
          className={`overlay-resize ${z.className}`}
          title={z.label}
          aria-label={z.label}
          role="separator"
          onPointerDown={(e) => {
            e.stopPropagation();
            free.beginResize(e.nativeEvent, z.axis, e.currentTarget);
          }}
        />
      ))}
    </>
  );
}
