// Where the tray menu opens, for the points panels give on each edge.
#include "platform/linux/shell/MenuPlacement.h"

#include <gtest/gtest.h>

namespace ondrala::linux_shell {
namespace {

struct PlacementCase {
    const char* what;
    QPoint at;
    QSize menu;
    QRect screen;
    QPoint expected;
};

TEST(MenuPlacement, OpensAwayFromTheScreensEdgesAndStaysOnTheScreen) {
    const QRect full(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024); // a second monitor, right of the first
    const QSize menu(200, 300);
    const PlacementCase cases[] = {
        {"in the open: right of and below the point", {500, 400}, menu, full, {500, 400}},
        // xapp on a bottom panel: the item's top-left corner.
        {"bottom panel, left", {10, 1050}, menu, full, {10, 750}},
        {"bottom panel, right corner", {1890, 1050}, menu, full, {1690, 750}},
        // On a top panel: the item's bottom-left corner.
        {"top panel, right corner", {1890, 30}, menu, full, {1690, 30}},
        // A left panel gives the item's right edge, a right panel its left.
        {"left panel", {40, 500}, menu, full, {40, 500}},
        {"right panel", {1880, 500}, menu, full, {1680, 500}},
        {"the second monitor's bottom panel", {3150, 1000}, menu, right, {2950, 700}},
        {"just fits below", {0, 780}, menu, full, {0, 780}},
        {"one pixel too low to fit below", {0, 781}, menu, full, {0, 481}},
        // Taller than the screen: from its top.
        {"taller than the screen", {10, 500}, QSize(200, 1200), full, {10, 0}},
        // Room on neither side: from the screen's edge.
        {"no room either side", {150, 10}, QSize(1900, 50), full, {0, 10}},
    };
    for (const PlacementCase& c : cases)
        EXPECT_EQ(menuPlacement(c.at, c.menu, c.screen), c.expected) << c.what;
}

} // namespace
} // namespace ondrala::linux_shell
