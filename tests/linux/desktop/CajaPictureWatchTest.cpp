// The watch for caja's new picture on a real X server: a window of the test's
// own stands in for caja's desktop window, named on the root window as caja
// names its own, and the test sets the root picture as caja does once it has
// drawn one. What caja itself does is the MATE lane's to see.
#include "platform/linux/desktop/mate/CajaPictureWatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace ondrala::linux_desktop {
namespace {

// The root window's property `name`, as it was, put back when the test ends
// (xfwm4 draws the desktop's picture from _XROOTPMAP_ID).
class SavedRootProperty {
  public:
    SavedRootProperty(X11Connection& x, const std::string& name, xcb_atom_t type)
        : x_(x), property_(x.atom(name)), type_(type), value_(x.property32(x.root(), name, type)) {}
    ~SavedRootProperty() {
        if (value_)
            set(*value_);
        else
            xcb_delete_property(x_.connection(), x_.root(), property_);
        xcb_flush(x_.connection());
    }
    SavedRootProperty(const SavedRootProperty&) = delete;
    SavedRootProperty& operator=(const SavedRootProperty&) = delete;

    void set(std::uint32_t value) {
        xcb_change_property(x_.connection(), XCB_PROP_MODE_REPLACE, x_.root(), property_, type_, 32,
                            1, &value);
        xcb_flush(x_.connection());
    }
    void remove() {
        xcb_delete_property(x_.connection(), x_.root(), property_);
        xcb_flush(x_.connection());
    }

  private:
    X11Connection& x_;
    xcb_atom_t property_;
    xcb_atom_t type_;
    std::optional<std::uint32_t> value_;
};

class CajaPictureWatchTest : public ::testing::Test {
  public: // the cases below arrange it through these
    void SetUp() override {
        ASSERT_TRUE(x);
        cajaWindow.emplace(*x, "CAJA_DESKTOP_WINDOW_ID", XCB_ATOM_WINDOW);
        rootPicture.emplace(*x, "_XROOTPMAP_ID", XCB_ATOM_PIXMAP);
        rootPicture->set(newPicture());
    }
    void TearDown() override {
        rootPicture.reset();
        cajaWindow.reset();
        if (window != 0)
            xcb_destroy_window(x->connection(), window);
        for (xcb_pixmap_t pixmap : pictures)
            xcb_free_pixmap(x->connection(), pixmap);
        xcb_flush(x->connection());
    }

    xcb_pixmap_t newPicture() {
        const xcb_pixmap_t pixmap = xcb_generate_id(x->connection());
        xcb_create_pixmap(x->connection(), x->ewmh()->screens[x->screenNumber()]->root_depth,
                          pixmap, x->root(), 8, 8);
        pictures.push_back(pixmap);
        return pixmap;
    }
    // A window like caja's desktop window, named on the root window.
    void openDesktopWindow(bool mapped) {
        window = xcb_generate_id(x->connection());
        const std::uint32_t overrideRedirect = 1; // left alone by the window manager
        xcb_create_window(x->connection(), XCB_COPY_FROM_PARENT, window, x->root(), 0, 0, 64, 64, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
        if (mapped)
            xcb_map_window(x->connection(), window);
        cajaWindow->set(window);
        syncWithServer();
    }
    void syncWithServer() {
        std::free(xcb_get_input_focus_reply(x->connection(), xcb_get_input_focus(x->connection()),
                                            nullptr));
    }

    std::shared_ptr<X11Connection> x = X11Connection::open();
    std::optional<SavedRootProperty> cajaWindow;
    std::optional<SavedRootProperty> rootPicture;
    xcb_window_t window = 0;
    std::vector<xcb_pixmap_t> pictures;
};

TEST_F(CajaPictureWatchTest, WaitsForANewRootPictureWhileCajaDrawsTheDesktop) {
    openDesktopWindow(true);
    const auto drawn = watchCajaPicture(x);
    EXPECT_FALSE(drawn());
    EXPECT_FALSE(drawn()) << "asked again, nothing new yet";
    rootPicture->set(newPicture());
    EXPECT_TRUE(drawn());
}

TEST_F(CajaPictureWatchTest, ThePictureTakenAwayIsNoNewPicture) {
    openDesktopWindow(true);
    const auto drawn = watchCajaPicture(x);
    rootPicture->remove();
    EXPECT_FALSE(drawn());
}

// Nothing to wait for where caja draws no desktop: no window named, one not
// on screen, one named that is gone (caja killed).
TEST_F(CajaPictureWatchTest, SaysDrawnAtOnceWhereCajaDrawsNoDesktop) {
    struct Case {
        const char* what;
        void (*arrange)(CajaPictureWatchTest&);
    };
    const Case cases[] = {
        {"no window named", [](CajaPictureWatchTest& t) { t.cajaWindow->remove(); }},
        {"its window unmapped", [](CajaPictureWatchTest& t) { t.openDesktopWindow(false); }},
        {"its window gone",
         [](CajaPictureWatchTest& t) {
             t.openDesktopWindow(true);
             xcb_destroy_window(t.x->connection(), t.window);
             t.window = 0;
             t.syncWithServer();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*this);
        EXPECT_TRUE(watchCajaPicture(x)());
        if (window != 0) {
            xcb_destroy_window(x->connection(), window);
            window = 0;
        }
    }
}

TEST(CajaPictureWatch, WithoutAnXServerThereIsNothingToWaitFor) {
    EXPECT_TRUE(watchCajaPicture(nullptr)());
}

} // namespace
} // namespace ondrala::linux_desktop
