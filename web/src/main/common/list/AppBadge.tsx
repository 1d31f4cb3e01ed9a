// The application a record was made in: its profile's icon and label, the
// label as tooltip. An id that no profile knows shows the "generic" profile.
import { profileById } from '../../engine/text';
import './list.css';

export function AppBadge({ app }: { app: string }) {
  const profile = profileById(app);
  return (
    <span className="app-badge" title={profile.label}>
      <img
        src={profile.icon}
        alt=""
        onError={(e) => {
          e.currentTarget.style.display = 'none';
        }}
      />
      {profile.label}
    </span>
  );
}
