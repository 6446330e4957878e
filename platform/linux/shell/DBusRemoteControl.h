#pragma once
// The remote control on the session bus: interface org.ondrala.Ondrala1 on
// /org/ondrala/Ondrala, under the name the program holds as its single
// instance (data/org.ondrala.Ondrala1.xml describes it, installed under
// share/dbus-1/interfaces). Session bus only, so only the user's own
// programs reach it. Methods take no arguments: nothing a caller sends can
// reach a path or a command.
#include "platform/RemoteControl.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>

namespace ondrala::linux_shell {

inline constexpr const char* remoteObjectPath = "/org/ondrala/Ondrala";
inline constexpr const char* remoteInterface = "org.ondrala.Ondrala1";
inline constexpr const char* remoteFailedError = "org.ondrala.Ondrala1.Error.Failed";

class DBusRemoteControl;

// The exported object. Qt gives a call's context (where an error reply goes)
// to the object an adaptor belongs to, not to the adaptor.
class RemoteObject : public QObject, public QDBusContext {
    Q_OBJECT
};

// What Qt exports: the methods and properties, answered by the control.
class OndralaAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ondrala.Ondrala1")
    Q_PROPERTY(bool Live READ live)
    Q_PROPERTY(QString Backdrop READ backdrop)
    Q_PROPERTY(QString FollowOBS READ followOBS)
  public:
    OndralaAdaptor(RemoteObject* object, DBusRemoteControl& control);
    bool live() const;
    QString backdrop() const;
    QString followOBS() const;

  public slots:
    void GoLive();
    void EndLive();
    void Toggle();

  private:
    void answer(const std::function<Status()>& command);
    RemoteObject& object_;
    DBusRemoteControl& control_;
};

class DBusRemoteControl : public RemoteControl {
  public:
    explicit DBusRemoteControl(QDBusConnection bus);
    ~DBusRemoteControl() override;
    Status serve(Commands commands) override;
    void publish(const RemoteState& state) override;

  private:
    friend class OndralaAdaptor;
    QDBusConnection bus_;
    RemoteObject object_;
    Commands commands_;
    RemoteState state_;
    bool registered_ = false;
};

} // namespace ondrala::linux_shell
