/*
 * Checks the profile writer against the reader. A record that sets every member must come back
 * equal after a write and a read, and writing it again must give the same bytes. Only the
 * documented losses are exempt: two-decimal floats, rewritten key text and unwritten default
 * curves. A small record pins the exact text layout, the CRLF line ends and the defaults the
 * writer fills in. The failure cases check the returned codes, and that a save which cannot finish
 * leaves the old file and no temporary behind. Further cases save through a symbolic link, keeping
 * link and mode, and check that a link planted at the path plus ".tmp" by another user is neither
 * followed nor installed.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>

#include "knt_test/isolated_env.h"
#include "knt_test/other_user.h"
#include "velmo/filter.h"
#include "velmo/keys.h"
#include "velmo/reader.h"
#include "velmo/writer.h"

namespace {

using namespace velmo;

// Fills the points, then derives the segments from them, so the curve is complete before it goes
// into a record.
TlCurve points(std::initializer_list<TlCurvePoint> list) {
    TlCurve c;
    c.points = list;
    TlDeriveSegments(c);
    return c;
}

// A record that uses every member, with values the file keeps exactly.
TlConfig rich_config() {
    // Values are picked to survive the text form exactly. Floats such as -512.5 and 64.25 need few
    // binary digits. The name holds a comma, quote, brackets, braces and a backslash, which must
    // be escaped on write and restored on read. The executables use mixed case.
    TlConfig c;
    c.versionMajor = 5;
    c.versionMinor = 1;
    c.appNumberMajor = 2;
    c.appNumberMinor = 3;
    c.fileRevisionMajor = 1;
    c.applicationName = "Demo, \"x\" [y] {z} \\";
    c.owner = TL_OWNER_NORVIK;
    c.platform = TL_WINDOWS;
    c.level = TL_INTERMEDIATE;
    c.orientation = TL_VERTICAL;
    c.driverType = "drv";
    c.hideFile = 1;
    c.executables = {"demo.exe", "Other.EXE"};
    c.copyFiles = {"a", "b", "c"};
    c.commandLine = "-quiet";
    c.custom = {{"p", "q"}, {"r"}};
    c.showInstructions = TL_SHOW_TRUE;
    c.instructions = {"one", "two"};
    c.motionLabels[0] = "Right";
    c.motionLabels[11] = "Spin";
    c.appMin[2] = -512.5f;
    c.appMax[3] = 64.25f;
    c.axisFilterMask[TL_INT_USER] = 0x7F9;
    c.activeAxisFilterMask = 0x7F9;
    c.bitField[TL_USER] = 0x80000001u;
    c.buttonMasks = {{"M1", "Mask", 0x1f}};
    c.buttonNumbers = {{"N1", "One", 3}, {"N2", "Two, too", 28}};
    // keyText stays empty while the parsed sequence is filled. After a read keyText holds the
    // writer's text, which forget_key_texts clears before the comparison.
    TlButtonCharEntry keys{"C1", "Keys", "", true,
                           TlParseKeyText("+16 +65:1966080 -65 -16 !500 f3:9")};
    TlButtonCharEntry empty{"C2", "Nothing", "", true, {}};
    TlButtonCharEntry longer{"C3", "Long", "", true, {}};
    // Builds 430 key-down entries cycling codes 65 to 69 (i % 5); the round trip checks that all
    // 430 come back.
    for (std::uint32_t i = 0; i < 430; ++i)
        longer.sequence.entries.push_back({TL_KEY_DOWN, {}, 65 + i % 5, 0});
    c.buttonChars = {keys, empty, longer};
    // Every section, 0 included, is marked present and filled alike except samplingFrequency,
    // which is 30 plus the section index, so two swapped sections would not compare equal.
    for (int s = 0; s < kSections; ++s) {
        TlSection& sec = c.section[static_cast<std::size_t>(s)];
        sec.present = 1;
        sec.activeAxisMap = TL_VRT_USER;
        sec.activeSens = TL_INT_USER;
        TlSetAxisMap(sec.axisMap[TL_HRZ_USER], "zYx-vU");
        sec.motionMap[TL_POS_USER][0] = {TL_KIND_CHARACTER, 0, TL_REPEAT_FEATHERED, {0, 0, 0.5f}};
        sec.motionMap[TL_NEG_USER][1] = {TL_KIND_NUMBER, 1, TL_HOLD, {1.25f, 2, 0}};
        sec.motionMap[TL_POS_DFLT][2] = {TL_KIND_MASK, 0, TL_REPEAT_CONSTANT, {1, 2, 3}};
        sec.motionMap[TL_NEG_DFLT][5] = {TL_KIND_UNDEFINED, 0, TL_REPEAT_NONE, {0, 0, 0}};
        sec.buttonMap[TL_USER][0] = {TL_KIND_NUMBER, 1, TL_HOLD, 0};
        sec.buttonMap[TL_USER][5] = {TL_KIND_CHARACTER, 2, TL_REPEAT_CONSTANT, 2.5f};
        sec.buttonMap[TL_DFLT][1] = {TL_KIND_MASK, 0, TL_SINGLE, 0};
        sec.nullRegion[TL_USER][6] = {-0.25f, -0.75f, 0.1f, 0.9f};
        sec.tuning[4] = 512;
        sec.sens[TL_EXP_DFLT][6] = 0.13f;
        sec.samplingFrequency = 30 + s;
        sec.controlPoints[TL_CURVE_RV].present = 1;
        // Every value is a multiple of 0.25; for example, column 0, row 0 gives 0.25 × (0 − 3 + 0)
        // = −0.75.
        for (int col = 0; col < kCpColumns; ++col)  // six decimals keep only these exactly
            for (int r = 0; r < kCpRowsUsed; ++r)
                sec.controlPoints[TL_CURVE_RV].column[col][r] =
                    0.25f * static_cast<float>(r - 3 + col);
        // Four curve slots, not in order, get the same three-point curve, marked as read from the
        // file and owned.
        for (int k : {0, 1, 8, 5}) {
            sec.curve[k] = points({{0, 0}, {0.5f, 0.125f}, {1, 1}});
            sec.curveFromFile[k] = true;
            sec.curveOwned[k] = true;
        }
    }
    return c;
}

// A file that cannot be loaded fails the current test but still returns an empty string, so later
// comparisons fail rather than crash.
std::string file_text(const std::string& path) {
    std::string text;
    EXPECT_TRUE(TlLoadFile(path, text)) << path;
    return text;
}

// Key texts come back in the writer's form; everything else must be equal.
void forget_key_texts(TlConfig& c) {
    for (auto& e : c.buttonChars) e.keyText.clear();
}

TEST(Writer, RoundTripKeepsTheRecordAndTheBytes) {
    knt_test::TempDir dir;
    const std::string first = dir.path() + "/first.scg", second = dir.path() + "/second.scg";
    TlConfig original = rich_config();
    ASSERT_EQ(TlWriteConfigFile(&original, first), TL_WRITE_OK);
    TlConfig back;
    ASSERT_EQ(TlReadConfigFile(&back, first), TL_READ_OK);
    forget_key_texts(back);
    // The whole record must match. The checks that follow name single members, so a failure shows
    // where the records differ.
    EXPECT_TRUE(back == original);
    EXPECT_EQ(back.applicationName, original.applicationName);
    EXPECT_EQ(back.buttonChars[2].sequence.entries.size(), 430u);
    EXPECT_EQ(back.section[2].axisMap[TL_HRZ_USER], original.section[2].axisMap[TL_HRZ_USER]);
    // Writing the read-back record must reproduce the first file byte for byte, so the output
    // depends only on the record.
    ASSERT_EQ(TlWriteConfigFile(&back, second), TL_WRITE_OK);
    EXPECT_EQ(file_text(first), file_text(second));
}

TEST(Writer, DocumentedRoundTripExceptions) {
    // Input holding each lossy case: a three-decimal float, key text with unknown words, and no
    // curves, so every curve stays at its default.
    const std::string text =
        "[VERSION]\nVERSION = 5.0\nAPPLICATION_NUMBER = 1.0\nFILE_REVISION_NUMBER = 1.0\n"
        "[IDENTIFICATION]\nAPPLICATION_NAME = \"G\"\nOWNER = USER\nPLATFORM = DOS\n"
        "[TUNING]\nAPP_MAX_1 = 0.123\nBUTTON_CHARACTERS = { { K, \"k\", \"junk +65 x -65:7\" } }\n"
        "[GLIDON]\nTUNING_SCALARS = { 1.005 }\n";
    TlConfig read;
    ASSERT_EQ(TlReadConfigText(&read, text), TL_READ_OK);
    const std::string written = TlFormatConfig(read);
    // 0.123 is written with two decimals as 0.12 and reads back as 0.12f.
    EXPECT_NE(written.find("APP_MAX_1 = 0.12\n"), std::string::npos);
    // The unknown words "junk" and "x" are dropped and the text gains a leading space, so "junk
    // +65 x -65:7" becomes " +65 -65:7".
    EXPECT_NE(written.find("{ K, \"k\", \" +65 -65:7\" }"), std::string::npos);
    // Curves left at their defaults are not written, yet reading the output back gives the same
    // default TV curve.
    EXPECT_EQ(written.find("\nTV =\n"), std::string::npos);  // default curves are not written
    EXPECT_EQ(written.find("\nBUTTON_CURVE =\n"), std::string::npos);
    TlConfig back;
    ASSERT_EQ(TlReadConfigText(&back, written), TL_READ_OK);
    EXPECT_EQ(back.section[0].curve[TL_CURVE_TV], read.section[0].curve[TL_CURVE_TV]);
    EXPECT_FLOAT_EQ(back.appMax[0], 0.12f);
}

TEST(Writer, Layout) {
    TlConfig c;
    c.versionMajor = 5;
    c.appNumberMajor = 2;
    c.appNumberMinor = 3;
    c.fileRevisionMajor = 1;
    c.applicationName = "Demo, \"x\"";
    c.owner = TL_OWNER_NORVIK;
    c.platform = TL_WINDOWS;
    c.orientation = TL_VERTICAL;
    c.copyFiles = {"a", "b", "c"};
    c.custom = {{"p", "q"}, {"r"}};
    c.instructions = {"one", "two"};
    c.motionLabels[0] = "Right";
    c.axisFilterMask[TL_BEG_USER] = 0x7F9;
    c.bitField[TL_USER] = 0x80000001u;
    c.buttonMasks = {{"M1", "Mask", 0x1f}};
    c.buttonNumbers = {{"N1", "One", 3}, {"N2", "Two", 4}};
    c.buttonChars = {{"C1", "Keys", "", true, TlParseKeyText("+16 +65:1966080")},
                     {"C2", "None", "", false, {}}};
    TlSection& g = c.section[0];
    g.present = 1;
    g.buttonMap[TL_USER][0] = {TL_KIND_NUMBER, 1, TL_HOLD, 0};
    g.buttonMap[TL_USER][1] = {TL_KIND_CHARACTER, 0, TL_REPEAT_CONSTANT, 2};
    g.motionMap[TL_POS_USER][0] = {TL_KIND_CHARACTER, 0, TL_REPEAT_FEATHERED, {0, 0, 0.5f}};
    g.motionMap[TL_NEG_USER][0] = {TL_KIND_NUMBER, 0, TL_REPEAT_NONE, {0, 0, 0}};
    g.controlPoints[TL_CURVE_TV].present = 1;
    g.curve[TL_CURVE_MOTION_DATA_1] = points({{0, 0}, {1, 0.5f}});
    g.curveFromFile[TL_CURVE_MOTION_DATA_1] = true;
    c.section[2].present = 1;

    knt_test::TempDir dir;
    const std::string path = dir.path() + "/layout.scg";
    ASSERT_EQ(TlWriteConfigFile(&c, path), TL_WRITE_OK);
    // The writer stamps the record it was given with minor version 1, so the file says 5.1
    // although versionMinor was never set.
    EXPECT_EQ(c.versionMinor, 1);  // the record now says 5.1
    const std::string bytes = file_text(path);
    std::string text;
    // Every LF must follow a CR. The CRs are then dropped so the expected text can use plain \n.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        }
        if (bytes[i] != '\r') text += bytes[i];
    }
    // Unset members come out as defaults: LEVEL BEGINNER, DRIVER_TYPE "", HIDE_FILE FALSE,
    // SHOW_INSTRUCTIONS NEVER and an empty EXECUTABLES list. A backslash escapes each comma and
    // quote in the name.
    const std::string head =
        "[VERSION]\nVERSION = 5.1\nAPPLICATION_NUMBER = 2.3\nFILE_REVISION_NUMBER = 1.0\n\n"
        "[IDENTIFICATION]\nAPPLICATION_NAME = \"Demo\\, \\\"x\\\"\"\nOWNER = NORVIK\n"
        "PLATFORM = WINDOWS\nLEVEL = BEGINNER\nORIENTATION = VERTICAL\nDRIVER_TYPE = \"\"\n\n"
        "[CONFIGURATION]\nHIDE_FILE = FALSE\nEXECUTABLES = { }\n"
        "COPY_FILES =\n   {\n   \"a\", \"b\",\n   \"c\"\n   }\n\n"
        "COMMAND_LINE = \"\"\nCUSTOM =\n   {\n   { \"p\", \"q\" },\n   { \"r\" }\n   }\n\n"
        "SHOW_INSTRUCTIONS = NEVER\nINSTRUCTIONS =\n   {\n   \"one\",\n   \"two\"\n   }\n\n"
        "[TUNING]\n; Motion Labels\nMOTION_LABEL_1_POS = \"Right\"\nMOTION_LABEL_1_NEG = \"\"\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // Each fragment is searched for separately, so their order in the file is not checked. HPFM
    // columns follow mask bits from bit 0: 0x7F9 sets bits 0 and 3 to 10, giving ON, OFF, OFF,
    // then eight ON. BIT_FIELD_USER 0x80000001 turns on the first and last of its 32 flags.
    // BUTTON_A_USER names N2 because index 1 is the second button number.
    const char* fragments[] = {
        "MOTION_LABEL_6_NEG = \"\"\n\n; Application Minimum and Maximum values\n"
        "APP_MIN_1 = -1.00\nAPP_MAX_1 = 1.00\n",
        "APP_MAX_6 = 1.00\n\n; High Pass Filters and Axis Filters\n"
        "; { high axis, high trans, high rot, tran on, rot on, x, y, z, r, u, v }\n"
        "HPFM_BEG_DFLT = { OFF, OFF, OFF,  ON,  ON,  ON,  ON,  ON,  ON,  ON,  ON }\n",
        "HPFM_EXP_DFLT = { OFF, OFF, OFF,  ON,  ON,  ON,  ON,  ON,  ON,  ON,  ON }\n\n"
        "HPFM_BEG_USER = {  ON, OFF, OFF,  ON,  ON,  ON,  ON,  ON,  ON,  ON,  ON }\n",
        "HPFM_EXP_USER = { OFF, OFF, OFF,  ON,  ON,  ON,  ON,  ON,  ON,  ON,  ON }\n\n"
        "; Custom Bit Fields\nBIT_FIELD_DFLT = { OFF, OFF, OFF, OFF, OFF, OFF, OFF, OFF,\n"
        "                   OFF, OFF, OFF, OFF, OFF, OFF, OFF, OFF,\n",
        "BIT_FIELD_USER = {  ON, OFF, OFF, OFF, OFF, OFF, OFF, OFF,\n"
        "                   OFF, OFF, OFF, OFF, OFF, OFF, OFF, OFF,\n"
        "                   OFF, OFF, OFF, OFF, OFF, OFF, OFF, OFF,\n"
        "                   OFF, OFF, OFF, OFF, OFF, OFF, OFF,  ON }\n\n; Button Functions\n",
        "BUTTON_MASKS =\n   {\n   { M1, \"Mask\", 0x1f }\n   }\n\n"
        "BUTTON_NUMBERS =\n   {\n   { N1, \"One\", 3 },\n   { N2, \"Two\", 4 }\n   }\n\n"
        "BUTTON_CHARACTERS =\n   {\n   { C1, \"Keys\", \" +16 +65:1966080\" },\n"
        "   { C2, \"None\", \"\" }\n   }\n\n[GLIDON]\n",
        "[GLIDON]\n; Axis Mappings (XYZRUV is the default)\nAXIS_MAP_HRZ_DFLT = \"XYZRUV\"\n"
        "AXIS_MAP_VRT_DFLT = \"XzYRvU\"\n\nAXIS_MAP_HRZ_USER = \"XYZRUV\"\n"
        "AXIS_MAP_VRT_USER = \"XzYRvU\"\n\n; Motion Mapping\nMOTION_MAP_1_POS_DFLT = AXIS\n",
        "MOTION_MAP_6_NEG_DFLT = AXIS\n\nMOTION_MAP_1_POS_USER = { C1, REPEAT_FEATHERED, 0.50 }\n"
        "MOTION_MAP_1_NEG_USER = UNDEFINED\n",
        "MOTION_MAP_6_NEG_USER = AXIS\n\n; The Button Mappings.\nBUTTON_A_DFLT = UNDEFINED\n",
        "BUTTON_F_DFLT = UNDEFINED\n\nBUTTON_A_USER = { N2, HOLD }\n"
        "BUTTON_B_USER = { C1, REPEAT_CONSTANT, 2.00 }\n",
        "BUTTON_F_USER = UNDEFINED\n\n; Null Regions. { NegMax, NegMin, PosMin, PosMax }\n"
        "NULL_REGION_1_DFLT = { -1.00, 0.00, 0.00, 1.00 }\n",
        "NULL_REGION_BUTTON_CURVE_DFLT = { -1.00, 0.00, 0.00, 1.00 }\n\nNULL_REGION_1_USER",
        "NULL_REGION_BUTTON_CURVE_USER = { -1.00, 0.00, 0.00, 1.00 }\n\n; Tuning Scalars\n"
        "TUNING_SCALARS = { 1.00, 1.00, 1.00, 1.00, 1.00, 1.00 }\n\n; Sensitivity Values\n"
        "SENS_BEG_DFLT = { 1.00, 1.00, 1.00, 1.00, 1.00, 1.00, 1.00 }\n"
        "SENS_INT_DFLT = { 1.00, 1.00, 1.00, 1.00, 1.00, 1.00, 1.00 }\n"
        "SENS_EXP_DFLT = { 1.00, 1.00, 1.00, 1.00, 1.00, 1.00, 1.00 }\n\n"
        "SENS_BEG_USER = { 1.00, 1.00, 1.00, 1.00, 1.00, 1.00, 1.00 }\n",
        "SENS_EXP_USER = { 1.00, 1.00, 1.00, 1.00, 1.00, 1.00, 1.00 }\n\n; Sampling Frequency\n"
        "SAMPLING_FREQUENCY = 14\n\nTV_CP =\n   {\n"
        "   { -1.000000, -1.732051, -0.707107, -0.707107, -0.250000 },\n",
        "   { 1.000000, 1.732051, 0.707107, 0.707107, 0.250000 }\n   }\n\n"
        "MOTION_DATA_1 =\n   {\n   { 0.000000, 0.000000 },\n   { 1.000000, 0.500000 }\n   }\n\n"
        "[1210]\n",
        "BUTTON_32_USER = UNDEFINED\n\n",
    };
    for (const char* fragment : fragments)
        EXPECT_NE(text.find(fragment), std::string::npos) << "missing:\n" << fragment;
    // The last 25 bytes must be the final sampling frequency line plus one blank line.
    EXPECT_EQ(text.substr(text.size() - 25), "SAMPLING_FREQUENCY = 14\n\n");
}

TEST(Writer, Failures) {
    knt_test::TempDir dir;
    TlConfig c = rich_config();
    EXPECT_EQ(TlWriteConfigFile(nullptr, dir.path() + "/x.scg"), TL_WRITE_NO_RECORD);
    EXPECT_EQ(TlWriteConfigFile(&c, dir.path() + "/missing/x.scg"), TL_WRITE_CANNOT_CREATE);
    TlConfig old = c;
    // A record with major version 4 is refused, and unlike a successful save its version is left
    // unchanged.
    old.versionMajor = 4;
    EXPECT_EQ(TlWriteConfigFile(&old, dir.path() + "/x.scg"), TL_WRITE_TOO_OLD);
    EXPECT_EQ(old.versionMajor, 4);

    // A save that cannot finish leaves the previous profile as it was, and no copy behind.
    const std::string path = dir.path() + "/keep.scg";
    { std::ofstream(path) << "previous"; }
    {
        // With SIGXFSZ ignored, a write past the file size limit returns an error instead of
        // ending the test process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        // A 100-byte limit is far below the size of the rich record's text, so the save cannot
        // complete.
        small.rlim_cur = 100;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        EXPECT_EQ(TlWriteConfigFile(&c, path), TL_WRITE_FAILED);
        // Restored at once so the test's later writes are not cut short.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    }
    EXPECT_EQ(file_text(path), "previous");

    // The target is a directory: the complete temporary file cannot replace it.
    const std::string folder = dir.path() + "/folder.scg";
    // The subfolder makes the directory non-empty, so the finished temporary file cannot be
    // renamed over it.
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(folder + "/inside");
    EXPECT_EQ(TlWriteConfigFile(&c, folder), TL_WRITE_FAILED);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Only the two names the test created may remain, so neither failed save leaves a temporary
    // file behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.scg", "keep.scg"}));
}

// A profile kept elsewhere behind a link stays linked, and a private one stays private.
TEST(Writer, SavesThroughALinkAndKeepsTheMode) {
    knt_test::TempDir dir;
    TlConfig c = rich_config();
    const std::string real = dir.path() + "/real.scg";
    { std::ofstream(real) << "previous"; }
    // The saved file must still have mode 0600 afterwards.
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    const std::string link = dir.path() + "/link.scg";
    // The link's target is relative to the link's own folder.
    ASSERT_EQ(::symlink("real.scg", link.c_str()), 0);
    ASSERT_EQ(TlWriteConfigFile(&c, link), TL_WRITE_OK);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(file_text(real).substr(0, 9), "[VERSION]");
    struct stat info {};
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Another user plants a link at the old fixed temporary name in a folder open to all: the save
// neither writes through it nor turns the profile into the link.
TEST(Writer, APlantedTemporaryLinkIsNotFollowed) {
    if (!knt_test::other_uid()) GTEST_SKIP() << "needs root to start a child as another user";
    knt_test::TempDir dir;
    // The folder is made writable by all so the other user can create the link inside it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string victim = dir.path() + "/victim";
    { std::ofstream(victim) << "precious"; }
    const std::string path = dir.path() + "/team.scg";
    { std::ofstream(path) << "previous"; }
    // The other user plants path + ".tmp" pointing at the victim file; the lambda returns 0 only
    // if symlink succeeded.
    ASSERT_EQ(knt_test::run_as_other_user(
                  [&] { return ::symlink(victim.c_str(), (path + ".tmp").c_str()) == 0 ? 0 : 1; }),
              0);
    TlConfig c = rich_config();
    ASSERT_EQ(TlWriteConfigFile(&c, path), TL_WRITE_OK);
    // The victim keeps its text, and the profile is a regular file holding the new record.
    EXPECT_EQ(file_text(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_EQ(file_text(path).substr(0, 9), "[VERSION]");
}

}  // namespace
