/*
 * Runs the layer's user side inside the server's process. start loads the locale resource library,
 * the profile store, the tray and the panels, and stop tears them down again. Events from the
 * server are filtered against the current profile, while panels, tray and the Tl effects call back
 * here to show status, labels and boxes. Boxes never block: show_box answers through a callback,
 * so each flow that may save (exit, application switch, stop) continues in nested callbacks after
 * the unsaved question and the save dialog.
 */
#include "velmo_app.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "device_watch.h"
#include "knt/forms.h"
#include "knt/locale_resources.h"
#include "knt/qt_translations.h"
#include "knt/text_format.h"
#include "large_panel.h"
#include "panel.h"
#include "plat/desktop.h"
#include "plat/keyboard.h"
#include "plat/msgbox.h"
#include "plat/shell.h"
#include "plat/user_config.h"
#include "regstore.h"
#include "tray.h"

namespace velmo {
namespace {

constexpr char kServerName[] = "motiond";  // the resource library and help page are named so
constexpr int kIcon = 124;
constexpr int kTrayForm = 121;
constexpr int kSaveForm = 120;
constexpr int kAboutForm = 125;
// These pairs are indexed by handedness: a handedness of 0 picks the first form and any other
// value picks the second (see create_panels).
constexpr int kFirstPanelForm[2] = {103, 104};   // left, right
constexpr int kSecondPanelForm[2] = {101, 102};  // left, right
constexpr int kSaveName = 1155;
constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;

constexpr int kTextCaption = 35;
constexpr int kTextUnsaved = 42;
constexpr int kTextSaveFailed = 45;
constexpr int kTextRestore = 46;
constexpr int kTextProfileCaption = 32;
constexpr int kTextNoAssignment = 36;
constexpr int kTextProfileTip = 58;
constexpr int kTextDeviceGone = 124;
constexpr int kTextShiftOnce = 29;
constexpr int kTextShiftLocked = 33;
constexpr int kTextFrameOpen = 30;
constexpr int kTextFrameClose = 31;

// The server's locale resources, which the layer shares: it runs inside the server's process.
knt::LocaleResources server_locale() {
    return knt::LocaleResources::for_this_program();
}

// When the environment variable is set and not empty it replaces the user's configuration folder;
// either way the result ends with '/'.
std::string user_profiles_root() {
    if (const char* own = std::getenv("KINETRA_USER_PROFILES"); own && *own)
        return std::string(own) + "/";
    return plat::user_config_dir() + "/profiles/";
}

bool offscreen() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// Connects the store to the server's saved settings. stored_choice asks UdInitGetCurrentConfigEx
// for the executable's profile file and reports none on a nonzero return, and store_choice passes
// exe, file and user on to UdInitSetCurrentConfigEx.
ProfileHost profile_host(std::function<void()> profileRead) {
    ProfileHost host;
    host.profile_read = std::move(profileRead);
    host.log = [](std::string_view line) { layer_log(line); };
    host.stored_choice = [](const std::string& exe, std::string& file) {
        // The calls take a non-const char pointer, so the name is copied into a local string
        // first.
        std::string name = exe;
        char config[260] = {};
        if (UdInitGetCurrentConfigEx(name.data(), config, sizeof config) != 0) return false;
        file = config;
        return true;
    };
    host.store_choice = [](const std::string& exe, const std::string& file,
                           const std::string& user) {
        std::string name = exe;
        UdInitSetCurrentConfigEx(name.data(), file.c_str(), user.c_str());
    };
    return host;
}

}  // namespace

// Reading a profile ends any axis isolation: its saved axes belong to the profile it began in.
VelmoApp::VelmoApp(LayerState& state)
    : store(profile_host([this] { filter_.mapper().end_isolation(); })),
      state_(state),
      filter_(*this) {}

// stop runs here as well, so windows, tray and profile configs are released even when the server
// never called it.
VelmoApp::~VelmoApp() {
    stop();
}

// Returns UD_ERROR at the first step that fails (resource library, tray window, profile lists,
// panels) and leaves what was already built for stop or the destructor; otherwise it returns
// UD_OK.
std::int32_t VelmoApp::start() {
    resources_ = server_locale().library(kServerName);
    if (!resources_) {
        log("Velmo->InitDLL: Unable to load resource DLL.\n");
        return UD_ERROR;
    }
    knt::use_qt_translations(knt::folder_of(resources_));  // standard buttons in that language
    // The default profiles are shipped beside the library.
    const std::string home = knt::folder_of(resources_) + "/";
    char user[256] = {};
    // A failed lookup clears the buffer again, so set_folders receives an empty name rather than
    // whatever the call left behind.
    if (UdInitGetCurrentUser(user, sizeof user) != 0) user[0] = '\0';
    store.set_folders(home + "profiles/", user_profiles_root(), user);

    icon_ = knt::load_icon(resources_, kIcon);
    tray_ = std::make_unique<Tray>(*this, knt::load_form(resources_, kTrayForm));
    if (!tray_->ok()) {
        log("Velmo->InitDLL: Unable to create system tray window.\n");
        return UD_ERROR;
    }
    // portName is a fixed array that need not end with a null; strnlen stops at its size.
    const std::string port(state_.device.portName,
                           strnlen(state_.device.portName, sizeof state_.device.portName));
    // deviceConnected_ starts true. A port watch exists only for a named port, and without one
    // update_tooltip goes by deviceConnected_ alone.
    deviceConnected_ = true;
    if (!port.empty())
        deviceWatch_ = std::make_unique<DeviceWatch>(port, [this](bool present) {
            log(present ? "Velmo->Device: The device's port is back.\n"
                        : "Velmo->Device: The device's port is gone.\n");
            update_tooltip();
        });
    // The layer starts on panel 1, with shift off and the panels hidden; keep-on-top stays on when
    // the stored flag cannot be read.
    selected_ = 1;
    filter_.mapper().shift = 0;
    shown_ = false;
    std::int32_t flag = 1;
    if (UdInitGetKeepOnTop(&flag) == 0) keepOnTop_ = flag != 0;

    if (!store.build_lists()) {
        log("Velmo->InitDLL: Unable to build application name list.\n");
        return UD_ERROR;
    }
    // The order matters: exeName is set before choice_for_current looks up its stored profile, and
    // fileName is set before read_current reads it.
    store.exeName = state_.exeName;
    store.fileName = store.choice_for_current();
    store.read_current();
    filter_.section = state_.section;
    filter_.handedness = state_.handedness;
    filter_.orientationLocked = state_.orientationLocked;
    filter_.initialized = true;
    // The panels are only built here, through set_orientation, after the profile has been read;
    // panels_exist then checks that every panel was made.
    set_orientation(state_.handedness);
    if (!panels_exist()) {
        log("Velmo->InitDLL: Unable to create all the windows.\n");
        return UD_ERROR;
    }
    return UD_OK;
}

// The panels go before the tray, and the profile lists are cleared before both configs are
// released.
void VelmoApp::stop() {
    filter_.initialized = false;
    hide_panels();
    destroy_panels();
    about_.reset();
    deviceWatch_.reset();
    tray_.reset();
    store.defaults.clear();
    store.users.clear();
    TlReleaseConfig(store.current);
    TlReleaseConfig(store.pristine);
}

// Shows a message box without blocking and calls then with the answer. The box's buttons are
// mapped to Qt standard buttons. default_answer picks the default button, and it also stands for
// any result that matches none of the mapped buttons.
void VelmoApp::show_box(const plat::MsgBox& box, std::function<void(plat::MsgBoxAnswer)> then) {
    // Without a display, or when boxes are recorded, the default button answers at once.
    const char* record = std::getenv("KINETRA_MSGBOX_LOG");
    if (offscreen() || (record && *record)) {
        plat::show_message_box(box);
        then(plat::default_answer(box));
        return;
    }
    static const std::pair<plat::MsgBoxIcon, QMessageBox::Icon> kIcons[] = {
        {plat::MsgBoxIcon::information, QMessageBox::Information},
        {plat::MsgBoxIcon::warning, QMessageBox::Warning},
        {plat::MsgBoxIcon::error, QMessageBox::Critical},
        {plat::MsgBoxIcon::question, QMessageBox::Question}};
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // An icon value missing from the table leaves NoIcon.
    for (const auto& [from, to] : kIcons)
        if (from == box.icon) icon = to;
    static const std::pair<plat::MsgBoxAnswer, QMessageBox::StandardButton> kButtons[] = {
        {plat::MsgBoxAnswer::ok, QMessageBox::Ok},
        {plat::MsgBoxAnswer::cancel, QMessageBox::Cancel},
        {plat::MsgBoxAnswer::yes, QMessageBox::Yes},
        {plat::MsgBoxAnswer::no, QMessageBox::No}};
    const auto button_of = [](plat::MsgBoxAnswer a) {
        for (const auto& [from, to] : kButtons)
            if (from == a) return to;
        return QMessageBox::Ok;
    };
    QMessageBox::StandardButtons buttons;
    // Gathers the Qt buttons for the box's button set; for example, yes_no_cancel takes every
    // answer except ok.
    for (plat::MsgBoxAnswer a : {plat::MsgBoxAnswer::ok, plat::MsgBoxAnswer::cancel,
                                 plat::MsgBoxAnswer::yes, plat::MsgBoxAnswer::no})
        if ((box.buttons == plat::MsgBoxButtons::ok && a == plat::MsgBoxAnswer::ok) ||
            (box.buttons == plat::MsgBoxButtons::ok_cancel &&
             (a == plat::MsgBoxAnswer::ok || a == plat::MsgBoxAnswer::cancel)) ||
            (box.buttons == plat::MsgBoxButtons::yes_no &&
             (a == plat::MsgBoxAnswer::yes || a == plat::MsgBoxAnswer::no)) ||
            (box.buttons == plat::MsgBoxButtons::yes_no_cancel && a != plat::MsgBoxAnswer::ok))
            buttons |= button_of(a);
    auto* shown = new QMessageBox(
        icon, QString::fromUtf8(box.caption.data(), static_cast<qsizetype>(box.caption.size())),
        QString::fromUtf8(box.text.data(), static_cast<qsizetype>(box.text.size())), buttons);
    // Plain text, so any tags inside resource or error strings are shown as written.
    shown->setTextFormat(Qt::PlainText);
    shown->setObjectName(QStringLiteral("velmo_box"));
    // The box deletes itself once it is closed; no other code keeps the pointer.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    if (box.topmost) shown->setWindowFlag(Qt::WindowStaysOnTopHint);
    const plat::MsgBoxAnswer fallback = plat::default_answer(box);
    shown->setDefaultButton(button_of(fallback));
    // `this` as context: an answer arriving after the layer is gone goes nowhere.
    QObject::connect(shown, &QMessageBox::finished, this,
                     [then = std::move(then), fallback](int result) {
                         // finished delivers the clicked standard button, which is matched back to
                         // its answer.
                         for (const auto& [from, to] : kButtons)
                             if (to == result) return then(from);
                         then(fallback);
                     });
    shown->show();
    shown->raise();
    shown->activateWindow();
}

// cancel adds a Cancel button, for flows that can be called off entirely.
void VelmoApp::ask_unsaved(bool cancel, std::function<void(plat::MsgBoxAnswer)> then) {
    const std::string caption = resource_text(kTextCaption);
    const std::string body = resource_text(kTextUnsaved);
    // "No" by default: a question nobody answers never opens the save dialog.
    show_box(
        {caption, body, cancel ? plat::MsgBoxButtons::yes_no_cancel : plat::MsgBoxButtons::yes_no,
         plat::MsgBoxIcon::question, 1, true},
        std::move(then));
}

// The question is asked only once. The first call returns true only when nothing is unsaved or the
// whole chain of box, save and error box was answered at once (offscreen or recorded). Later calls
// return whether that chain has ended.
bool VelmoApp::ready_to_exit() {
    if (std::exchange(exitAsked_, true)) return exitAnswered_;
    if (!store.unsaved(state_.section)) return exitAnswered_ = true;
    const auto answered = [this] { exitAnswered_ = true; };
    // "No" by default: a question nobody answers never opens the save dialog.
    show_box({resource_text(kTextCaption), resource_text(kTextUnsaved), plat::MsgBoxButtons::yes_no,
              plat::MsgBoxIcon::question, 1, true},
             [this, answered](plat::MsgBoxAnswer answer) {
                 // Any answer other than yes ends the question without saving.
                 if (answer != plat::MsgBoxAnswer::yes) return answered();
                 save_dialog([this, answered](int saved) {
                     // Only a failed save (-1) shows the error box; both a completed save (0) and
                     // a cancelled dialog (1) end the question.
                     if (saved != -1) return answered();
                     const std::string caption = resource_text(kTextCaption);
                     const std::string failed = resource_text(kTextSaveFailed);
                     show_box({caption, failed, plat::MsgBoxButtons::ok, plat::MsgBoxIcon::error, 0,
                               true},
                              [answered](plat::MsgBoxAnswer) { answered(); });
                 });
             });
    return exitAnswered_;
}

std::int32_t VelmoApp::filter(KntEvent& event) {
    return filter_.filter(event, store.current);
}

// Every path below ends in switch_to, which restores the cursor set here once any question and
// save are over.
void VelmoApp::change_application(const std::string& exe) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    reset_status();
    // exe is captured by value because the switch may run from an answer callback after this call
    // has returned.
    const auto switch_to = [this, exe] {
        // Profiles added meanwhile (by hand, or saved by another program) are offered too.
        store.build_lists();
        store.exeName = exe;
        store.fileName = store.choice_for_current();
        store.read_current();
        log("Velmo->VelmoSetAppHdl: " + exe + " uses profile " + store.fileName + "\n");
        refresh_panels();
        QGuiApplication::restoreOverrideCursor();
    };
    if (store.exeName.empty() || !store.unsaved(state_.section)) return switch_to();
    // The switch waits for the answers, so a save writes the profile being left.
    ask_unsaved(false, [this, switch_to](plat::MsgBoxAnswer answer) {
        if (answer != plat::MsgBoxAnswer::yes) return switch_to();
        save_dialog([this, switch_to](int saved) {
            // A failed save is reported, but the switch still happens; a cancelled dialog (1)
            // switches without saving.
            if (saved == -1) error_box(kTextSaveFailed, kTextCaption);
            switch_to();
        });
    });
}

