/*
 * Translates between addressed desktop settings and xfconf's channels and properties. A read
 * groups the addresses by channel, fetches one folder per channel in a single round, then picks
 * the values out in the caller's order. Single writes and resets go straight to the client, while
 * a list of changes is sent in batches that keep its order. Values pass through the two conversion
 * functions, which have to agree so that a recorded value goes back with a fitting type.
 */
#include "platform/linux/desktop/xfce/XfconfSettings.h"

#include <map>

namespace ondrala::linux_desktop {

namespace {

// The deepest folder holding every property of `properties`.
QString commonBase(const std::vector<QString>& properties) {
    // Needs at least one property. The base shrinks to the prefix shared with each property in
    // turn, then is cut at its last slash, as a shared prefix may end inside a name:
    // "/backdrop/image" and "/backdrop/images" share "/backdrop/image", which gives "/backdrop".
    // "/a/x" and "/b/y" share only "/", which stays as it is.
    QString base = properties.front();
    for (const QString& property : properties) {
        int length = 0;
        while (length < base.size() && length < property.size() && base[length] == property[length])
            ++length;
        base.truncate(length);
    }
    const int slash = base.lastIndexOf('/');
    return slash <= 0 ? QStringLiteral("/") : base.left(slash);
}

} // namespace

SettingValue settingFromXfconf(const QVariant& value) {
    switch (value.userType()) {
    case QMetaType::QVariantList: {
        SettingValue items = SettingValue::array();
        // Each item becomes a real, whatever number type it came in.
        for (const QVariant& item : value.toList())
            items.push_back(item.toDouble());
        return items;
    }
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return value.toLongLong();
    }
}

QVariant xfconfFromSetting(const SettingValue& value) {
    if (value.is_array()) {
        QVariantList items;
        // Whole numbers in the list are sent as reals too: a colour of 1, 0, 0 goes out as 1.0,
        // 0.0, 0.0.
        for (const auto& item : value)
            items.push_back(item.get<double>());
        return items;
    }
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean())
        return value.get<bool>();
    // Tested before the integer fallback, so that a real such as 1.0 stays a double and 0.5 is not
    // cut to 0.
    if (value.is_number_float())
        return value.get<double>();
    return static_cast<int>(value.get<long long>());
}

Result<std::vector<SettingRead>>
XfconfSettings::read(const std::vector<SettingAddress>& addresses) {
    std::map<QString, std::vector<QString>> byChannel;
    // A channel gets its entry together with its first property, so no list handed to commonBase()
    // is empty.
    for (const auto& address : addresses)
        byChannel[QString::fromStdString(address.group)].push_back(
            QString::fromStdString(address.key));
    // Every channel asked at once: one wait for all of them.
    std::vector<std::pair<QString, QString>> asked;
    for (const auto& [channel, properties] : byChannel)
        asked.emplace_back(channel, commonBase(properties));
    std::vector<XfconfClient::Properties> answers = xfconf_.getAllOf(asked);
    std::map<QString, XfconfClient::Properties> channels;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        // One failed channel fails the whole read; an empty value in the result thus means that
        // xfconf answered and has no such property.
        if (!answers[i].status)
            return answers[i].status; // not answering: unknown, not absent
        channels.emplace(asked[i].first, std::move(answers[i]));
    }
    std::vector<SettingRead> values;
    for (const auto& address : addresses) {
        // at() finds an entry for each address, since the channels were collected from these same
        // addresses. An address given twice is answered twice.
        const auto& found = channels.at(QString::fromStdString(address.group)).values;
        const auto value = found.find(QString::fromStdString(address.key));
        values.push_back(value != found.end() ? SettingRead(settingFromXfconf(value->second))
                                              : std::nullopt);
    }
    return values;
}

Status XfconfSettings::write(const SettingAddress& address, const SettingValue& value) {
    return xfconf_.set(QString::fromStdString(address.group), QString::fromStdString(address.key),
                       xfconfFromSetting(value));
}

Status XfconfSettings::reset(const SettingAddress& address) {
    return xfconf_.reset(QString::fromStdString(address.group),
                         QString::fromStdString(address.key));
}

std::vector<Status> XfconfSettings::change(const std::vector<SettingWrite>& writes) {
    // One batch per run of one channel, all sent before any reply is waited
    // for: the bus keeps the order of one connection's messages, so xfconfd
    // applies them in the order given, whichever channel each is for.
    std::vector<XfconfClient::Batch> batches;
    std::size_t start = 0;
    while (start < writes.size()) {
        const std::string& group = writes[start].first.group;
        XfconfClient::Batch& batch = batches.emplace_back(QString::fromStdString(group));
        std::size_t end = start;
        // Only neighbours share a batch: channels A, A, B, A make three batches, of two, one and
        // one. Gathering all of A's changes into one would send the last ahead of B's.
        for (; end < writes.size() && writes[end].first.group == group; ++end) {
            const QString property = QString::fromStdString(writes[end].first.key);
            // A write without a value stands for a reset.
            if (writes[end].second)
                batch.set(property, xfconfFromSetting(*writes[end].second));
            else
                batch.reset(property);
        }
        start = end;
    }
    std::vector<Status> results;
    // Batches finish in the order they were filled, so status i belongs to writes[i].
    for (XfconfClient::Batch& batch : batches) {
        for (Status& status : batch.finish())
            results.push_back(std::move(status));
    }
    return results;
}

void XfconfSettings::changed() {
    // Calling an empty std::function would throw.
    if (upkeep_)
        upkeep_();
}

} // namespace ondrala::linux_desktop
