#pragma once
// xfconf's settings over the session bus (org.xfce.Xfconf), in process: one
// call costs under a millisecond, where starting xfconf-query costs ~36 ms.
#include "platform/Status.h"

#include <QDBusPendingCall>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace ondrala::linux_desktop {

class XfconfClient {
  public:
    struct Value {
        Status status = Status::success(); // a failure other than "no such property"
        std::optional<QVariant> value;     // nullopt: the property does not exist
    };

    // Integers come back as int, strings as QString, arrays as a QVariantList.
    Value get(const QString& channel, const QString& property) const;
    // Creates the property when it does not exist. Arrays are given as a
    // QVariantList and sent as `av`, as xfconf stores them.
    Status set(const QString& channel, const QString& property, const QVariant& value);
    // Removes the property, so that its default applies again.
    Status reset(const QString& channel, const QString& property);
    struct Properties {
        Status status = Status::success();
        std::map<QString, QVariant> values; // by full property name
    };
    // Every property under `base` with its value, in one call; none is not a
    // failure.
    Properties getAll(const QString& channel, const QString& base) const;

    // getAll for several (channel, base) pairs, asked all at once and then
    // answered in the order given: one wait instead of one per channel.
    std::vector<Properties>
    getAllOf(const std::vector<std::pair<QString, QString>>& channelsAndBases) const;

    // Counts the changes this process has sent to xfconf (by any client):
    // a read kept for sharing is good only while it stays the same.
    static unsigned long changesSent();

    // Changes sent one after the other without waiting for each reply, then
    // all replies collected: a round trip per change (~0.7 ms each while
    // xfdesktop reacts) becomes one wait for the lot. xfconfd applies them in
    // the order sent, as the bus keeps the order of one connection's
    // messages.
    class Batch {
      public:
        explicit Batch(QString channel) : channel_(std::move(channel)) {}
        void set(const QString& property, const QVariant& value);
        void reset(const QString& property);
        // Waits for every reply: one status per change, in order.
        std::vector<Status> finish();

      private:
        QString channel_;
        std::vector<QDBusPendingCall> pending_;
    };
};

} // namespace ondrala::linux_desktop
