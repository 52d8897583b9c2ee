// The default profiles as every locale of the built suite ships them: readable by scgtool, one
// per program that reads the controller, and shaping motion the way each program needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "knt_test/isolated_env.h"
#include "knt_test/process.h"
#include "velmo/filter.h"
#include "velmo/reader.h"

namespace {

namespace fs = std::filesystem;

// Locale folders checked by the first test. The second test reads only en_us, which the first test
// requires to be byte-identical in every locale listed here.
constexpr const char* kLocales[] = {"en_us", "de_de", "fr_fr"};

// One expected default profile: its file name, the executable its EXECUTABLES key must list first,
// its application name, and whether a half push must give about half the range.
struct Shipped {
    const char* file;
    const char* executable;  // as the application lists compare it: upper case
    const char* name;
    bool linear;  // a half push gives half the range (no response curve)
};

// Exactly these files, and no others, must sit in each locale's default folder. The second test
// also requires their application names to differ.
constexpr Shipped kProfiles[] = {
    {"any.scg", "*.*", "Any Application", false},
    {"evtprobe.scg", "EVTPROBE", "evtprobe", true},
    {"skyrun.scg", "SKYRUN", "skyrun", false},
    {"solidview.scg", "SOLIDVIEW", "solidview", false},
};

// Builds one locale's default profile folder under the built suite; for example, "en_us" gives
// suite_dir()/en_us/profiles/default.
std::string default_dir(const std::string& tag) {
    return knt_test::suite_dir() + "/" + tag + "/profiles/default";
}

// Reads the whole file in binary, so line endings take part in comparisons. A file that cannot be
// opened yields an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ShippedProfiles, EveryLocaleShipsTheSameProfilesAndScgtoolAcceptsThem) {
    std::set<std::string> expected;
    for (const Shipped& p : kProfiles) expected.insert(p.file);
    for (const char* tag : kLocales) {
        SCOPED_TRACE(tag);
        std::set<std::string> found;
        // Lists only the folder's direct entries, so one extra or missing file makes the two sets
        // differ.
        for (const auto& entry : fs::directory_iterator(default_dir(tag)))
            found.insert(entry.path().filename().string());
        EXPECT_EQ(found, expected);
        for (const Shipped& p : kProfiles) {
            const std::string path = default_dir(tag) + "/" + p.file;
            // Every locale is compared against its en_us copy, so en_us is the reference and its
            // own comparison passes trivially.
            EXPECT_EQ(contents(path), contents(default_dir("en_us") + "/" + p.file)) << path;
            // Runs the suite's scgtool in check mode on each file. It must exit with 0 and print
            // exactly the two lines below.
            knt_test::Process check(knt_test::suite_dir() + "/scgtool", {"check", path});
            EXPECT_EQ(check.wait(), 0) << path << "\n" << check.stdout_text();
            EXPECT_EQ(check.stdout_text(), "0\nsuccess\n") << path;
        }
    }
}

// The shaped value of one axis after a push of `raw` on it alone.
float shaped(velmo::TlConfig& profile, int section, int axis, int raw) {
    // The work record starts zeroed, so only the pushed axis has a raw value while the filter runs
    // with the given section.
    velmo::TlFilterWork work{};
    work.raw[axis] = static_cast<std::int16_t>(raw);
    velmo::TlFilterMotion(&work, &profile, section);
    return work.value[axis];
}