bool VelmoApp::panels_exist() const {
    return std::all_of(std::begin(panels_), std::end(panels_),
                       [](const auto& p) { return p != nullptr; });
}

bool VelmoApp::is_foreground() {
    const Panel* panel = panels_[selected_].get();
    if (!panel || !panel->window()->isVisible()) return false;
    // Without a display (offscreen panels) no panel is ever in front of an application.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    // Only on the xcb platform does winId name an X window.
    return plat::is_foreground_x_window(panel->window()->winId());
}

// Loads each panel's form by handedness. A form that fails to load leaves its slot null and makes
// the result false, but the other panels are still made and given the keep-on-top setting.
bool VelmoApp::create_panels() {
    const int hand = state_.handedness == 0 ? 0 : 1;
    const int forms[kPanelCount] = {kFirstPanelForm[hand], kSecondPanelForm[hand], kThirdPanelForm};
    for (int i = 0; i < kPanelCount; ++i) {
        QWidget* form = knt::load_form(resources_, forms[i]);
        if (!form) continue;
        // The third panel's pages are put in first, so that the panel finds its buttons there.
        if (i == 2) large_ = std::make_unique<LargePanel>(*this, form, hand);
        panels_[i] = std::make_unique<Panel>(*this, i, form);
    }
    for (auto& panel : panels_)
        if (panel) panel->apply_keep_on_top(keepOnTop_);
    return panels_exist();
}

