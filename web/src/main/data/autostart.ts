// Start at login, through the host's autostart entry.
import * as host from '../../shared/host';

/** Applies the switch; resolves to whether the entry is in place afterwards. */
export async function applyAutoStart(enabled: boolean): Promise<boolean> {
  try {
    if (enabled) await host.autostartEnable();
    else await host.autostartDisable();
    return await host.autostartIsEnabled();
  } catch (e) {
    console.error('Autostart change failed:', e);
    return false;
  }
}
