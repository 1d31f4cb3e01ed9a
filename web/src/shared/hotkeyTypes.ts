// The binding records shared by the host bridge and the key model.
export interface HotkeyBinding {
  vk: number;
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  win: boolean;
  scanCode?: number | null;
}

export interface AppHotkeys {
  transcribe: HotkeyBinding;
  askAi: HotkeyBinding;
  transform: HotkeyBinding;
}
