#pragma once
// The tray item's menu on the bus as com.canonical.dbusmenu, served from the
// event loop's thread (see MainLoopBus). The QMenu that MenuPresenter fills
// stays the model: its actions are read when a panel asks, and its changes,
// caught by an event filter on the menu and its submenus, are announced once
// per turn of the event loop: LayoutUpdated when entries came, went or moved,
// otherwise one ItemsPropertiesUpdated with every entry that changed.
#include "platform/linux/shell/tray/MainLoopBus.h"

#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <string>
#include <vector>

class QAction;

namespace ondrala::linux_shell {

class DBusMenuExport : public QObject {
  public:
    DBusMenuExport(MainLoopBus& bus, QMenu& menu, std::string path = "/MenuBar");
    ~DBusMenuExport() override;

    const std::string& path() const { return path_; }
    unsigned revision() const { return revision_; }
    // The entry's id on the bus (given the first time it is asked for); ids
    // stay with their actions for as long as they live.
    int idOf(QAction& action);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool handle(DBusMessage* call);
    void getLayout(DBusMessage* call);
    void getGroupProperties(DBusMessage* call);
    void getProperty(DBusMessage* call);
    void event(DBusMessage* call);
    void eventGroup(DBusMessage* call);
    void aboutToShow(DBusMessage* call);
    void aboutToShowGroup(DBusMessage* call);
    void properties(DBusMessage* call, bool all);

    // The event of `eventId` on entry `id`; false for an id that names none.
    bool happened(int id, const char* eventId);
    QAction* actionWithId(int id);
    QMenu* menuOf(int id);
    void watch(QMenu& menu);
    void changed(QAction* action);
    void structureChanged();
    void announce();

    MainLoopBus& bus_;
    QMenu& menu_;
    std::string path_;
    unsigned revision_ = 1;
    int lastId_ = 0;
    std::vector<QPointer<QMenu>> watched_;
    bool structureChanged_ = false;
    std::vector<QPointer<QAction>> changed_;
    QTimer announcer_;
};

} // namespace ondrala::linux_shell
