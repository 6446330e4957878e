/*
 * Makes each status item with its own copy of the panel colour and menu handler.
 */
#include "platform/linux/shell/TrayStatusBar.h"

#include "platform/linux/shell/TrayStatusItem.h"

namespace ondrala::linux_shell {

std::unique_ptr<StatusItem> TrayStatusBar::statusItemWithLength(double) {
    return std::make_unique<TrayStatusItem>(panelForeground_, handler_);
}

} // namespace ondrala::linux_shell
