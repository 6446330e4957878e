/*
 * Follows a colour preference to a PNG in the support directory and on to a picture on each
 * screen, then tests atomic file replacement on its own. The backdrop tests set up an
 * InMemoryDesktop, act through a delegate made from it, and compare the recorded screen events
 * with files really on disk. Where it matters whether a file was replaced, the inode tells: a
 * rename over the old file changes it, writing in place does not.
 */
#include "session/AtomicFile.h"
#include "tests/support/InMemoryDesktop.h"

#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

using namespace ondrala;
using namespace ondrala::testing;

namespace {

struct DecodedPng {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    std::vector<std::uint8_t> pixels; // RGBA rows
};

// Decodes with libpng itself, independent of how the file was written.
std::optional<DecodedPng> decodePng(const std::filesystem::path& file) {
    FILE* fp = std::fopen(file.c_str(), "rb");
    if (!fp)
        return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    DecodedPng out;
    // libpng reports an error by jumping back to this point, so a file without a PNG signature
    // ends up here: both structures and the file are released and the caller sees nullopt.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        return std::nullopt;
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    png_get_IHDR(png, info, &out.width, &out.height, &out.bitDepth, &out.colorType, &out.interlace,
                 nullptr, nullptr);
    // The row size comes from the file's own format: at 64 pixels RGBA gives 256 bytes a row,
    // while RGB without alpha would give 192 and fail the size check in the test.
    const auto rowBytes = png_get_rowbytes(png, info);
    out.pixels.resize(rowBytes * out.height);
    std::vector<png_bytep> rows(out.height);
    for (png_uint_32 y = 0; y < out.height; ++y)
        rows[y] = out.pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    return out;
}

// Throws for an unknown name, so a misspelt or removed backdrop fails the test instead of being
// compared with some default.
Backdrop named(const std::string& name) {
    for (const auto& b : backdrops) {
        if (b.name == name)
            return b;
    }
    throw std::out_of_range(name);
}

} // namespace

TEST(BackdropImage, IsA64By64OpaqueRgbaPngOfTheBackdropColour) {
    // The expected bytes are spelled out, not derived from the backdrop's own hex, so a wrong
    // conversion shows: Navy's 14213D must become 20, 33, 61.
    for (const auto& [name, rgb] : std::vector<std::pair<std::string, std::array<int, 3>>>{
             {"Dark Grey", {43, 43, 43}}, {"Navy", {20, 33, 61}}, {"Black", {0, 0, 0}}}) {
        SCOPED_TRACE(name);
        InMemoryDesktop desktop;
        auto delegate = desktop.makeDelegate();
        const auto file = delegate->backdropFile(named(name));
        ASSERT_TRUE(file);
        EXPECT_EQ(*file, desktop.supportDir() / ("backdrop-" + named(name).hex + ".png"));
        const auto png = decodePng(*file);
        ASSERT_TRUE(png) << "not a PNG";
        EXPECT_EQ(png->width, 64u);
        EXPECT_EQ(png->height, 64u);
        EXPECT_EQ(png->bitDepth, 8);
        EXPECT_EQ(png->colorType, PNG_COLOR_TYPE_RGB_ALPHA);
        EXPECT_EQ(png->interlace, PNG_INTERLACE_NONE);
        // Has to hold before the loop, which reads four bytes at a time: 16384 bytes are 4096
        // pixels.
        ASSERT_EQ(png->pixels.size(), 64u * 64u * 4u);
        for (std::size_t i = 0; i < png->pixels.size(); i += 4) {
            ASSERT_EQ(png->pixels[i], rgb[0]) << "pixel " << i / 4;
            ASSERT_EQ(png->pixels[i + 1], rgb[1]);
            ASSERT_EQ(png->pixels[i + 2], rgb[2]);
            ASSERT_EQ(png->pixels[i + 3], 255);
        }
    }
}