TEST(ShippedProfiles, EachServesItsProgramInEveryDeviceSection) {
    std::set<std::string> names;
    for (const Shipped& p : kProfiles) {
        SCOPED_TRACE(p.file);
        velmo::TlConfig profile;
        ASSERT_EQ(velmo::TlReadConfigFile(&profile, default_dir("en_us") + "/" + p.file), 0);
        velmo::TlValueList executables;
        ASSERT_EQ(velmo::TlReadFileKey("EXECUTABLES", "CONFIGURATION",
                                       default_dir("en_us") + "/" + p.file, executables),
                  0);
        // first() is used next, so an empty EXECUTABLES list stops this profile's checks here.
        ASSERT_FALSE(executables.rows.empty());
        std::string executable = executables.first().at(0);
        // Upper-casing makes the comparison ignore the case used in the file, since kProfiles
        // holds upper-case names.
        std::transform(executable.begin(), executable.end(), executable.begin(), ::toupper);
        EXPECT_EQ(executable, p.executable);
        EXPECT_EQ(profile.applicationName, p.name);
        // set::insert reports false in .second when an earlier profile already used the name.
        EXPECT_TRUE(names.insert(profile.applicationName).second) << "name used twice";
        // Section 0 must be absent; only sections 1 to 3 are checked below.
        EXPECT_EQ(profile.section[0].present, 0);

        for (int s = 1; s <= 3; ++s) {
            SCOPED_TRACE(velmo::kSectionNames[s]);
            const velmo::TlSection& section = profile.section[static_cast<std::size_t>(s)];
            ASSERT_EQ(section.present, 1);
            // Full scale on a translation (1/5000) and a rotation (1/300) axis.
            struct Push {
                int axis, full, half;
            };
            // Axis 0 is a translation and axis 3 a rotation. Each full push exceeds its scale from
            // the comment above (6000 > 5000, 400 > 300), so the output must reach the range end.
            // Each half push is exactly half a scale (2500, 150).
            for (Push push : {Push{0, 6000, 2500}, Push{3, 400, 150}}) {
                const int axis = push.axis, full = push.full;
                // A bound above 1 shows the range is in the application's units rather than a
                // normalised -1 to 1.
                EXPECT_GT(profile.appMax[axis], 1.0f) << "range in the application's units";
                EXPECT_FLOAT_EQ(profile.appMin[axis], -profile.appMax[axis]);
                EXPECT_FLOAT_EQ(shaped(profile, s, axis, full), profile.appMax[axis]);
                EXPECT_FLOAT_EQ(shaped(profile, s, axis, -full), profile.appMin[axis]);
                // A push of full/120, that is 6000/120 = 50 or 400/120 = 3 counts, must give
                // exactly zero.
                EXPECT_EQ(shaped(profile, s, axis, full / 120), 0.0f) << "inside the dead zone";
                const float half = shaped(profile, s, axis, push.half);
                // Linear profiles must give half of appMax within 5% for a half push. Curved ones
                // must stay below 45% of it.
                if (p.linear)
                    EXPECT_NEAR(half, profile.appMax[axis] / 2, profile.appMax[axis] * 0.05);
                else
                    EXPECT_LT(half, profile.appMax[axis] * 0.45f) << "softer near the centre";
            }
            // Restoring defaults brings back the shipped feel.
            for (int k = 0; k < velmo::kNullRegions; ++k)
                EXPECT_TRUE(section.nullRegion[0][k] == section.nullRegion[1][k]) << k;
            // Indexes 0 and 1 are compared as the two banks of each member, so putting one bank
            // back to the other changes nothing.
            for (int b = 0; b < velmo::kButtonMaps; ++b)
                EXPECT_TRUE(section.buttonMap[0][b] == section.buttonMap[1][b]) << b;
            // The BEG_USER sensitivities must equal the BEG_DFLT set, member by member.
            EXPECT_TRUE(std::equal(section.sens[velmo::TL_BEG_DFLT],
                                   section.sens[velmo::TL_BEG_DFLT] + velmo::kSensValues,
                                   section.sens[velmo::TL_BEG_USER]));
            // Every mapped button names a function of the list; shift keeps shift in both banks.
            for (int b = 0; b < 24; ++b) {
                const velmo::TlButtonMap& map = section.buttonMap[1][b];
                // Maps of kind -1 are skipped. Every other map must be kind 1 with an index inside
                // buttonNumbers.
                if (map.kind == -1) continue;
                ASSERT_EQ(map.kind, 1) << b;
                ASSERT_LT(map.index, static_cast<int>(profile.buttonNumbers.size())) << b;
                // A first-half button whose function has number 28 must have its map at b + 12
                // point at the same function.
                if (b < 12 &&
                    profile.buttonNumbers[static_cast<std::size_t>(map.index)].number == 28) {
                    EXPECT_EQ(section.buttonMap[1][b + 12].kind, 1) << b;
                    EXPECT_EQ(section.buttonMap[1][b + 12].index, map.index) << b;
                }
            }
        }
    }
}

}  // namespace