void VelmoApp::destroy_panels() {
    large_.reset();  // its pages live in the third panel's window
    for (auto& panel : panels_) panel.reset();
}

// Shows panel index and hides every other panel; when several others were visible, the position of
// the last one visited wins.
void VelmoApp::bring_to_front(int index) {
    Panel* panel = panels_[index].get();
    if (!panel) return;
    QWidget* w = panel->window();
    for (auto& other : panels_) {
        if (!other || other.get() == panel) continue;
        QWidget* shown = other->window();
        // The panels are one window that changes size: the next one opens where this one was.
        if (shown->isVisible()) panel->place_at(shown->pos());
        shown->hide();
    }
    // A panel minimised from its title bar comes back too.
    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    w->show();
    w->raise();
    w->activateWindow();
}

void VelmoApp::show_panels() {
    shown_ = true;
    bring_to_front(selected_);
}

void VelmoApp::hide_panels() {
    shown_ = false;
    for (auto& panel : panels_)
        if (panel) panel->window()->hide();
}

void VelmoApp::bring_selected_to_front() {
    if (shown_) bring_to_front(selected_);
}

void VelmoApp::select_panel(int index) {
    index = std::clamp(index, 0, kPanelCount - 1);
    // Going from panel 1 to panel 2 opens the large panel on its first page; reaching panel 2 from
    // anywhere else keeps the page it had.
    if (index == 2 && selected_ == 1 && large_) large_->show_page(0);
    selected_ = index;
    reset_status();
    show_panels();
}

