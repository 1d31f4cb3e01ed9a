#pragma once
// Brings the pages back when their shared renderer ends: each page is loaded
// again, unless the renderer keeps ending (RendererRestarts). Then every page
// stays down, the user is told once (onGaveUp: a tray notification with the
// tray's "Reload" entry) and reloadAll() brings them all back and starts the
// count afresh. UI thread.
#include <QPointer>
#include <functional>
#include <vector>

#include "app/app_window.hpp"
#include "core/renderer_restarts.hpp"

namespace corvane {

class PageRecovery {
 public:
  void watch(AppWindow& window);
  void reloadAll();
  std::function<void()> onGaveUp;

 private:
  void rendererEnded(AppWindow& window, qint64 rendererPid);
  RendererRestarts restarts_;
  std::vector<QPointer<AppWindow>> windows_;
};

}  // namespace corvane
