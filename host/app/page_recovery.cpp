#include "app/page_recovery.hpp"

#include <QDateTime>
#include <iostream>

namespace corvane {

void PageRecovery::watch(AppWindow& window) {
  windows_.emplace_back(&window);
  window.onRendererEnded = [this, w = &window](qint64 pid) { rendererEnded(*w, pid); };
}

void PageRecovery::rendererEnded(AppWindow& window, qint64 rendererPid) {
  switch (restarts_.ended(rendererPid, QDateTime::currentMSecsSinceEpoch())) {
    case RestartDecision::Reload:
      std::cerr << "Corvane: the renderer of the " << window.label().toStdString()
                << " page ended; loading the page again\n";
      window.reloadPage();
      return;
    case RestartDecision::GiveUpAndTell:
      std::cerr << "Corvane: the pages keep ending their renderer; not loading them again until "
                   "\"Reload\" is chosen in the tray menu\n";
      if (onGaveUp) onGaveUp();
      return;
    case RestartDecision::StayDown:
      return;
  }
}

void PageRecovery::reloadAll() {
  restarts_.reset();
  std::cerr << "Corvane: loading the pages again\n";
  for (const auto& window : windows_)
    if (window) window->reloadPage();
}

}  // namespace corvane