// The setting is handed to UdInitSetKeepOnTop, and start reads it back through UdInitGetKeepOnTop;
// shown panels are brought to front again so that the new flag takes effect.
void VelmoApp::set_keep_on_top(bool on) {
    keepOnTop_ = on;
    for (auto& panel : panels_)
        if (panel) panel->apply_keep_on_top(on);
    UdInitSetKeepOnTop(on ? 1 : 0);
    if (shown_) bring_to_front(selected_);
}

// Shift 2 is shown as locked, because button_tooltip uses the locked text for any shift other than
// 1; turning the lock off also clears a one-time shift.
void VelmoApp::set_shift_lock(bool on) {
    filter_.mapper().shift = on ? 2 : 0;
    if (on) beep();
    reset_status();
    refresh_button_labels();
}

// Runs a single press of device button position through the mapper with the current profile and
// section, then sends the mapped press and its release to the server. The mapper's input and
// output are saved and put back, so the click leaves the live button state as it was. When the
// mapping presses nothing, no event is sent.
void VelmoApp::click_device_button(int position) {
    if (position < 0 || position >= kMappedButtons) return;
    TlButtonMapper& mapper = filter_.mapper();
    const TlButtonState savedIn = mapper.input, savedOut = mapper.output;
    const std::uint32_t bit = 1u << tl_device_bit(position);
    mapper.input = TlButtonState{1, 0, bit, bit, 0};
    mapper.output = TlButtonState{};
    mapper.TlMapButtons(store.current, state_.section);
    const TlButtonState out = mapper.output;
    mapper.input = savedIn;
    mapper.output = savedOut;
    if (out.pressed == 0) return;
    KntEvent event{};
    event.type = MX_BUTTON_EVENT;
    event.buttonLast = out.last;
    event.buttonCurrent = out.current;
    event.buttonPressed = out.pressed;
    event.buttonReleased = out.released;
    send_event(event);
    KntEvent release{};
    release.type = MX_BUTTON_EVENT;
    // The release reports everything the press held as released, leaving no buttons down.
    release.buttonLast = out.current;
    release.buttonCurrent = 0;
    release.buttonPressed = 0;
    release.buttonReleased = out.current;
    send_event(release);
}

