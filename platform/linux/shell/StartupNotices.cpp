/*
 * Compares the current notices with a stored JSON array of strings and puts text in a window. The
 * record is rewritten with the whole current list before the untold ones are returned, so a notice
 * counts as told before showNotices() can show it.
 */
#include "platform/linux/shell/StartupNotices.h"

#include "session/AtomicFile.h"

#include <QMessageBox>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ondrala::linux_shell {

std::vector<std::string> untoldNotices(const std::vector<std::string>& notices,
                                       const std::optional<std::filesystem::path>& record) {
    if (!record)
        return notices;
    std::vector<std::string> told;
    if (const auto text = readWholeFile(*record)) {
        // The false turns off exceptions: malformed JSON gives a discarded value, which is not an
        // array, so told stays empty.
        const nlohmann::json list = nlohmann::json::parse(*text, nullptr, false);
        if (list.is_array()) {
            for (const auto& item : list) {
                if (item.is_string())
                    told.push_back(item.get<std::string>());
            }
        }
    }
    // With A and B recorded and B and C current, only C is returned and the record becomes B and
    // C. The same notices in another order return nothing, but the record is still rewritten.
    std::vector<std::string> untold;
    for (const std::string& notice : notices) {
        if (std::find(told.begin(), told.end(), notice) == told.end())
            untold.push_back(notice);
    }
    // Only what this desktop says now is kept: a notice that went away and
    // comes back later is told again.
    if (told == notices)
        return untold;
    std::error_code ignored;
    std::filesystem::create_directories(record->parent_path(), ignored);
    if (!writeFileAtomically(*record, nlohmann::json(notices).dump() + "\n"))
        return notices;
    return untold;
}

void showNotices(const std::vector<std::string>& notices) {
    if (notices.empty())
        return;
    QString text;
    for (const std::string& notice : notices)
        text +=
            (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + QString::fromStdString(notice);
    // On the heap because show() returns at once; closing the window deletes it.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Ondrala"),
                                QStringLiteral("What Ondrala can't do on this desktop"));
    box->setInformativeText(text);
    box->setModal(false);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace ondrala::linux_shell
