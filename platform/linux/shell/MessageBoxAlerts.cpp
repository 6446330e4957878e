#include "platform/linux/shell/MessageBoxAlerts.h"

#include <QMessageBox>

#include <iostream>

namespace ondrala::linux_shell {

void MessageBoxAlerts::runModal(const std::string& title, const std::string& text) {
    // Also in the session's log, where the alert's words outlive its window.
    std::cerr << "ondrala: " << title << ": " << text << std::endl;
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Ondrala"));
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(title));
    box.setInformativeText(QString::fromStdString(text));
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

} // namespace ondrala::linux_shell