void VelmoApp::tray_command(int command) {
    switch (command) {
        case kTrayShow:
            show_panels();
            break;
        case kTrayHide:
            hide_panels();
            break;
        case kTrayHelp:
            open_help();
            break;
        case kTrayAbout:
            // The about window is made once and kept, and later commands show it again.
            if (!about_) about_.reset(knt::load_form(resources_, kAboutForm));
            if (about_) {
                about_->setObjectName(QStringLiteral("velmo_about"));
                // Above the panels, which stay on top by default.
                about_->setWindowFlag(Qt::WindowStaysOnTopHint);
                about_->showNormal();
                about_->raise();
                about_->activateWindow();
            }
            break;
        case kTrayStop: {
            const auto stop = [this] {
                store.pristine = store.current;  // released: nothing left to ask about
                log("Velmo->Stop: Driver stop requested\n");
                if (state_.services.UdCtlShutdown) state_.services.UdCtlShutdown();
            };
            if (!store.unsaved(state_.section)) {
                stop();
                break;
            }
            // Cancel keeps the driver running and No stops it without saving. Yes stops it only
            // after a successful save, so a failed or cancelled save leaves it running.
            ask_unsaved(true, [this, stop](plat::MsgBoxAnswer answer) {
                if (answer == plat::MsgBoxAnswer::cancel) return;
                if (answer != plat::MsgBoxAnswer::yes) return stop();
                save_dialog([this, stop](int saved) {
                    if (saved == -1) error_box(kTextSaveFailed, kTextCaption);
                    if (saved == 0) stop();
                });
            });
            break;
        }
        default:
            break;
    }
}

