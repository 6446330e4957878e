#include "platform/linux/shell/MenuPlacement.h"

#include <algorithm>

namespace ondrala::linux_shell {

namespace {

// One axis: after the point where the menu fits before the screen's end,
// else ending at the point; then inside the screen (a menu larger than the
// screen starts at its start).
int placed(int at, int length, int start, int end) {
    const int from = at + length - 1 <= end ? at : at - length;
    return std::max(start, std::min(from, end - length + 1));
}

} // namespace

QPoint menuPlacement(QPoint at, QSize menu, QRect screen) {
    return {placed(at.x(), menu.width(), screen.left(), screen.right()),
            placed(at.y(), menu.height(), screen.top(), screen.bottom())};
}

} // namespace ondrala::linux_shell
