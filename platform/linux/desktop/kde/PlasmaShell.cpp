#include "platform/linux/desktop/kde/PlasmaShell.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace ondrala::linux_desktop {

namespace {
// Each call runs a few milliseconds; a plasmashell that takes longer is
// treated as one that does not answer.
constexpr int answerTimeoutMs = 3000;
} // namespace

std::string javaScriptLiteral(const nlohmann::json& value) {
    // dump() escapes control characters and quotes and, with ensure_ascii,
    // everything beyond ASCII (U+2028 and U+2029 included, which end a
    // line in older JavaScript).
    return value.dump(-1, ' ', /*ensure_ascii=*/true);
}

Result<nlohmann::json> PlasmaShell::evaluate(const std::string& script,
                                             const nlohmann::json& data) {
    const std::string text = "var input = " + javaScriptLiteral(data) + ";\n" + script;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(plasmaShellService), QString::fromLatin1(plasmaShellPath),
        QString::fromLatin1(plasmaShellInterface), QStringLiteral("evaluateScript"));
    call << QString::fromStdString(text);
    const QDBusMessage reply =
        QDBusConnection::sessionBus().call(call, QDBus::Block, answerTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return Status::failure("Plasma's shell did not run Ondrala's script: " +
                               reply.errorMessage().toStdString());
    const std::string printed = reply.arguments().constFirst().toString().toStdString();
    nlohmann::json answer = nlohmann::json::parse(printed, nullptr, false);
    if (answer.is_discarded())
        return Status::failure("Plasma's shell answered something Ondrala cannot read: " +
                               printed.substr(0, 200));
    return answer;
}

} // namespace ondrala::linux_desktop