void VelmoApp::open_help() {
    log("Velmo->Help: UI Help Called\n");
    reset_status();
    show_page(server_locale().help_page(kServerName));
}

// plat::open_page returns an empty string on success and otherwise the reason, which is shown as a
// warning.
void VelmoApp::show_page(const std::string& path) {
    const std::string why = plat::open_page(path);
    if (!why.empty())
        show_box({resource_text(kTextCaption), why, plat::MsgBoxButtons::ok,
                  plat::MsgBoxIcon::warning, 0, true},
                 [](plat::MsgBoxAnswer) {});
}

// A text number the library lacks yields an empty string.
std::string VelmoApp::resource_text(int number) const {
    return resources_.text(number).value_or("");
}

void VelmoApp::reset_status() {
    show_status(resource_text(kTextProfileCaption) + store.appName);
}

// With any shift active the label comes from the block of maps kMappedButtons further on; for
// example, position 3 reads map 3 + kMappedButtons.
std::string VelmoApp::assignment_label(int position) {
    return button_label(position + (filter_.mapper().shift != 0 ? kMappedButtons : 0));
}

// Looks the map up in the current section's user maps and returns the label of the number, mask or
// character entry it points to. A section or map out of range, any other kind, or an index past
// its table gives the no-assignment text.
std::string VelmoApp::button_label(int map) const {
    const TlConfig& c = store.current;
    if (state_.section < 0 || state_.section >= kSections || map < 0 || map >= kButtonMaps)
        return resource_text(kTextNoAssignment);
    const TlButtonMap& m =
        c.section[static_cast<std::size_t>(state_.section)].buttonMap[TL_USER][map];
    const auto index = static_cast<std::size_t>(m.index);
    if (m.kind == TL_KIND_NUMBER && index < c.buttonNumbers.size())
        return c.buttonNumbers[index].label;
    if (m.kind == TL_KIND_MASK && index < c.buttonMasks.size()) return c.buttonMasks[index].label;
    if (m.kind == TL_KIND_CHARACTER && index < c.buttonChars.size())
        return c.buttonChars[index].label;
    return resource_text(kTextNoAssignment);
}

// While shifted, the tooltip puts the framed once or locked shift text before the label.
QString VelmoApp::button_tooltip(int position) {
    const int shift = filter_.mapper().shift;
    const std::string label = button_label(position + (shift != 0 ? kMappedButtons : 0));
    if (shift == 0) return QString::fromStdString(label);
    return QString::fromStdString(resource_text(kTextFrameOpen) +
                                  resource_text(shift == 1 ? kTextShiftOnce : kTextShiftLocked) +
                                  resource_text(kTextFrameClose) + label);
}

// Repeated reports of the same state are dropped, so the log gets one line per change.
void VelmoApp::set_device_connected(bool connected) {
    if (connected == deviceConnected_) return;
    deviceConnected_ = connected;
    log(connected ? "Velmo->Device: The driver waits on the device again.\n"
                  : "Velmo->Device: The driver lost the device.\n");
    update_tooltip();
}

// The tray shows the device-gone text and a greyed icon when the driver lost the device or the
// watched port vanished; the panels get the profile tip in both cases.
void VelmoApp::update_tooltip() {
    const std::string tip = knt::format_text(resource_text(kTextProfileTip), {store.appName});
    // The tray tells a device that went away; the panels keep showing the profile.
    const bool present = deviceConnected_ && (!deviceWatch_ || deviceWatch_->present());
    if (tray_) {
        tray_->set_tooltip(QString::fromStdString(present ? tip : resource_text(kTextDeviceGone)));
        tray_->set_present(present);
    }
    for (auto& panel : panels_)
        if (panel) panel->set_status_tooltip(QString::fromStdString(tip));
}