TEST(BackdropImage, IsWrittenOnceAndAnExistingFileIsUsedAsFound) {
    InMemoryDesktop desktop;
    desktop.screens.add("DUMMY0", "/old.png");
    auto delegate = desktop.makeDelegate();
    std::filesystem::create_directories(desktop.supportDir());
    const auto navy = desktop.supportDir() / "backdrop-14213D.png";
    // Contents that no PNG writer would produce: if applyBackdrop wrote the file again, this text
    // would be gone.
    std::ofstream(navy) << "not a png at all";

    desktop.preferences.values["color"] = std::string("Navy");
    ASSERT_TRUE(delegate->applyBackdrop());
    EXPECT_EQ(readWholeFile(navy), "not a png at all");
    EXPECT_EQ(desktop.screens.byName("DUMMY0").picture, navy.string());

    desktop.preferences.values["color"] = std::string("Dark Grey");
    ASSERT_TRUE(delegate->applyBackdrop());
    const auto grey = desktop.supportDir() / "backdrop-2B2B2B.png";
    struct stat first {};
    ASSERT_EQ(::stat(grey.c_str(), &first), 0);
    ASSERT_TRUE(delegate->applyBackdrop());
    struct stat second {};
    ASSERT_EQ(::stat(grey.c_str(), &second), 0);
    // A replacement by rename would change the inode, a rewrite in place the modification time;
    // the two checks together catch both.
    EXPECT_EQ(first.st_ino, second.st_ino) << "the file must not be written again";
    EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
}

// The refusing screen sits in the middle, so stopping at the first failure would leave C
// untouched. C also covers a screen that starts without a picture.
TEST(ApplyBackdrop, GivesEveryScreenTheSameFileAndOptionsPastAFailingOne) {
    InMemoryDesktop desktop;
    desktop.screens.add("A", "/a.png");
    desktop.screens.add("B", "/b.png").setFails = true;
    desktop.screens.add("C", std::nullopt);
    desktop.preferences.values["color"] = std::string("Deep Purple");
    auto delegate = desktop.makeDelegate();
    const Status applied = delegate->applyBackdrop();
    // B refuses both the picture and the fill, and each refusal adds a line: the fill is still
    // tried after the picture failed.
    EXPECT_EQ(applied.description(), "fake picture screen2: screen refuses pictures\n"
                                     "fake fill screen2: screen refuses pictures");

    const std::string file = (desktop.supportDir() / "backdrop-2A1B3D.png").string();
    // Attempts are recorded even when refused, so screen2 appears here although its picture stays
    // /b.png. Order matters: picture, then fill, screen by screen.
    EXPECT_EQ(desktop.events, (EventLog{"picture screen1 " + file, "fill screen1 #2A1B3D",
                                        "picture screen2 " + file, "fill screen2 #2A1B3D",
                                        "picture screen3 " + file, "fill screen3 #2A1B3D"}));
    EXPECT_EQ(desktop.screens.byName("B").picture, "/b.png");
    for (const char* name : {"A", "C"}) {
        const auto& options = desktop.screens.byName(name).options;
        ASSERT_TRUE(options);
        EXPECT_EQ(options->scaling, ImageScaling::AxesIndependently);
        EXPECT_TRUE(options->allowClipping);
        EXPECT_EQ(options->fillColor, named("Deep Purple").color());
    }
}

// No colour preference is set, so the file is the one for 2B2B2B, Dark Grey.
TEST(ApplyBackdrop, WithNoScreensStillMakesTheFile) {
    InMemoryDesktop desktop;
    auto delegate = desktop.makeDelegate();
    ASSERT_TRUE(delegate->applyBackdrop());
    EXPECT_TRUE(desktop.events.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(desktop.supportDir() / "backdrop-2B2B2B.png"));
}

// Without a record of what it replaces, no picture is changed.
TEST(ApplyBackdrop, WhenTheSupportDirectoryCannotBeWrittenNoScreenChanges) {
    InMemoryDesktop desktop;
    desktop.screens.add("A", "/a.png");
    // A plain file where the directory should be: nothing can be created in it.
    std::filesystem::create_directories(desktop.supportDir().parent_path());
    std::ofstream(desktop.supportDir()) << "in the way";
    auto delegate = desktop.makeDelegate();
    EXPECT_NE(delegate->applyBackdrop().description().find("Not a directory"), std::string::npos);
    EXPECT_EQ(desktop.screens.byName("A").picture, "/a.png");
    // Empty events mean the screen was not even asked, which an unchanged picture alone would not
    // show.
    EXPECT_TRUE(desktop.events.empty());
    // The next use tries again once the way is clear.
    std::filesystem::remove(desktop.supportDir());
    std::filesystem::create_directories(desktop.supportDir());
    // The same delegate is used, so the earlier failure must not have been remembered.
    EXPECT_TRUE(delegate->applyBackdrop());
    EXPECT_TRUE(decodePng(desktop.supportDir() / "backdrop-2B2B2B.png"));
    EXPECT_EQ(desktop.screens.byName("A").picture,
              (desktop.supportDir() / "backdrop-2B2B2B.png").string());
}

