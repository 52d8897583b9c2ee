/*
 * This host stands in for the layer's page host around a loaded page form. It builds one profile
 * with entries in every list, and records each warning and question a page shows. A warning's
 * continuation runs at once. A question's continuation is stored, so the test answers it later.
 * profile_edited counts edits and calls on_edit, through which a test makes the page refresh.
 * serve_until pumps Qt events while waiting, so dialogs opened by a page can appear.
 */
#include "pages_test_host.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "knt/forms.h"
#include "knt_test/isolated_env.h"
#include "plat/keyboard.h"
#include "velmo/buttons.h"
#include "velmo/keys.h"

namespace pages_test {

std::string Effects::key_name(std::uint32_t keyData) {
    return plat::key_name(keyData);
}

// The character maps are set so deleting an entry can be checked by position. Slot 14 holds entry
// 0, slot 3 holds entry 1 and slot 4 holds entry 2. Entry 0 is named COPY rather than USER_, and
// the keys page does not list it.
Host::Host() : resources(knt::ResourceLibrary::load(knt_test::suite_dir() + "/en_us/motiond.so")) {
    using namespace velmo;
    config.applicationName = "Test";
    config.buttonNumbers = {{"N_APP_1", "Button 1", 1},
                            {"N_APP_2", "Button 2", 2},
                            {"N_SHIFT", "Shift", TL_FN_SHIFT},
                            {"N_TRANS", "Translations", TL_FN_TRANSLATIONS}};
    config.buttonMasks = {{"M_ONE", "Mask one", 1}};
    const auto chars = [](const char* name, const char* label, const char* keys) {
        return TlButtonCharEntry{name, label, keys, true, TlParseKeyText(keys)};
    };
    config.buttonChars = {chars("COPY", "Copy", "+17 +67:3014656 -67:3014656 -17"),
                          chars("USER_001", "Mine", "+65:1966080 -65:1966080"),
                          chars("USER_002", "Other", "+66:3145728 -66:3145728")};
    // Section 1 is marked present, matching section() returning 1 and maps() pointing into it.
    config.section[1].present = 1;
    TlButtonMap* m = maps();
    m[0] = {TL_KIND_NUMBER, 0, TL_HOLD, 0};
    m[2] = {TL_KIND_NUMBER, 1, TL_HOLD, 0};
    m[3] = {TL_KIND_CHARACTER, 1, TL_HOLD, 0};
    m[4] = {TL_KIND_CHARACTER, 2, TL_HOLD, 0};
    m[14] = {TL_KIND_CHARACTER, 0, TL_HOLD, 0};
}

void Host::warn(QWidget*, const std::string& text, std::function<void()> then) {
    warnings.push_back(text);
    // Running then synchronously acts as if the user closed the box before warn returns.
    then();  // the user closed the box
}

void Host::ask_yes_no(QWidget*, const std::string& text, std::function<void(bool yes)> then) {
    // The continuation waits in questions until a test calls answer, as a modeless box would.
    questions.push_back({text, std::move(then)});
}

QWidget* Host::load_form(int number) {
    return knt::load_form(resources, number);
}

void Host::profile_edited() {
    ++edits;
    if (on_edit) on_edit();
}

bool serve_until(const std::function<bool()>& condition) {
    return knt_test::wait_until([&] {
        // Events are processed before each check, so widgets a click scheduled get shown.
        QCoreApplication::processEvents();
        return condition();
    });
}

QWidget* key_sequence_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("KeySequence") && w->isVisible()) return w;
    return nullptr;
}

void type_key(std::uint32_t vk, bool down) {
    const auto key = plat::key_by_vk(vk);
    // ASSERT in a void helper only ends this function; the calling test continues with a recorded
    // failure.
    ASSERT_TRUE(key) << vk;
    ASSERT_TRUE(plat::inject_key(vk, plat::key_data(key->scan, key->extended), down)) << vk;
}

}  // namespace pages_test
