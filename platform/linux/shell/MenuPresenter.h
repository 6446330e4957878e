#pragma once
// Shows the core's menu data in one QMenu that lives as long as the tray icon.
//
// The QMenu is never replaced: xfce4-panel ignores the NewMenu signal that a
// new QMenu causes and keeps showing a dead copy. When the new data has the
// same shape as what is shown (the usual case: a redraw changes titles, icons
// and check marks only), the actions are updated in place, which keeps their
// D-Bus ids and tells the panel through ItemsPropertiesUpdated; otherwise the
// menu is cleared and refilled (LayoutUpdated).
#include "platform/Menu.h"

#include <QColor>
#include <QObject>
#include <functional>

class QAction;
class QMenu;

namespace ondrala::linux_shell {

class MenuPresenter : public QObject {
  public:
    // Receives a copy of the chosen item's data, from the event loop once the
    // click has been handled (so the handler may replace the menu).
    using Handler = std::function<void(const MenuItem&)>;

    MenuPresenter(QMenu& menu, QColor iconForeground, Handler handler);

    void show(const Menu& data);

    // The item data kept with an action, or nullptr for an action this
    // presenter did not make.
    static const MenuItem* itemOf(const QAction* action);

  private:
    void refill(QMenu& menu, const Menu& data);
    void update(QMenu& menu, const Menu& data);
    void apply(QAction& action, const MenuItem& item);
    void choose(QAction& action);

    QMenu& menu_;
    QColor iconForeground_;
    Handler handler_;
};

// The key sequence for a key equivalent and modifier mask: the Command
// modifier becomes Ctrl. Empty for an empty key equivalent.
QString shortcutText(const std::string& keyEquivalent, std::uint32_t modifierMask);

} // namespace ondrala::linux_shell