// TlEffects.

void VelmoApp::log(std::string_view line) {
    layer_log(line);
}

std::string VelmoApp::text(int number) {
    return resource_text(number);
}

std::string VelmoApp::key_name(std::uint32_t keyData) {
    return plat::key_name(keyData);
}

void VelmoApp::beep() {
    layer_beep();
}

// A service the server did not supply is skipped.
void VelmoApp::rezero() {
    if (state_.services.UdCtlRezero) state_.services.UdCtlRezero();
}

void VelmoApp::send_event(KntEvent& event) {
    if (state_.services.UdCtlSendEvent) state_.services.UdCtlSendEvent(&event);
}

bool VelmoApp::panel_is_foreground() {
    return is_foreground();
}

void VelmoApp::show_status(std::string_view text) {
    status_ = text;
    for (auto& panel : panels_)
        if (panel) panel->set_status(QString::fromStdString(status_));
}

bool VelmoApp::toggle_panels() {
    if (shown_)
        hide_panels();
    else
        show_panels();
    return shown_;
}

bool VelmoApp::toggle_keep_on_top() {
    set_keep_on_top(!keepOnTop_);
    return keepOnTop_;
}

// The result is clamped, so stepping past either end stays on the end panel.
void VelmoApp::step_panel(int direction) {
    select_panel(std::clamp(selected_ + direction, 0, kPanelCount - 1));
}

// pressed_ keeps each state, so panels rebuilt by set_orientation show it again through
// refresh_button_pictures.
void VelmoApp::set_button_picture(int position, bool pressed) {
    if (position < 0 || position >= kMappedButtons) return;
    pressed_[position] = pressed;
    for (auto& panel : panels_)
        if (panel) panel->set_pressed(position, pressed);
}

void VelmoApp::refresh_button_pictures() {
    for (auto& panel : panels_)
        if (panel)
            for (int p = 0; p < kMappedButtons; ++p) panel->set_pressed(p, pressed_[p]);
}

void VelmoApp::refresh_button_labels() {
    for (auto& panel : panels_)
        if (panel) panel->refresh();
}

void VelmoApp::refresh_panels() {
    refresh_button_labels();
    reset_status();
    update_tooltip();
    if (large_) large_->refresh();
}

// The step is already in the profile: the sliders follow it.
void VelmoApp::sensitivity_moved(int) {
    if (large_) large_->refresh();
}

// The rate is kept in state_ and sent to the server as its flags value.
void VelmoApp::set_rate(int rate) {
    state_.rate = rate;
    std::int32_t flags = rate;
    if (state_.services.UdCtlSetFlags) state_.services.UdCtlSetFlags(&flags);
}

// Runs only on yes; isolation ends before the restore, just as it does when a profile is read.
void VelmoApp::restore_defaults() {
    ask_yes_no(kTextRestore, kTextCaption, [this](bool yes) {
        if (!yes) return;
        filter_.mapper().end_isolation();
        TlRestoreDefaults(store.current, state_.section);
        refresh_panels();
    });
}

// Rebuilds every panel for the new handedness. The large panel's page is read before the old
// panels go and shown again on the new ones, then pressed pictures, labels and status are applied
// again. A shown panel is brought back to front.
void VelmoApp::set_orientation(int handedness) {
    log("Velmo->SetOrientation: About to create windows.\n");
    state_.handedness = handedness;
    const int page = large_ ? large_->page() : 0;  // the sheet's page outlives its window
    destroy_panels();
    create_panels();
    if (large_) large_->show_page(page);
    refresh_button_pictures();
    refresh_panels();
    if (shown_) bring_to_front(selected_);
    log("Velmo->SetOrientation: Windows Created.\n");
}

void VelmoApp::ask_yes_no(int text, int caption, std::function<void(bool yes)> then) {
    const std::string head = resource_text(caption);
    const std::string body = resource_text(text);
    show_box(
        {head, body, plat::MsgBoxButtons::yes_no, plat::MsgBoxIcon::question, 0, true},
        [then = std::move(then)](plat::MsgBoxAnswer a) { then(a == plat::MsgBoxAnswer::yes); });
}

