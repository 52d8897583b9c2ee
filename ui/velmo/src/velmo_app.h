// The layer's application object: the current profile and its lists, the tray icon and the
// panels, and the side of the profile engine that acts on them (TlEffects).
#pragma once

#include <QIcon>
#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "knt/resource_library.h"
#include "layer_state.h"
#include "plat/msgbox.h"
#include "profile_store.h"
#include "velmo/buttons.h"
#include "velmo/effects.h"

namespace velmo {

class DeviceWatch;
class LargePanel;
class Panel;
class Tray;

inline constexpr int kPanelCount = 3;  // first, second, third
inline constexpr int kTrayShow = 32773;
inline constexpr int kTrayHide = 32775;
inline constexpr int kTrayHelp = 32774;
inline constexpr int kTrayAbout = 32771;
inline constexpr int kTrayStop = 32772;

class VelmoApp : public QObject, public TlEffects {
  public:
    explicit VelmoApp(LayerState& state);
    ~VelmoApp() override;

    // Start-up after the layer marked itself initialised: 0 or 1, the failing step logged.
    std::int32_t start();
    // Shutdown: windows, resources, lists and records released.
    void stop();
    // The exit question and the save dialog, answered while the server keeps serving: true
    // once nothing is left to ask (the first call asks).
    bool ready_to_exit();
    // The server stopped waiting on the device (false) or waits on it again (true).
    void set_device_connected(bool connected);

    std::int32_t filter(KntEvent& event);
    void change_application(const std::string& exe);
    bool panels_exist() const;
    bool is_foreground();

    // Panels.
    void show_panels();
    void hide_panels();
    void select_panel(int index);  // selects, resets the status line, brings it to the front
    void bring_selected_to_front();
    void set_keep_on_top(bool on);
    void set_shift_lock(bool on);
    void click_device_button(int position);
    void tray_command(int command);
    void open_help();
    // Opens a help page, or tells the user why it cannot be.
    void show_page(const std::string& path);
    void reset_status();
    QString button_tooltip(int position);
    std::string assignment_label(int position);  // in the bank in force
    std::string resource_text(int number) const;
    const QIcon& icon() const { return icon_; }
    const knt::ResourceLibrary& resources() const { return resources_; }
    int numButtons() const { return state_.device.numButtons; }
    int section() const { return state_.section; }
    bool rate_given() const { return state_.rateGiven; }
    int rate() const { return state_.rate; }
    void set_rate(int rate);  // the event rate the server is asked for
    void restore_defaults();  // after a question
    // Shows a box of this layer without blocking; `then` gets the answer.
    void show_box(const plat::MsgBox& box, std::function<void(plat::MsgBoxAnswer)> then);
    // The question about unsaved changes (Yes/No, or Yes/No/Cancel).
    void ask_unsaved(bool cancel, std::function<void(plat::MsgBoxAnswer)> then);
    bool keepOnTop() const { return keepOnTop_; }
    int shift() { return filter_.mapper().shift; }
    int selected() const { return selected_; }
    bool shown() const { return shown_; }

    ProfileStore store;

    // TlEffects.
    void log(std::string_view line) override;
    std::string text(int number) override;
    std::string key_name(std::uint32_t keyData) override;
    void beep() override;
    void rezero() override;
    void send_event(KntEvent& event) override;
    bool panel_is_foreground() override;
    void show_status(std::string_view text) override;
    bool toggle_panels() override;
    bool toggle_keep_on_top() override;
    void step_panel(int direction) override;
    void set_button_picture(int position, bool pressed) override;
    void refresh_button_pictures() override;
    void refresh_button_labels() override;
    void refresh_panels() override;
    void sensitivity_moved(int position) override;
    void set_orientation(int handedness) override;
    void ask_yes_no(int text, int caption, std::function<void(bool yes)> then) override;
    void error_box(int text, int caption) override;
    void save_dialog(std::function<void(int result)> then) override;
    bool revert() override;

  private:
    bool create_panels();
    void destroy_panels();
    void bring_to_front(int index);
    void update_tooltip();
    std::string button_label(int map) const;

    LayerState& state_;
    knt::ResourceLibrary resources_;
    QIcon icon_;
    TlEventFilter filter_;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<DeviceWatch> deviceWatch_;
    bool deviceConnected_ = true;  // as the server last told
    std::unique_ptr<QWidget> about_;
    std::unique_ptr<Panel> panels_[kPanelCount];
    std::unique_ptr<LargePanel> large_;  // the third panel's pages, inside panels_[2]
    bool pressed_[kMappedButtons] = {};
    int selected_ = 1;
    bool shown_ = false;
    bool keepOnTop_ = true;
    std::string status_;
    bool exitAsked_ = false;
    bool exitAnswered_ = false;
};

}  // namespace velmo