TEST(ScreenId, IsTheDisplayNumberElseTheName) {
    InMemoryDesktop desktop;
    auto delegate = desktop.makeDelegate();
    EXPECT_EQ(delegate->screenID(Screen{"h", 2u, "Studio Display"}), "2");
    EXPECT_EQ(delegate->screenID(Screen{"h", 69733378u, "Studio Display"}), "69733378");
    EXPECT_EQ(delegate->screenID(Screen{"h", std::nullopt, "HDMI-1"}), "HDMI-1");
    // Only the first field differs from the screen before, so it must play no part in the id.
    EXPECT_EQ(delegate->screenID(Screen{"other", std::nullopt, "HDMI-1"}), "HDMI-1");
}

TEST(AtomicFile, ReplacesTheWholeFileByRenameAndLeavesNoTemporaryBehind) {
    TempDir dir;
    const auto file = dir.path() / "live-state.json";
    ASSERT_TRUE(writeFileAtomically(file, "old contents").ok());
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    // Shorter than the old contents, so bytes left over from an overwrite would show in the
    // comparison below.
    ASSERT_TRUE(writeFileAtomically(file, "new").ok());
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino) << "the old file must never be truncated in place";
    EXPECT_EQ(readWholeFile(file), "new");
    // The empty braces are the end iterator, so this counts directory entries: the file and
    // nothing else.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Two files in one step: both new afterwards; a failure before the renames
// leaves both old, one at the second rename leaves the first new and the
// second old, and never a temporary file.
TEST(AtomicFile, SeveralFilesAreReplacedInOrderAndAFailureLeavesOnlyWholeFiles) {
    TempDir dir;
    const auto state = dir.path() / "live-state.json";
    const auto journal = dir.path() / "restore-journal.json";
    ASSERT_TRUE(replaceFilesAtomically({{state, "state 1"}, {journal, "journal 1", 0600}}).ok());
    EXPECT_EQ(readWholeFile(state), "state 1");
    EXPECT_EQ(readWholeFile(journal), "journal 1");
    struct stat journalStat {};
    ASSERT_EQ(::stat(journal.c_str(), &journalStat), 0);
    // 0077 masks the group and other bits; with the mode 0600 given above none of them is set.
    EXPECT_EQ(journalStat.st_mode & 0077, 0u) << "the journal stays private";

    // The second file cannot even be written, as its parent does not exist, so the step must stop
    // before the first rename.
    const auto missing = dir.path() / "no-such-dir" / "f";
    EXPECT_FALSE(replaceFilesAtomically({{state, "state 2"}, {missing, "x"}}).ok());
    EXPECT_EQ(readWholeFile(state), "state 1") << "nothing renamed before every file is written";

    // A file cannot be renamed over a directory, so here both files get written and the failure
    // comes at the second rename, after state was replaced.
    std::filesystem::create_directories(dir.path() / "taken" / "inside");
    const Status blocked =
        replaceFilesAtomically({{state, "state 3"}, {dir.path() / "taken", "x"}});
    EXPECT_FALSE(blocked.ok());
    EXPECT_EQ(readWholeFile(state), "state 3") << "renamed before the second rename failed";
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "taken" / "inside"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3)
        << "the two files and the directory, no temporary file";
}

TEST(AtomicFile, AFailedWriteReportsTheSystemsReasonAndKeepsTheOldFile) {
    TempDir dir;
    const Status missing = writeFileAtomically(dir.path() / "no-such-dir" / "f", "x");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.description().find("No such file or directory"), std::string::npos)
        << missing.description();

    // Renaming a file over a non-empty directory fails after the bytes were written.
    std::filesystem::create_directories(dir.path() / "taken" / "inside");
    const Status blocked = writeFileAtomically(dir.path() / "taken", "x");
    EXPECT_FALSE(blocked.ok());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "taken" / "inside"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "the temporary file must be removed";
}
