/*
 * Tests reading of profile text and files. TlReadConfigText and TlReadConfigFile fill a TlConfig
 * and return a result code chosen by version and identification. TlReadKeyFromText and
 * TlReadFileKey fetch one key after checking the version, and TlGetKeyValue applies the lexical
 * and section rules. The helpers build a valid header around each case, so that every test changes
 * only the part it checks. Later tests cover the tuning section, the motion and button maps, and
 * the device sections with their curves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "knt_test/isolated_env.h"
#include "velmo/filter.h"
#include "velmo/reader.h"

namespace {

using namespace velmo;

// The identification that every valid profile needs. It has a quoted name, a known owner and a
// platform.
const std::string kIdent =
    "[IDENTIFICATION]\nAPPLICATION_NAME = \"Test\"\nOWNER = NORVIK\nPLATFORM = WINDOWS\n";

// A [VERSION] section holding the given version string, followed by kIdent.
std::string with_version(const std::string& version) {
    return "[VERSION]\nVERSION = " + version +
           "\nAPPLICATION_NUMBER = 1.0\nFILE_REVISION_NUMBER = 2.3\n\n" + kIdent;
}

// A valid profile followed by `rest`.
std::string profile(const std::string& rest) {
    // 5.1 is the newest version the reader accepts; 5.2 is too new.
    return with_version("5.1") + rest;
}

// A failed read is reported with the text that caused it, but the config is still returned so the
// test can continue.
TlConfig read_ok(const std::string& text) {
    TlConfig config;
    EXPECT_EQ(TlReadConfigText(&config, text), TL_READ_OK) << text;
    return config;
}

// Versions compare by number, so 5.10 counts as newer than 5.2 and a bare "5" reads as 5.0. A
// VERSION key with no header gives too-old for 4.0 but a bad file for 3.0. Section names match in
// any case, but key names do not. A missing APPLICATION_NUMBER, an empty name, an unknown owner or
// a missing PLATFORM each make the file bad.
TEST(Reader, ResultCodes) {
    const struct {
        std::string text;
        int result;
    } cases[] = {
        {with_version("5.1"), TL_READ_OK},
        {with_version("5.0"), TL_READ_OK},
        {with_version("5"), TL_READ_OK},
        {with_version("5.2"), TL_READ_TOO_NEW},
        {with_version("5.10"), TL_READ_TOO_NEW},
        {with_version("6.0"), TL_READ_TOO_NEW},
        {with_version("4.9"), TL_READ_TOO_OLD},
        {with_version("five"), TL_READ_BAD_FILE},
        {"VERSION = 4.0\n" + kIdent, TL_READ_TOO_OLD},
        {"VERSION = 3.0\n" + kIdent, TL_READ_BAD_FILE},
        {kIdent, TL_READ_BAD_FILE},
        {"[version]\nVERSION = 5.1\nAPPLICATION_NUMBER = 1.0\nFILE_REVISION_NUMBER = 1.0\n" +
             kIdent,
         TL_READ_OK},
        {"[VERSION]\nversion = 5.1\nAPPLICATION_NUMBER = 1.0\nFILE_REVISION_NUMBER = 1.0\n" +
             kIdent,
         TL_READ_BAD_FILE},
        {"[VERSION]\nVERSION = 5.1\nFILE_REVISION_NUMBER = 1.0\n" + kIdent, TL_READ_BAD_FILE},
        {"[VERSION]\nVERSION = 5.1\nAPPLICATION_NUMBER = 1.0\nFILE_REVISION_NUMBER = 1.0\n"
         "[IDENTIFICATION]\nAPPLICATION_NAME = \"\"\nOWNER = NORVIK\nPLATFORM = DOS\n",
         TL_READ_BAD_FILE},
        {"[VERSION]\nVERSION = 5.1\nAPPLICATION_NUMBER = 1.0\nFILE_REVISION_NUMBER = 1.0\n"
         "[IDENTIFICATION]\nAPPLICATION_NAME = A\nOWNER = NOBODY\nPLATFORM = DOS\n",
         TL_READ_BAD_FILE},
        {"[VERSION]\nVERSION = 5.1\nAPPLICATION_NUMBER = 1.0\nFILE_REVISION_NUMBER = 1.0\n"
         "[IDENTIFICATION]\nAPPLICATION_NAME = A\nOWNER = USER\n",
         TL_READ_BAD_FILE},
    };
    for (const auto& c : cases) {
        TlConfig config;
        EXPECT_EQ(TlReadConfigText(&config, c.text), c.result) << c.text;
    }
    // Without a record to fill, the reader returns TL_READ_NO_RECORD even for valid text.
    EXPECT_EQ(TlReadConfigText(nullptr, with_version("5.1")), TL_READ_NO_RECORD);
}

// When a file cannot be opened, the record is left as it was. A failure after the text has been
// read clears the record instead.
TEST(Reader, FailureAfterReadingReleasesTheRecordOpenFailureKeepsIt) {
    TlConfig config;
    config.applicationName = "kept";
    // Only regular files up to the cap are read: a FIFO is not waited on, a device not drained.
    knt_test::TempDir dir;
    // A FIFO would block an open-and-read, so it has to be refused before reading.
    const std::string fifo = dir.path() + "/fifo.scg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = dir.path() + "/large.scg";
    // The valid header plus TL_MAX_PROFILE_SIZE filler bytes makes this file larger than the cap.
    std::ofstream(large, std::ios::binary)
        << with_version("5.1") << std::string(TL_MAX_PROFILE_SIZE, ';');
    // The five paths are a missing file, a FIFO, a character device, a directory and an oversized
    // file; every one must give TL_READ_CANNOT_OPEN from both readers.
    for (const std::string& path : {std::string("/nonexistent/dir/x.scg"), fifo,
                                    std::string("/dev/zero"), dir.path(), large}) {
        EXPECT_EQ(TlReadConfigFile(&config, path), TL_READ_CANNOT_OPEN) << path;
        TlValueList value;
        EXPECT_EQ(TlReadFileKey("VERSION", "VERSION", path, value), TL_READ_CANNOT_OPEN) << path;
    }
    EXPECT_EQ(config.applicationName, "kept");
    // The version check fails only after parsing, so the name and version fields are both reset.
    EXPECT_EQ(TlReadConfigText(&config, with_version("5.2")), TL_READ_TOO_NEW);
    EXPECT_EQ(config.applicationName, "");
    EXPECT_EQ(config.versionMajor, 0);
}

// Reading a single key has its own version rules. 5.10 is accepted here, 5.05 is
// TL_KEY_BAD_VERSION and 5.2 is TL_KEY_TOO_NEW. The too-old code is shared with the whole-file
// reader, and 0 means success.
TEST(Reader, FileKeyVersionRules) {
    const struct {
        std::string version;
        int result;
    } cases[] = {{"5.1", 0},
                 {"5.10", 0},
                 {"5.0", 0},
                 {"5.05", TL_KEY_BAD_VERSION},
                 {"5.2", TL_KEY_TOO_NEW},
                 {"4.9", TL_READ_TOO_OLD}};
    for (const auto& c : cases) {
        TlValueList v;
        EXPECT_EQ(
            TlReadKeyFromText("APPLICATION_NAME", "IDENTIFICATION", with_version(c.version), v),
            c.result)
            << c.version;
    }
    TlValueList v;
    // With no VERSION key at all, reading a key gives TL_KEY_NO_VERSION rather than a bad-file
    // result.
    EXPECT_EQ(TlReadKeyFromText("APPLICATION_NAME", "IDENTIFICATION", kIdent, v),
              TL_KEY_NO_VERSION);
    EXPECT_EQ(
        TlReadKeyFromText("APPLICATION_NAME", "IDENTIFICATION", "VERSION = 4.0\n" + kIdent, v),
        TL_READ_TOO_OLD);
    EXPECT_EQ(TlReadKeyFromText("NOPE", "IDENTIFICATION", with_version("5.1"), v), TL_KEY_MISSING);
    ASSERT_EQ(TlReadKeyFromText("APPLICATION_NAME", "IDENTIFICATION", with_version("5.1"), v), 0);
    // A quoted value keeps its case.
    EXPECT_EQ(v.first()[0], "Test");
}

// An unquoted value is upper-cased and its trailing blanks are trimmed. Quotes keep case, and a
// backslash escapes ',', '"', '\', '{' and '}'. A value may begin after blank lines, and a brace
// list may span lines. Nested braces make rows, even without a comma between them. The first of
// two equal keys wins, ';' starts a comment, a tab may come before '=', and the last line needs no
// newline. Byte 0xFF ends the value.
TEST(Reader, LexicalRules) {
    const struct {
        const char* text;  // the value text of KEY in section [S]
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        {"KEY = plain words  \n", {{"PLAIN WORDS"}}},
        {"KEY = \"Mixed Case\"\n", {{"Mixed Case"}}},
        {"KEY = \"a\\, b\\\" \\\\ \\{x\\}\"\n", {{"a, b\" \\ {x}"}}},
        {"KEY =\n\n   next line\n", {{"NEXT LINE"}}},
        {"KEY = { a, \"B\",\n   c }\n", {{"A", "B", "C"}}},
        {"KEY =\n   {\n   { 1, 2 },\n   { 3 }\n   { 4, 5 }\n   }\n",
         {{"1", "2"}, {"3"}, {"4", "5"}}},
        {"KEY = first\nKEY = second\n", {{"FIRST"}}},
        {"; KEY = comment\nKEY\t= tab\n", {{"TAB"}}},
        {"KEY = last line without end", {{"LAST LINE WITHOUT END"}}},
        {"KEY = cut\xFFhere\n", {{"CUT"}}},
    };
    for (const auto& c : cases) {
        TlValueList v;
        ASSERT_TRUE(TlGetKeyValue("KEY", "S", std::string("[S]\n") + c.text, v)) << c.text;
        EXPECT_EQ(v.rows, c.rows) << c.text;
    }
    // Cases that must not find KEY.
    const char* missing[] = {
        "KEY = { }\n",          // empty brace pair
        "KEY =\n[T]\nvalue\n",  // a value never reaches into the next section
        "OTHER = 1\n",          // not there
        "key = 1\n",            // keys are case-sensitive
    };
    for (const char* text : missing) {
        TlValueList v;
        EXPECT_FALSE(TlGetKeyValue("KEY", "S", std::string("[S]\n") + text, v)) << text;
    }
}

// An empty section name reads the keys that come before the first header. A header may list
// several comma-separated names, matched in any case, and the first header naming a section wins
// over a later one. A header without ']' opens no section, so the key after it is not found.
TEST(Reader, SectionRules) {
    TlValueList v;
    const std::string text =
        "KEY = preamble\n[s, Other]\nKEY = one\n[S]\nKEY = two\n[T\nKEY = broken\n";
    ASSERT_TRUE(TlGetKeyValue("KEY", "", text, v));
    EXPECT_EQ(v.first()[0], "PREAMBLE");
    ASSERT_TRUE(TlGetKeyValue("KEY", "S", text, v));  // the first header naming S
    EXPECT_EQ(v.first()[0], "ONE");
    ASSERT_TRUE(TlGetKeyValue("KEY", "OTHER", text, v));
    EXPECT_EQ(v.first()[0], "ONE");
    EXPECT_FALSE(TlGetKeyValue("KEY", "T", text, v));  // header without ']'
}

// Besides the identification fields, this checks that with LEVEL = EXPERT the [1400VXT] section,
// stored at index 1, is expected to use TL_EXP_USER as its active sensitivity set.
TEST(Reader, IdentificationAndConfiguration) {
    const TlConfig c = read_ok(
        "[VERSION]\nVERSION = 5.0\nAPPLICATION_NUMBER = 7.2\nFILE_REVISION_NUMBER = 3.4\n"
        "[IDENTIFICATION]\nAPPLICATION_NAME = unquoted name\nOWNER = OEM\nPLATFORM = XWINDOWS\n"
        "LEVEL = EXPERT\nORIENTATION = SIDEWAYS\nDRIVER_TYPE = \"Drv\"\n"
        "[CONFIGURATION]\nHIDE_FILE = TRUE\nEXECUTABLES = { \"a.exe\", \"B.EXE\" }\n"
        "COMMAND_LINE = \"-x\"\nCUSTOM =\n   {\n   { \"a\", \"b\" },\n   { \"c\" }\n   }\n"
        "SHOW_INSTRUCTIONS = TRUE\nINSTRUCTIONS =\n   {\n   \"line 1\",\n   \"line 2\"\n   }\n"
        "[1400VXT]\n");
    // VERSION 5.0 is read as 5 and 0, and the other numbered keys are split the same way, such as
    // 7.2 and 3.4.
    EXPECT_EQ(c.versionMinor, 0);
    EXPECT_EQ(c.appNumberMajor, 7);
    EXPECT_EQ(c.fileRevisionMinor, 4);
    EXPECT_EQ(c.applicationName, "UNQUOTED NAME");
    EXPECT_EQ(c.owner, TL_OWNER_OEM);
    EXPECT_EQ(c.platform, TL_XWINDOWS);
    EXPECT_EQ(c.level, TL_EXPERT);
    EXPECT_EQ(c.orientation, TL_HORIZONTAL);  // unknown word keeps the default
    EXPECT_EQ(c.driverType, "Drv");
    EXPECT_EQ(c.hideFile, 1);
    EXPECT_EQ(c.executables, (std::vector<std::string>{"a.exe", "B.EXE"}));
    EXPECT_EQ(c.commandLine, "-x");
    EXPECT_EQ(c.custom, (std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}}));
    EXPECT_EQ(c.showInstructions, TL_SHOW_TRUE);
    EXPECT_EQ(c.instructions, (std::vector<std::string>{"line 1", "line 2"}));
    EXPECT_EQ(c.section[1].activeSens, TL_EXP_USER);
}

// Each 300-character text is cut to its own limit. The flat BUTTON_NUMBERS list counts as a single
// row, so it gives one entry, and its unquoted name is upper-cased as well as cut.
TEST(Reader, LongTextsAreCut) {
    const std::string longName(300, 'n');
    const TlConfig c = read_ok(
        "[VERSION]\nVERSION = 5.1\nAPPLICATION_NUMBER = 1.0\nFILE_REVISION_NUMBER = 1.0\n"
        "[IDENTIFICATION]\nAPPLICATION_NAME = \"" +
        longName + "\"\nOWNER = USER\nPLATFORM = DOS\n[TUNING]\nMOTION_LABEL_1_POS = \"" +
        longName + "\"\nBUTTON_NUMBERS = { " + longName + ", \"" + longName + "\", 3 }\n");
    EXPECT_EQ(c.applicationName.size(), kNameMax);
    EXPECT_EQ(c.motionLabels[0].size(), kLabelMax);
    ASSERT_EQ(c.buttonNumbers.size(), 1u);
    EXPECT_EQ(c.buttonNumbers[0].name.size(), kEntryTextMax);
    EXPECT_EQ(c.buttonNumbers[0].label.size(), kEntryTextMax);
}

// Numbered keys count from 1, so APP_MIN_2 fills appMin[1]. An unset maximum stays at 1.0.
TEST(Reader, TuningSection) {
    const TlConfig c = read_ok(
        profile("LEVEL = INTERMEDIATE\n[TUNING]\nAPP_MIN_2 = -512.5\nAPP_MAX_6 = 64\n"
                "HPFM_BEG_USER = { ON }\nHPFM_INT_USER = { OFF, ON, ON, OFF }\n"
                "BIT_FIELD_USER = { ON, OFF, ON }\n"
                "BUTTON_MASKS = { { M1, \"Mask\", 0X1F }, { BAD, \"two\" }, { M2, \"x\", 12 } }\n"
                "BUTTON_NUMBERS =\n   {\n   { N1, \"One\", 3 },\n   { N2, \"Two\", -4 }\n   }\n"
                "BUTTON_CHARACTERS = { { C1, \"Keys\", \" +16 +65 \" } }\n"));
    EXPECT_EQ(c.level, TL_INTERMEDIATE);
    EXPECT_FLOAT_EQ(c.appMin[1], -512.5f);
    EXPECT_FLOAT_EQ(c.appMax[5], 64.0f);
    EXPECT_FLOAT_EQ(c.appMax[0], 1.0f);
    // Each filter list sets or clears bits from bit 0 upward, and unlisted bits keep the default
    // 0x7F8 seen for EXP_USER. BEG {ON} sets bit 0, giving 0x7F9. INT {OFF, ON, ON, OFF} clears
    // bit 0, sets bits 1 and 2, and clears bit 3, giving 0x7F6.
    EXPECT_EQ(c.axisFilterMask[TL_BEG_USER], 0x7F9u);
    EXPECT_EQ(c.axisFilterMask[TL_INT_USER], 0x7F6u);
    EXPECT_EQ(c.axisFilterMask[TL_EXP_USER], 0x7F8u);
    // LEVEL = INTERMEDIATE makes the intermediate user mask the active one.
    EXPECT_EQ(c.activeAxisFilterMask, 0x7F6u);
    EXPECT_EQ(c.bitField[TL_USER], 0x5u);
    // The row with two items is skipped, so M2 moves to index 1. A mask written 12 without the 0X
    // prefix is expected to read as 0.
    ASSERT_EQ(c.buttonMasks.size(), 2u);
    EXPECT_EQ(c.buttonMasks[0].mask, 0x1Fu);
    EXPECT_EQ(c.buttonMasks[0].label, "Mask");
    EXPECT_EQ(c.buttonMasks[1].name, "M2");
    EXPECT_EQ(c.buttonMasks[1].mask, 0u);
    ASSERT_EQ(c.buttonNumbers.size(), 2u);
    EXPECT_EQ(c.buttonNumbers[1].number, -4);
    ASSERT_EQ(c.buttonChars.size(), 1u);
    EXPECT_TRUE(c.buttonChars[0].hasSequence);
    EXPECT_EQ(c.buttonChars[0].sequence.entries.size(), 2u);
}

// SAME is named in all three lists and NUM only among the numbers, so the map tests can see which
// list a name resolves to, and at what index.
const std::string kLists =
    "[TUNING]\nBUTTON_MASKS = { { SAME, \"m\", 0x1 } }\n"
    "BUTTON_NUMBERS = { { SAME, \"n\", 3 }, { NUM, \"n2\", 4 } }\n"
    "BUTTON_CHARACTERS = { { SAME, \"c\", \"+65\" } }\n";

// MOTION_MAP_2_NEG_USER fills slot 1 of the NEG_USER maps in section 1. Negative parameters become
// positive, and 300 is capped at 100. HOLD and SINGLE need two parameters, REPEAT_FEATHERED needs
// one (kept in the third slot), and REPEAT_CONSTANT needs three. Too few parameters make the kind
// undefined but keep the index and mode. An unknown name gives AXIS with index 0, and an unknown
// mode gives REPEAT_NONE.
TEST(Reader, MotionMapRules) {
    const struct {
        const char* value;
        TlMotionMap expected;
    } cases[] = {
        {"AXIS", {TL_KIND_AXIS, 0, TL_REPEAT_NONE, {0, 0, 0}}},
        {"UNDEFINED", {TL_KIND_UNDEFINED, 0, TL_REPEAT_NONE, {0, 0, 0}}},
        {"{ NUM, HOLD, 1.5, -2 }", {TL_KIND_NUMBER, 1, TL_HOLD, {1.5f, 2, 0}}},
        {"{ SAME, SINGLE, 300, 4 }", {TL_KIND_CHARACTER, 0, TL_SINGLE, {100, 4, 0}}},
        {"{ NUM, HOLD, 1 }", {TL_KIND_UNDEFINED, 1, TL_HOLD, {0, 0, 0}}},
        {"{ NUM, REPEAT_FEATHERED, -3 }", {TL_KIND_NUMBER, 1, TL_REPEAT_FEATHERED, {0, 0, 3}}},
        {"{ NUM, REPEAT_CONSTANT, 1, 2 }", {TL_KIND_UNDEFINED, 1, TL_REPEAT_CONSTANT, {0, 0, 0}}},
        {"{ NUM, REPEAT_CONSTANT, 1, 2, -300 }",
         {TL_KIND_NUMBER, 1, TL_REPEAT_CONSTANT, {1, 2, 300}}},
        {"{ NOBODY, HOLD, 1, 2 }", {TL_KIND_AXIS, 0, TL_HOLD, {1, 2, 0}}},
        {"{ NUM, SOMETIMES }", {TL_KIND_NUMBER, 1, TL_REPEAT_NONE, {0, 0, 0}}},
    };
    for (const auto& c : cases) {
        const TlConfig config =
            read_ok(profile(kLists + "[1400VXT]\nMOTION_MAP_2_NEG_USER = " + c.value + "\n"));
        EXPECT_EQ(config.section[1].motionMap[TL_NEG_USER][1], c.expected) << c.value;
    }
}

// BUTTON_3_USER in [1210] fills slot 2 of section 2's USER maps. SAME resolves to the character
// list, which is read after the others. REPEAT_CONSTANT needs one rate, and -2.5 becomes 2.5;
// without it the kind is undefined.
TEST(Reader, ButtonMapRules) {
    const struct {
        const char* value;
        TlButtonMap expected;
    } cases[] = {
        {"UNDEFINED", {TL_KIND_UNDEFINED, 0, TL_HOLD, 0}},
        {"{ SAME, HOLD }", {TL_KIND_CHARACTER, 0, TL_HOLD, 0}},  // the later list wins
        {"{ NUM, SINGLE }", {TL_KIND_NUMBER, 1, TL_SINGLE, 0}},
        {"{ NUM, REPEAT_CONSTANT, -2.5 }", {TL_KIND_NUMBER, 1, TL_REPEAT_CONSTANT, 2.5f}},
        {"{ NUM, REPEAT_CONSTANT }", {TL_KIND_UNDEFINED, 1, TL_REPEAT_CONSTANT, 0}},
    };
    for (const auto& c : cases) {
        const TlConfig config =
            read_ok(profile(kLists + "[1210]\nBUTTON_3_USER = " + c.value + "\n"));
        EXPECT_EQ(config.section[2].buttonMap[TL_USER][2], c.expected) << c.value;
    }
    // A lettered button in [GLIDON] lands in section 0's default map.
    const TlConfig glidon = read_ok(profile(kLists + "[GLIDON]\nBUTTON_F_DFLT = { NUM, HOLD }\n"));
    EXPECT_EQ(glidon.section[0].buttonMap[TL_DFLT][5].kind, TL_KIND_NUMBER);
}

// [GYROVISTA] fills section 1, the slot that [1400VXT] fills in other tests, and the header [1210,
// 1310] fills sections 2 and 3. ORIENTATION = VERTICAL makes VRT_USER the active axis map.
TEST(Reader, DeviceSections) {
    const TlConfig c =
        read_ok(profile("ORIENTATION = VERTICAL\n[GYROVISTA]\nAXIS_MAP_HRZ_USER = { X, Y }\n"
                        "AXIS_MAP_VRT_USER = \"xZy-Q\"\nAXIS_MAP_HRZ_DFLT = XzYRvU\n"
                        "NULL_REGION_1_USER = { 0.5, -2, 0.3, 0.2 }\nNULL_REGION_2_USER = { -0.8, "
                        "-0.1, 0.1, 0.9 }\n"
                        "NULL_REGION_3_USER = { -0.8, -0.1, 0.1 }\n"
                        "TUNING_SCALARS = { 2, 3 }\nSENS_BEG_USER = { 0.5, 1, 1, 1, 1, 1, 4, 99 }\n"
                        "SAMPLING_FREQUENCY = 30\n[1210, 1310]\nTUNING_SCALARS = { 7 }\n"));
    EXPECT_FALSE(c.section[0].present);
    ASSERT_TRUE(c.section[1].present);
    const TlSection& s = c.section[1];
    EXPECT_STREQ(s.axisMap[TL_HRZ_USER].text, "X-----");  // "X, Y" is two items: the first counts
    // A lower-case letter negates its axis and picks its source, so 'x' gives negate[0] = 1 and
    // 'Z' gives source 2. Characters that are not axis letters become '-' with no source.
    EXPECT_STREQ(s.axisMap[TL_VRT_USER].text, "xZy---");
    EXPECT_EQ(s.axisMap[TL_VRT_USER].negate[0], 1);
    EXPECT_EQ(s.axisMap[TL_VRT_USER].source[1], 2);
    EXPECT_EQ(s.axisMap[TL_VRT_USER].source[4], TL_NO_SOURCE);
    EXPECT_STREQ(s.axisMap[TL_HRZ_DFLT].text, "XZYRVU");  // unquoted: upper-cased
    EXPECT_EQ(s.activeAxisMap, TL_VRT_USER);
    // Four-value regions are expected to be rearranged or limited as shown. The three-value list
    // leaves region 3 at its default.
    EXPECT_EQ(s.nullRegion[TL_USER][0], (TlNullRegion{0, 0, 0.2f, 0.2f}));
    EXPECT_EQ(s.nullRegion[TL_USER][1], (TlNullRegion{-0.1f, -0.8f, 0.1f, 0.9f}));
    EXPECT_EQ(s.nullRegion[TL_USER][2], TlNullRegion{});
    // TUNING_SCALARS = { 2, 3 } sets only the first two entries, so tuning[2] keeps its default of
    // 1.
    EXPECT_FLOAT_EQ(s.tuning[1], 3);
    EXPECT_FLOAT_EQ(s.tuning[2], 1);
    EXPECT_FLOAT_EQ(s.sens[TL_BEG_USER][6], 4);
    EXPECT_EQ(s.samplingFrequency, 30);
    EXPECT_FLOAT_EQ(c.section[2].tuning[0], 7);  // one header, two names
    EXPECT_FLOAT_EQ(c.section[3].tuning[0], 7);
}

TEST(Reader, AxisMapLettersFromOneItem) {
    const TlConfig c = read_ok(profile("[1400VXT]\nAXIS_MAP_HRZ_USER = \"XY\"\n"));
    const TlAxisMap& m = c.section[1].axisMap[TL_HRZ_USER];
    EXPECT_STREQ(m.text, "XY----");
    for (int k = 2; k < 6; ++k) EXPECT_EQ(m.source[k], TL_NO_SOURCE);
}

// Each control-point table needs seven rows of five values. RV_CP stops at its row of four but
// keeps the first row it had already read. A curve's rows stop at the first row that lacks two
// values, so MOTION_DATA_1 keeps three points and two segments. MOTION_DATA_2 starts with a
// three-value row, so it yields nothing.
TEST(Reader, ControlPointsAndCurves) {
    std::string rows;
    for (int r = 0; r < 7; ++r)
        rows += std::string(r ? ",\n" : "") + "{ 1, 2, 3, 4, " + std::to_string(r) + " }";
    const TlConfig c = read_ok(profile(
        "[1310]\nTV_CP = { " + rows + " }\nRV_CP = { { 1, 2, 3, 4, 5 }, { 1, 2, 3, 4 }, " + rows +
        " }\nMOTION_DATA_1 = { { -1, -1 }, { 0, 0 }, { 1, 0.5 }, { 9 }, { 7, 7 } }\n"
        "MOTION_DATA_2 = { { 1, 2, 3 }, { 0, 0 } }\n"));
    const TlSection& s = c.section[3];
    EXPECT_TRUE(s.controlPoints[TL_CURVE_TV].present);
    EXPECT_FLOAT_EQ(s.controlPoints[TL_CURVE_TV].column[4][6], 6);
    EXPECT_FALSE(s.controlPoints[TL_CURVE_RV].present);  // stops at the row of four
    EXPECT_FLOAT_EQ(s.controlPoints[TL_CURVE_RV].column[4][0], 5);
    const TlCurve& m1 = s.curve[TL_CURVE_MOTION_DATA_1];
    EXPECT_EQ(m1.points.size(), 3u);
    EXPECT_EQ(m1.segments.size(), 2u);
    EXPECT_TRUE(s.curveFromFile[TL_CURVE_MOTION_DATA_1]);
    EXPECT_TRUE(s.curve[TL_CURVE_MOTION_DATA_1 + 1].points.empty());
    EXPECT_FALSE(s.curveFromFile[TL_CURVE_MOTION_DATA_1 + 1]);
    EXPECT_TRUE(s.curve[TL_CURVE_TV].points.empty());  // no defaults outside GLIDON
}

// A [GLIDON] section gets built-in curves that depend on the platform, while the RV curve listed
// in the file replaces its default. On DOS the button curve at 0.5 is expected to be the mean of
// 0.25 and 0.125, which is 0.1875.
TEST(Reader, GlidonDefaultCurvesByPlatform) {
    const struct {
        const char* platform;
        std::size_t magnitude, button;
        float yAtHalfButton;
    } cases[] = {{"WINDOWS", 15, 15, 0.25f}, {"DOS", 21, 21, (0.25f + 0.125f) / 2}};
    for (const auto& c : cases) {
        const TlConfig config = read_ok(
            "[VERSION]\nVERSION = 5.1\nAPPLICATION_NUMBER = 1.0\nFILE_REVISION_NUMBER = 1.0\n"
            "[IDENTIFICATION]\nAPPLICATION_NAME = A\nOWNER = USER\nPLATFORM = " +
            std::string(c.platform) + "\n[GLIDON]\nRV = { { 0, 0 }, { 1, 1 } }\n");
        const TlSection& s = config.section[0];
        EXPECT_EQ(s.curve[TL_CURVE_TV].points.size(), c.magnitude) << c.platform;
        EXPECT_EQ(s.curve[TL_CURVE_TV].points.back(), (TlCurvePoint{1.7320508f, 1.7320508f}));
        EXPECT_FALSE(s.curveFromFile[TL_CURVE_TV]);
        EXPECT_EQ(s.curve[TL_CURVE_RV].points.size(), 2u);  // read from the file
        EXPECT_EQ(s.curve[TL_CURVE_BUTTON].points.size(), c.button);
        EXPECT_NEAR(TlApplyCurve(s.curve[TL_CURVE_BUTTON], 0.5f), c.yAtHalfButton, 1e-6);
    }
}

}  // namespace
