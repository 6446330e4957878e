#pragma once
// The desktop's status area, where the program's one tray icon lives.
#include "platform/StatusBar.h"
#include "platform/linux/shell/MenuPresenter.h"

#include <QColor>

namespace ondrala::linux_shell {

class TrayStatusBar : public StatusBar {
  public:
    // `handler` receives every chosen menu item (see MenuPresenter).
    TrayStatusBar(QColor panelForeground, MenuPresenter::Handler handler)
        : panelForeground_(panelForeground), handler_(std::move(handler)) {}

    // The width is the panel's: a tray slot is always a square.
    std::unique_ptr<StatusItem> statusItemWithLength(double length) override;

  private:
    QColor panelForeground_;
    MenuPresenter::Handler handler_;
};

} // namespace ondrala::linux_shell