void VelmoApp::error_box(int text, int caption) {
    const std::string head = resource_text(caption);
    const std::string body = resource_text(text);
    show_box({head, body, plat::MsgBoxButtons::ok, plat::MsgBoxIcon::error, 0, true},
             [](plat::MsgBoxAnswer) {});
}

// Calls then exactly once, with 0 when saved, 1 when the dialog was cancelled or closed, and -1
// when the save failed or the dialog could not be made; without a display it answers -1 without
// asking.
void VelmoApp::save_dialog(std::function<void(int result)> then) {
    store.prepare_save();
    if (offscreen()) {
        // Nobody can answer a dialog without a display: the save does not happen.
        log("Velmo->Save: No display for the save dialog\n");
        then(-1);
        return;
    }
    bring_selected_to_front();
    // The form stays in a unique_ptr until every control is found, so a form of the wrong kind is
    // deleted on the early return; after release, the dialog deletes itself when closed.
    std::unique_ptr<QWidget> form(knt::load_form(resources_, kSaveForm));
    auto* dialog = qobject_cast<QDialog*>(form.get());
    auto* name = knt::control<QLineEdit>(dialog, kSaveName);
    auto* ok = knt::control<QAbstractButton>(dialog, kOkButton);
    auto* cancel = knt::control<QAbstractButton>(dialog, kCancelButton);
    if (!dialog || !name || !ok) {
        log("Velmo->Save: Unable to create the save dialog\n");
        then(-1);
        return;
    }
    form.release();
    dialog->setObjectName(QStringLiteral("velmo_save"));
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);  // above the panels
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    name->setText(QString::fromStdString(store.appName));
    // This value is shared by the save lambda and the finished handler, and both may outlive this
    // call.
    auto result = std::make_shared<int>(1);  // cancelled unless OK ends it
    const auto box = [this](int text, plat::MsgBoxIcon icon) {
        const std::string head = resource_text(kTextCaption);
        const std::string body = resource_text(text);
        show_box({head, body, plat::MsgBoxButtons::ok, icon, 0, true}, [](plat::MsgBoxAnswer) {});
    };
    // Returns true only when save_named stayed open after asking the overwrite question in a run
    // that had not yet agreed to it. The OK handler then asks without blocking and reruns with
    // overwrite set.
    const auto save = [this, dialog, name, result, box](bool overwrite) {
        bool asked = false;
        SaveAnswers answers;
        // These lambdas capture asked and overwrite by reference, and they are only called inside
        // save_named while this run is still on the stack.
        answers.warning = [&](int text) { box(text, plat::MsgBoxIcon::warning); };
        answers.error = [&](int text) { box(text, plat::MsgBoxIcon::error); };
        // The overwrite question is asked without blocking: the save runs again once it is yes.
        answers.ask_yes_no = [&](int) {
            asked = !overwrite;
            return overwrite;
        };
        const std::string typed = name->text().toStdString();
        switch (store.save_named(typed, answers)) {
            case SaveResult::stay_open:
                return asked;
            case SaveResult::saved:
                *result = 0;
                refresh_panels();
                dialog->accept();
                return false;
            case SaveResult::failed:
                *result = -1;
                dialog->reject();
                return false;
        }
        return false;
    };
    QObject::connect(ok, &QAbstractButton::clicked, dialog, [this, dialog, save] {
        if (!save(false)) return;
        // QPointer turns null if the dialog is deleted before the answer comes, so a late yes does
        // nothing.
        QPointer<QDialog> still(dialog);
        ask_yes_no(kTextSaveOverwrite, kTextCaption, [still, save](bool yes) {
            if (yes && still) save(true);
        });
    });
    if (cancel) QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    // finished fires for accept, for reject and for closing the window, so then always receives
    // the last result.
    QObject::connect(dialog, &QDialog::finished, this,
                     [result, then = std::move(then)](int) { then(*result); });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Reads the file at store.path again; the panels refresh only when the read succeeds.
bool VelmoApp::revert() {
    const bool ok = store.read_file(store.path);
    if (ok) refresh_panels();
    return ok;
}

}  // namespace velmo
