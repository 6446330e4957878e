// Data embedded in plasmashell scripts: whatever a path holds, the script's
// text keeps it as data (one line, no quote that ends it early), and reads
// back as the same value.
#include "platform/linux/desktop/kde/PlasmaShell.h"

#include <gtest/gtest.h>

namespace ondrala::linux_desktop {
namespace {

TEST(PlasmaShellScripts, EmbeddedDataStaysDataAndReadsBackTheSame) {
    const std::vector<std::string> paths = {
        "/home/ana/Pictures/plain.png",         "/home/ana/it's \"quoted\".png",
        "/home/ana/new\nline\\back\\slash.png", "/home/ana/\u2028separator\u2029.png",
        "/home/ana/\");print(\"injected",       "/home/ana/ünïcödé 写真.png",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const nlohmann::json data = {{"image", path}};
        const std::string literal = javaScriptLiteral(data);
        EXPECT_EQ(literal.find('\n'), std::string::npos);
        for (unsigned char c : literal)
            EXPECT_LT(c, 0x80) << "only ASCII in the script's text";
        EXPECT_EQ(nlohmann::json::parse(literal), data);
    }
}

} // namespace
} // namespace ondrala::linux_desktop
