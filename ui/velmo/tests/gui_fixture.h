// What the window tests share: the layer's windows found by name, serving Qt while waiting for a
// condition, button events, and a fixture that starts the layer on a twelve-button 1400 VXT in
// an isolated environment and ends it after each test.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <functional>
#include <string>

#include "knt/forms.h"
#include "knt_test/isolated_env.h"
#include "layer_host.h"

namespace velmo_test {

// Scans every top-level widget and returns the first whose object name matches exactly, or nullptr
// when none does; nothing is cached, so a window closed since the last call is simply not found.
inline QWidget* top_level(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name) return w;
    return nullptr;
}

// The layer's panels are named velmo_panel_0 to velmo_panel_2; an index outside that range finds
// nothing and returns nullptr.
inline QWidget* panel(int index) {
    return top_level(QStringLiteral("velmo_panel_%1").arg(index));
}

template <typename Control>
Control* control(int panelIndex, int number) {
    return knt::control<Control>(panel(panelIndex), number);
}

// Pending Qt events are processed before each check, so windows and text that the layer produces
// through queued events can appear while the test waits; the result is knt_test::wait_until's
// answer.
inline bool serve_until(const std::function<bool()>& condition) {
    return knt_test::wait_until([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

// Finds the tray's submenu named velmo_tray_menu_<submenu>, then the action whose data holds the
// command number, such as kTrayShow; returns nullptr if the tray, the submenu or the action is
// absent.
inline QAction* tray_action(int submenu, int command) {
    QWidget* tray = top_level("velmo_tray");
    if (!tray) return nullptr;
    auto* menu = tray->findChild<QMenu*>(QStringLiteral("velmo_tray_menu_%1").arg(submenu));
    if (!menu) return nullptr;
    for (QAction* action : menu->actions())
        if (action->data().toInt() == command) return action;
    return nullptr;
}

// Value-initialised, so every field but the type and the current button bits is zero.
inline KntEvent buttons(std::uint32_t current) {
    KntEvent e{};
    e.type = MX_BUTTON_EVENT;
    e.buttonCurrent = current;
    return e;
}

class Gui : public ::testing::Test {
  protected:
    // Clears the host and describes the device before any test calls start(), so init sees device
    // type 13 with 12 buttons and orientation 1.
    void SetUp() override {
        Host::get().clear();
        Host::get().device = UdDeviceInfo{};
        Host::get().device.deviceType = 13;
        Host::get().device.numButtons = 12;
        Host::get().device.orientation = 1;
    }
    // line_ keeps the command line alive because init receives a pointer to its c_str(); on
    // failure the host's log is printed, and init must leave all three panels open.
    void start(const char* commandLine = "") {
        line_ = commandLine;
        const char* text = line_.c_str();
        std::int32_t reserved = 0;
        ASSERT_EQ(Layer::get().init(Host::get().table(), nullptr, &text, &reserved), UD_OK)
            << ::testing::PrintToString(Host::get().log);
        ASSERT_NE(panel(0), nullptr);
        ASSERT_NE(panel(1), nullptr);
        ASSERT_NE(panel(2), nullptr);
    }
    // term() runs after every test, so each test starts the layer afresh.
    void TearDown() override { Layer::get().term(); }

    knt_test::IsolatedEnv env;
    std::string line_;
};

}  // namespace velmo_test
