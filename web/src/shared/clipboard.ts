// Clipboard writes of the pages' copy buttons, through the host's clipboard
// (the system clipboard on every platform). Rejects with the host's error.
import { clipboardWriteText } from './host';

export async function copyText(text: string): Promise<void> {
  await clipboardWriteText(text);
}
