#include "platform/linux/desktop/XfcePictures.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <set>

namespace ondrala::linux_desktop {

namespace {

const QString channel = QStringLiteral("xfce4-desktop");
constexpr int imageStyleStretched = 3;
constexpr int colorStyleSolid = 0;
// The properties besides the picture's path that going live changes.
const std::vector<QString> styleProperties = {
    QStringLiteral("image-style"), QStringLiteral("color-style"), QStringLiteral("rgba1")};
const QString lastImage = QStringLiteral("last-image");
const QString backdropBase = QStringLiteral("/backdrop");

QString monitorBase(const Screen& screen) {
    return QStringLiteral("/backdrop/screen0/monitor") + QString::fromStdString(screen.handle);
}

QString property(const QString& monitor, int workspace, const QString& name) {
    return monitor + QStringLiteral("/workspace") + QString::number(workspace) + '/' + name;
}

std::string recordKey(const QString& property) {
    return "xfconf:" + property.toStdString();
}

// xfconf values as kept in the record: null for a property that did not exist.
nlohmann::json toJson(const std::optional<QVariant>& value) {
    if (!value)
        return nullptr;
    switch (value->userType()) {
    case QMetaType::QVariantList: {
        nlohmann::json items = nlohmann::json::array();
        for (const QVariant& item : value->toList())
            items.push_back(item.toDouble());
        return items;
    }
    case QMetaType::QString:
        return value->toString().toStdString();
    case QMetaType::Bool:
        return value->toBool();
    case QMetaType::Double:
        return value->toDouble();
    default:
        return value->toLongLong();
    }
}

std::optional<QVariant> fromJson(const nlohmann::json& value) {
    if (value.is_null())
        return std::nullopt;
    if (value.is_array()) {
        QVariantList items;
        for (const auto& item : value)
            items.push_back(item.get<double>());
        return QVariant(items);
    }
    if (value.is_string())
        return QVariant(QString::fromStdString(value.get<std::string>()));
    if (value.is_boolean())
        return QVariant(value.get<bool>());
    if (value.is_number_float())
        return QVariant(value.get<double>());
    return QVariant(static_cast<int>(value.get<long long>()));
}

std::optional<QVariant> valueIn(const XfconfClient::Properties& properties, const QString& name) {
    const auto found = properties.values.find(name);
    if (found == properties.values.end())
        return std::nullopt;
    return found->second;
}

} // namespace

XfcePictures::XfcePictures(std::shared_ptr<RestoreRecord> record, std::shared_ptr<X11Connection> x,
                           std::shared_ptr<XfdesktopHealth> health)
    : record_(std::move(record)), x_(std::move(x)), health_(std::move(health)),
      snapshotOwner_(std::make_unique<QObject>()) {}

XfconfClient::Properties XfcePictures::backdropSettings() const {
    const auto now = std::chrono::steady_clock::now();
    if (snapshot_ && now - snapshotTaken_ < std::chrono::seconds(1))
        return *snapshot_;
    snapshot_.reset();
    XfconfClient::Properties read = xfconf_.getAll(channel, backdropBase);
    if (!read.status)
        return read;
    snapshot_ = read;
    snapshotTaken_ = now;
    QTimer::singleShot(0, snapshotOwner_.get(), [this] { snapshot_.reset(); });
    return read;
}

Status XfcePictures::settle(XfconfClient::Batch& changes) {
    Status result = changes.finish();
    if (!result) {
        snapshot_.reset();
        return result;
    }
    if (snapshot_) {
        for (const auto& [name, value] : changes.changes()) {
            if (value)
                snapshot_->values[name] = *value;
            else
                snapshot_->values.erase(name);
        }
    }
    return result;
}

void XfcePictures::setIfDifferent(XfconfClient::Batch& changes,
                                  const XfconfClient::Properties& backdrop, const QString& name,
                                  const QVariant& value) {
    // Every change makes xfdesktop redraw, and xfdesktop 4.18 can crash when a
    // picture load is cut short by the next change: change only what differs.
    const std::optional<QVariant> current = valueIn(backdrop, name);
    if (current && toJson(current) == toJson(value))
        return;
    changes.set(name, value);
}

XfcePictures::Workspaces XfcePictures::workspacesOf(const XfconfClient::Properties& backdrop,
                                                    const QString& monitor) const {
    Workspaces result;
    // In single-workspace mode one workspace's picture shows on all of them.
    const auto single = valueIn(backdrop, QStringLiteral("/backdrop/single-workspace-mode"));
    if (single && single->toBool()) {
        const auto number = valueIn(backdrop, QStringLiteral("/backdrop/single-workspace-number"));
        result.shown = number ? number->toInt() : 0;
        result.all = {result.shown};
        return result;
    }
    std::set<int> all;
    if (x_) {
        if (auto count = x_->numberOfDesktops())
            for (int k = 0; k < static_cast<int>(*count); ++k)
                all.insert(k);
        if (auto current = x_->currentDesktop())
            result.shown = static_cast<int>(*current);
    }
    // Workspaces that have settings already (xfdesktop writes four at its first
    // start) may come into use when the user adds workspaces.
    static const QRegularExpression workspaceKey(QStringLiteral("^/workspace(\\d+)/"));
    const QString prefix = monitor + '/';
    for (auto it = backdrop.values.lower_bound(prefix);
         it != backdrop.values.end() && it->first.startsWith(prefix); ++it) {
        const auto match = workspaceKey.match(it->first.mid(monitor.size()));
        if (match.hasMatch())
            all.insert(match.captured(1).toInt());
    }
    all.insert(result.shown);
    result.all.assign(all.begin(), all.end());
    return result;
}

std::vector<QString> XfcePictures::touchedProperties(const Workspaces& workspaces,
                                                     const QString& monitor) {
    std::vector<QString> touched;
    for (int workspace : workspaces.all) {
        for (const QString& name : styleProperties)
            touched.push_back(property(monitor, workspace, name));
        if (workspace != workspaces.shown)
            touched.push_back(property(monitor, workspace, lastImage));
    }
    return touched;
}

PictureLookup XfcePictures::desktopImagePath(const Screen& screen) const {
    const QString monitor = monitorBase(screen);
    const XfconfClient::Properties backdrop = backdropSettings();
    if (!backdrop.status)
        return {std::nullopt, backdrop.status}; // xfconfd not answering: unknown, not absent
    const auto picture =
        valueIn(backdrop, property(monitor, workspacesOf(backdrop, monitor).shown, lastImage));
    if (!picture || picture->toString().isEmpty())
        return {};
    return {picture->toString().toStdString()};
}

Status XfcePictures::setDesktopImage(const Screen& screen, const std::string& path,
                                     const std::optional<PictureOptions>& options) {
    const QString monitor = monitorBase(screen);
    // One read of everything; the sets below change only what differs from it
    // and touch each property once.
    const XfconfClient::Properties backdrop = backdropSettings();
    if (!backdrop.status)
        return backdrop.status;
    const Workspaces workspaces = workspacesOf(backdrop, monitor);
    const QString picture = QString::fromStdString(path);
    const std::vector<QString> touched = touchedProperties(workspaces, monitor);

    if (options) {
        std::vector<std::pair<std::string, nlohmann::json>> current;
        for (const QString& name : touched)
            current.emplace_back(recordKey(name), toJson(valueIn(backdrop, name)));
        // The other screens' settings go into the same write: going live
        // changes them next, and each write costs two fsyncs (5-30 ms each
        // while the disk is busy). Their own calls then find them kept.
        for (const QScreen* other : QGuiApplication::screens()) {
            const QString base = QStringLiteral("/backdrop/screen0/monitor") + other->name();
            if (base == monitor)
                continue;
            for (const QString& name : touchedProperties(workspacesOf(backdrop, base), base))
                current.emplace_back(recordKey(name), toJson(valueIn(backdrop, name)));
        }
        // Kept before anything changes, so that nothing of the user's is lost.
        if (Status kept = record_->keepFirst(current); !kept)
            return kept;
        const Color& fill = options->fillColor;
        const QVariantList rgba{fill.red, fill.green, fill.blue, fill.alpha};
        // The small backdrop goes first, so that what xfdesktop reloads for
        // the style changes after it is the small picture, not the user's.
        XfconfClient::Batch changes(channel);
        for (int workspace : workspaces.all) {
            for (const auto& [name, value] :
                 {std::pair{lastImage, QVariant(picture)},
                  std::pair{QStringLiteral("image-style"), QVariant(imageStyleStretched)},
                  std::pair{QStringLiteral("color-style"), QVariant(colorStyleSolid)},
                  std::pair{QStringLiteral("rgba1"), QVariant(rgba)}})
                setIfDifferent(changes, backdrop, property(monitor, workspace, name), value);
        }
        if (Status set = settle(changes); !set)
            return set;
    } else {
        // The styles go back first and the user's picture last, so that
        // xfdesktop loads that (perhaps large) picture once.
        std::vector<std::string> restored;
        std::vector<std::pair<QString, QVariant>> pictures;
        XfconfClient::Batch changes(channel);
        for (const QString& name : touched) {
            const std::string key = recordKey(name);
            const std::optional<nlohmann::json> kept = record_->value(key);
            if (kept)
                restored.push_back(key);
            if (name.endsWith(lastImage)) {
                // Nothing kept for this workspace (lost, or kept by an older
                // session): the saved picture serves it too.
                const std::optional<QVariant> value = kept ? fromJson(*kept) : std::nullopt;
                pictures.emplace_back(name, value ? *value : QVariant(picture));
                continue;
            }
            if (!kept)
                continue;
            const std::optional<QVariant> value = fromJson(*kept);
            if (value)
                setIfDifferent(changes, backdrop, name, *value);
            else if (valueIn(backdrop, name))
                changes.reset(name);
        }
        pictures.emplace_back(property(monitor, workspaces.shown, lastImage), QVariant(picture));
        for (const auto& [name, value] : pictures)
            setIfDifferent(changes, backdrop, name, value);
        // Forgotten only once every value is back.
        if (Status put = settle(changes); !put)
            return put;
        if (Status forgotten = record_->forget(restored); !forgotten)
            return forgotten;
    }
    if (health_) {
        (void)health_->repairSoon();
        health_->watchAfterChange();
    }
    return Status::success();
}

} // namespace ondrala::linux_desktop
