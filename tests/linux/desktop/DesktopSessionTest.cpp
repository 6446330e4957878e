#include "platform/linux/desktop/DesktopSession.h"

#include <gtest/gtest.h>

namespace ondrala::linux_desktop {
namespace {

struct Case {
    const char* xdgCurrentDesktop;
    DesktopFamily expected;
};

class DesktopFamilyTest : public ::testing::TestWithParam<Case> {};

TEST_P(DesktopFamilyTest, ReadsTheFirstKnownName) {
    EXPECT_EQ(desktopFamilyFrom(GetParam().xdgCurrentDesktop), GetParam().expected)
        << "XDG_CURRENT_DESKTOP=" << GetParam().xdgCurrentDesktop;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, DesktopFamilyTest,
    ::testing::Values(
        Case{"XFCE", DesktopFamily::Xfce}, Case{"xfce", DesktopFamily::Xfce},
        Case{"GNOME", DesktopFamily::Gnome}, Case{"ubuntu:GNOME", DesktopFamily::Gnome},
        Case{"Budgie:GNOME", DesktopFamily::Gnome}, Case{"Pantheon", DesktopFamily::Gnome},
        Case{"GNOME-Classic:GNOME", DesktopFamily::Gnome},
        Case{"X-Cinnamon", DesktopFamily::Cinnamon}, Case{"MATE", DesktopFamily::Mate},
        // An unknown first name does not hide a known one after it.
        Case{"Custom:XFCE", DesktopFamily::Xfce}, Case{"KDE", DesktopFamily::Other},
        Case{"sway", DesktopFamily::Other}, Case{"", DesktopFamily::Other},
        Case{":", DesktopFamily::Other},
        // A name that merely contains a known one is not it.
        Case{"XFCE4-fork", DesktopFamily::Other}, Case{"notgnome", DesktopFamily::Other}));

} // namespace
} // namespace ondrala::linux_desktop
