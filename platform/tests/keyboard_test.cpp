/*
 * Tests the static key table that maps virtual keys, scan codes with an extended flag, and evdev
 * codes to one another, then key names and the desktop calls when no X display is reachable.
 * NoDisplay removes DISPLAY before each of its tests and restores it afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "plat/desktop.h"
#include "plat/keyboard.h"

namespace {

class NoDisplay : public ::testing::Test {
  protected:
    // The value is copied before unsetenv, since getenv's pointer may not stay valid once the
    // variable is removed.
    void SetUp() override {
        if (const char* display = std::getenv("DISPLAY")) saved_ = display;
        ::unsetenv("DISPLAY");
    }
    void TearDown() override {
        // Only a non-empty saved value is put back, so a DISPLAY that was unset or empty stays
        // unset.
        if (!saved_.empty()) ::setenv("DISPLAY", saved_.c_str(), 1);
    }
    std::string saved_;
};

TEST(KeyTable, VirtualKeysAndScanCodesMapBothWays) {
    struct Case {
        std::uint32_t vk, scan;
        bool extended;
        std::uint32_t evdev;
        std::uint32_t vk_back;  // what the scan code maps back to
    };
    // 0xA0 and 0x10 share scan code 0x2A, so that scan maps back to 0x10; vk_back differs from vk
    // only for such shared keys.
    for (const Case& c : {Case{0x41, 0x1E, false, 30, 0x41}, Case{0x10, 0x2A, false, 42, 0x10},
                          Case{0xA0, 0x2A, false, 42, 0x10}, Case{0xA3, 0x1D, true, 97, 0xA3},
                          Case{0x25, 0x4B, true, 105, 0x25}, Case{0x64, 0x4B, false, 75, 0x64},
                          Case{0x7B, 0x58, false, 88, 0x7B}, Case{0x6F, 0x35, true, 98, 0x6F}}) {
        auto key = plat::key_by_vk(c.vk);
        ASSERT_TRUE(key) << c.vk;
        EXPECT_EQ(key->scan, c.scan) << c.vk;
        EXPECT_EQ(key->extended, c.extended) << c.vk;
        EXPECT_EQ(key->evdev, c.evdev) << c.vk;
        EXPECT_EQ(plat::key_by_scan(c.scan, c.extended)->vk, c.vk_back) << c.vk;
        EXPECT_EQ(plat::key_by_evdev(c.evdev)->vk, c.vk_back) << c.vk;
    }
    EXPECT_FALSE(plat::key_by_vk(0xFF));
    EXPECT_FALSE(plat::key_by_scan(0x7F, true));
    // Set-1 codes of keys without the E0 prefix are the evdev codes.
    for (std::uint32_t vk = 0; vk < 256; ++vk) {
        if (auto key = plat::key_by_vk(vk); key && !key->extended) {
            EXPECT_EQ(key->scan, key->evdev) << vk;
        }
    }
}

TEST_F(NoDisplay, KeyNamesAreTheUsNames) {
    struct Case {
        std::uint32_t scan;
        bool extended;
        const char* name;
    };
    for (const Case& c :
         {Case{0x1E, false, "A"}, Case{0x15, false, "Y"}, Case{0x2A, false, "Shift"},
          Case{0x1D, false, "Ctrl"}, Case{0x38, false, "Alt"}, Case{0x1D, true, "Right Ctrl"},
          Case{0x1C, true, "Num Enter"}, Case{0x3B, false, "F1"}, Case{0x7F, false, ""}}) {
        EXPECT_EQ(plat::key_name(plat::key_data(c.scan, c.extended)), c.name) << c.scan;
    }
}

TEST_F(NoDisplay, NoForegroundWindowAndNoInjection) {
    EXPECT_FALSE(plat::foreground_window());
    EXPECT_EQ(plat::foreground_process(), 0u);
    EXPECT_FALSE(plat::is_foreground_x_window(0x400001));
    // Without a display, injecting a key fails instead of reporting success.
    EXPECT_FALSE(plat::inject_key(0x41, plat::key_data(0x1E, false), true));
}

}  // namespace
