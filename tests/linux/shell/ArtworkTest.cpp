// The pixels of the symbols, swatches and the blinking tray icon.
#include "platform/linux/shell/ImageIcons.h"
#include "platform/linux/shell/SymbolArtwork.h"
#include "platform/linux/shell/SystemColors.h"
#include "platform/linux/shell/TrayStatusBar.h"
#include "platform/linux/shell/TrayStatusItem.h"
#include "tests/support/InMemoryDesktop.h"

#include <QImage>
#include <QWindow>
#include <gtest/gtest.h>
#include <map>
#include <utility>

namespace ondrala::linux_shell {
namespace {

using namespace std::chrono_literals;

const QColor panelText(0xF2, 0xF2, 0xF2);
const QColor systemRed(0xFF, 0x3B, 0x30);

// The icon as painted for a square of `side` points at device pixel ratio
// `dpr`, unpremultiplied.
QImage render(const QIcon& icon, int side, qreal dpr = 1.0) {
    QPixmap pm = icon.pixmap(QSize(side, side), dpr);
    return pm.toImage().convertToFormat(QImage::Format_ARGB32);
}

// A pixel at a fraction of the image's width and height.
QColor at(const QImage& image, double fx, double fy) {
    return image.pixelColor(int(fx * (image.width() - 1) + 0.5),
                            int(fy * (image.height() - 1) + 0.5));
}

void expectColor(const QColor& actual, const QColor& expected, const std::string& where,
                 int tolerance = 3) {
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << where;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << where;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << where;
    EXPECT_NEAR(actual.alpha(), expected.alpha(), tolerance) << where;
}

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

struct SymbolCase {
    const char* what;
    SymbolImage symbol;
    qreal dpr;
    QColor centre; // the middle of the symbol
    QColor midway; // between the inner shape and the ring, on the horizontal axis
    QColor corner; // the square's corner, always outside the round shape
};

const QColor clear(0, 0, 0, 0);

TEST(SymbolArtwork, PaintsEachSymbolInItsColourAtTheDeviceScale) {
    const Color red = Color::named(SystemColor::Red);
    const SymbolCase cases[] = {
        {"bright live dot",
         {"record.circle.fill", "Live", red, false},
         1.0,
         systemRed,
         systemRed,
         clear},
        {"dim live dot",
         {"record.circle.fill", "Live", red.withAlpha(0.15), false},
         1.0,
         withAlpha(systemRed, 38),
         withAlpha(systemRed, 38),
         clear},
        {"dim live dot at 2x",
         {"record.circle.fill", "Live", red.withAlpha(0.15), false},
         2.0,
         withAlpha(systemRed, 38),
         withAlpha(systemRed, 38),
         clear},
        // A ring around a dot: a gap of transparency between them.
        {"off template",
         {"record.circle", "Off", std::nullopt, true},
         1.0,
         panelText,
         clear,
         clear},
        {"stop symbol",
         {"stop.circle", std::nullopt, std::nullopt, std::nullopt},
         2.0,
         panelText,
         clear,
         clear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = render(iconForImage(Image{c.symbol}, panelText), 22, c.dpr);
        ASSERT_EQ(image.width(), int(22 * c.dpr));
        expectColor(at(image, 0.5, 0.5), c.centre, "centre");
        expectColor(at(image, 0.5 + 0.28, 0.5), c.midway, "midway", 12);
        expectColor(at(image, 0.0, 0.0), c.corner, "corner");
        // The ring, where there is one, reaches near the edge.
        if (c.symbol.name != "record.circle.fill")
            expectColor(at(image, 0.5 + 0.40, 0.5), panelText, "ring", 40);
    }
}

TEST(SymbolArtwork, UnknownNamesHaveNoImage) {
    ShellSymbolCatalog catalog;
    for (const char* name : {"record.circle", "record.circle.fill", "stop.circle"})
        EXPECT_TRUE(catalog.hasSymbol(name)) << name;
    for (const char* name : {"", "record", "stop.circle.fill", "Record.Circle"}) {
        EXPECT_FALSE(catalog.hasSymbol(name)) << name;
        EXPECT_TRUE(
            iconForImage(Image{SymbolImage{name, std::nullopt, std::nullopt, true}}, panelText)
                .isNull())
            << name;
    }
    EXPECT_TRUE(iconForImage(std::nullopt, panelText).isNull());
}

// An icon paints each size once and hands out the same pixmap again: the
// tray's D-Bus export asks for 22 and 64 px at every read of the item.
TEST(RecipeIcons, KeepWhatTheyPaintedForEachSizeAndScale) {
    const QIcon icon = iconForImage(
        Image{SymbolImage{"record.circle.fill", "Live", Color::named(SystemColor::Red), false}},
        panelText);
    struct Request {
        int side;
        qreal dpr;
    };
    // Interleaved, as the tray, the menu and a second screen would ask.
    const Request requests[] = {{22, 1.0}, {64, 1.0}, {22, 2.0}, {16, 1.0}, {64, 1.0},
                                {22, 1.0}, {22, 2.0}, {16, 1.0}, {22, 1.0}};
    std::map<std::pair<int, qreal>, qint64> firstKey;
    for (const auto& r : requests) {
        const std::string what = std::to_string(r.side) + " px at " + std::to_string(r.dpr);
        const QPixmap pm = icon.pixmap(QSize(r.side, r.side), r.dpr);
        ASSERT_EQ(pm.width(), int(r.side * r.dpr)) << what;
        EXPECT_EQ(pm.devicePixelRatio(), r.dpr) << what;
        const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        expectColor(at(image, 0.5, 0.5), systemRed, what + ", centre");
        expectColor(at(image, 0.0, 0.0), clear, what + ", corner");
        const auto [kept, first] = firstKey.emplace(std::pair{r.side, r.dpr}, pm.cacheKey());
        if (!first) {
            EXPECT_EQ(pm.cacheKey(), kept->second) << what << ": painted again";
        }
    }
    // Different sizes are different pixmaps.
    EXPECT_NE(firstKey.at({22, 1.0}), firstKey.at({64, 1.0}));
    EXPECT_NE(firstKey.at({22, 1.0}), firstKey.at({22, 2.0}));
}

TEST(SwatchArtwork, RoundedSquareInsetWithAGreyEdgeAtEveryScale) {
    const Color navy = Color::srgb(0x14 / 255.0, 0x21 / 255.0, 0x3D / 255.0);
    for (qreal dpr : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE("dpr " + std::to_string(dpr));
        const QImage image = render(iconForImage(Image{SwatchImage{navy}}, panelText), 16, dpr);
        ASSERT_EQ(image.width(), int(16 * dpr));
        auto px = [&](double x, double y) { return image.pixelColor(int(x * dpr), int(y * dpr)); };
        expectColor(px(8, 8), QColor(0x14, 0x21, 0x3D), "fill");
        // Outside the 1.5-point inset, and in the rounded-off corner.
        EXPECT_EQ(px(0.5, 8).alpha(), 0) << "left margin";
        EXPECT_EQ(px(1.6, 1.6).alpha(), 0) << "rounded corner";
        // The 1-point grey stroke at alpha 0.6 over the fill's edge.
        const QColor edge = px(1.6, 8);
        EXPECT_GT(edge.alpha(), 100) << "edge";
        EXPECT_GT(edge.red(), 0x40) << "edge is lighter than navy: the grey stroke";
    }
}

TEST(SystemColors, FixedValuesWithTheirAlpha) {
    expectColor(resolveColor(Color::named(SystemColor::Red)), systemRed, "red", 0);
    expectColor(resolveColor(Color::named(SystemColor::Red).withAlpha(0.15)),
                withAlpha(systemRed, 38), "dim red", 1);
    expectColor(resolveColor(Color::named(SystemColor::SecondaryLabel)), QColor(0x8C, 0x8C, 0x91),
                "secondary", 0);
    expectColor(resolveColor(Color::named(SystemColor::Gray).withAlpha(0.6)),
                QColor(0x8E, 0x8E, 0x93, 153), "grey", 1);
    expectColor(resolveColor(Color::srgb(1.0, 0.5, 0.0, 0.5)), QColor(255, 128, 0, 128), "srgb", 1);
}

// The tray icon through launch and blinking, driven by the real delegate with
// a manual clock.
TEST(TrayIcon, BlinksTheRedDotEverySixTenthsAndStopsBright) {
    testing::InMemoryDesktop desktop;
    desktop.screens.add("screen", "/usr/share/backgrounds/a.png");
    ShellSymbolCatalog symbols;
    TrayStatusBar statusBar(panelText, [](const MenuItem&) {});
    PlatformServices services = desktop.services(DesktopCapabilities{});
    services.statusBar = statusBar;
    services.symbols = symbols;
    auto delegate = std::make_shared<AppDelegate>(services);
    delegate->applicationDidFinishLaunching();
    auto& item = *dynamic_cast<TrayStatusItem*>(delegate->statusItem());
    auto centreOfTray = [&] { return at(render(item.trayIcon().icon(), 22), 0.5, 0.5); };

    expectColor(centreOfTray(), panelText, "not live: the template dot in the panel's text colour");
    delegate->toggleLive();
    struct Step {
        std::chrono::milliseconds advance;
        int alpha;
    };
    const Step steps[] = {{0ms, 255},  {599ms, 255}, {1ms, 38},  {600ms, 255},
                          {600ms, 38}, {600ms, 255}, {600ms, 38}};
    // Each phase shows the one icon of its image, the pixmap the panel reads
    // (22 px) painted once: the icon and pixmap of the first bright and the
    // first dim phase, every time.
    std::map<int, std::pair<qint64, qint64>> phaseKeys;
    for (const auto& step : steps) {
        desktop.clock.advance(step.advance);
        const std::string when = "at " + std::to_string(desktop.clock.now().count()) + " ms";
        expectColor(centreOfTray(), withAlpha(systemRed, step.alpha), when);
        const QIcon icon = item.trayIcon().icon();
        const std::pair keys{icon.cacheKey(), icon.pixmap(QSize(22, 22), 1.0).cacheKey()};
        const auto [kept, first] = phaseKeys.emplace(step.alpha, keys);
        if (!first) {
            EXPECT_EQ(keys, kept->second) << when << ": a new icon or pixmap for the same phase";
        }
    }
    ASSERT_EQ(phaseKeys.size(), 2u);
    EXPECT_NE(phaseKeys.at(255).first, phaseKeys.at(38).first);
    // Switching blinking off in the dim phase shows the bright dot for good.
    delegate->toggleBlink();
    for (int i = 0; i < 3; ++i) {
        expectColor(centreOfTray(), systemRed, "blink off");
        desktop.clock.advance(600ms);
    }
    delegate->toggleLive();
    expectColor(centreOfTray(), panelText, "ended");
    EXPECT_EQ(item.trayIcon().toolTip(), "Ondrala is off");
}

} // namespace
} // namespace ondrala::linux_shell
