/*
 * Drives one interactive session. Run loads the resources in the suite's locale, stops the server
 * (asking first when applications use it), settles the language, reloads the resources when the
 * language changed, then detects the device and records it. A step that ends the run early writes
 * its result through write_result, or through fail, which first shows a fixed-caption box.
 * Settings this user may not write go through record_as_administrator, which reruns this program
 * through pkexec with the --machine-* arguments. run restarts the server whatever happened.
 */
#include "program.h"

#include <QEventLoop>
#include <QTimer>
#include <memory>

#include "administrator.h"
#include "command_line.h"
#include "detection_dialog.h"
#include "dialog_support.h"
#include "knt/locale_resources.h"
#include "knt/qt_translations.h"
#include "knt/text_format.h"
#include "language_dialog.h"
#include "locale_choice.h"
#include "plat/msgbox.h"
#include "plat/process.h"
#include "port_choice.h"
#include "resources.h"
#include "server_control.h"
#include "settings.h"

namespace config {
namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";

// Needs no resources, so it works when loading them is what failed.
void fixed_box(std::string_view text) {
    plat::message_box({kFixedCaption, text, plat::MsgBoxButtons::ok, plat::MsgBoxIcon::warning});
}

void resource_box(const Resources& resources, Text text) {
    std::string caption = resources.text(Text::caption);
    std::string message = resources.text(text);
    plat::message_box({caption, message, plat::MsgBoxButtons::ok, plat::MsgBoxIcon::warning});
}

// Loads the resources of `tag`, with Qt's own texts in their language; false when none load.
bool load_resources(Resources& resources, const std::string& dir, std::string_view tag) {
    resources = Resources::load(dir, tag);
    if (!resources) return false;
    // Qt's own translations come from the folder of the library just loaded.
    knt::use_qt_translations(knt::folder_of(resources.library()));
    return true;
}

// Runs `program` and waits for its end while the windows stay live; its exit code, or nullopt
// when it could not be started.
std::optional<int> run_and_wait(const std::string& program, const std::vector<std::string>& args) {
    // Polls every 100 ms with a zero wait inside a nested event loop, so windows keep repainting.
    // A process that never ends keeps this loop running.
    plat::Handle process = plat::spawn_process(program, args);
    if (process == plat::kNoHandle) return std::nullopt;
    std::optional<int> code;
    QEventLoop ended;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The assignment stays nullopt while the process runs; the first exit code ends the loop.
        if ((code = plat::wait_for_process(process, 0))) ended.quit();
    });
    poll.start(100);
    ended.exec();
    plat::close_handle(process);
    return code;
}

class Run {
  public:
    Run(const Invocation& invocation, ServerControl& server)
        : dir_(invocation.program_dir),
          command_line_(parse_command_line(invocation.arguments)),
          server_(server) {}

    void configure() {
        // First in the suite's locale, as every program; again below once the user chose.
        if (!load_resources(resources_, dir_, knt::suite_locale().tag)) return fail(kResdllFailed);
        // Keeping the driver running cancels before any language or device step.
        if (!stop_driver()) return write_result(Result::cancelled);
        switch (choose_locale()) {
            case Step::failed:
                return fail(kLocaleFailed);
            case Step::stopped:
                return;
            case Step::done:
                break;
        }
        // After a store at once this is true even when the tag equals the suite locale, so the
        // resources are loaded again.
        if (locale_changed_) {
            if (!load_resources(resources_, dir_, tag_)) return fail(kResourcesFailed);
        }
        detect_device();
    }

  private:
    enum class Step { done, stopped, failed };

    // Stops a running driver, after asking when programs would lose it; false when the user
    // keeps it running.
    bool stop_driver() {
        // Asks only when the server reports at least one application.
        if (const int served = server_.applications_served(); served > 0) {
            const std::string question = knt::format_text(
                resources_.text(Text::stop_driver_question), {std::to_string(served)});
            if (!ask_modeless(resources_.text(Text::caption), question)) return false;
        }
        server_.stop_if_running();
        return true;
    }

    void fail(std::string_view text) {
        fixed_box(text);
        write_result(Result::failed);
    }

    Step choose_locale() {
        const std::vector<InstalledLocale> locales = installed_locales();
        const LocaleDecision decision =
            decide_locale({command_line_.locale, command_line_.install, stored_locale_tag(),
                           knt::locale_tag(plat::user_default_locale())},
                          locales);
        tag_ = decision.tag;
        if (decision.store_at_once) {
            // decide_locale stores at once only for an installed tag, so this lookup finds an
            // entry.
            store_language(*find_installed(locales, tag_));
            locale_changed_ = true;
            return Step::done;
        }
        const std::vector<LanguageEntry> entries = language_entries(dir_, locales);
        if (entries.empty()) {
            resource_box(resources_, Text::no_locales_found);
            write_result(Result::failed);
            return Step::stopped;
        }
        LanguageAnswer answer = ask_language(resources_, entries, tag_, help_page(dir_, tag_));
        if (answer.outcome == LanguageOutcome::failed) return Step::failed;
        if (answer.outcome == LanguageOutcome::cancelled) {
            write_result(Result::cancelled);
            return Step::stopped;
        }
        // A chosen folder with no installed locale stores nothing, yet its tag is still used for
        // resources and help.
        if (const InstalledLocale* chosen = find_installed(locales, answer.folder))
            store_language(*chosen);
        // Example: tag_ "en_us" and answer "EN_US" count as unchanged, so the resources are not
        // reloaded.
        locale_changed_ = !same_tag(answer.folder, tag_);
        tag_ = answer.folder;
        return Step::done;
    }

    void detect_device() {
        // Written before ports are listed; the success path below writes no other result.
        write_result(Result::started);
        const std::vector<PortEntry> ports = list_ports();
        if (ports.empty()) {
            resource_box(resources_, Text::no_serial_port);
            return write_result(Result::failed);
        }
        DeviceLayers layers;
        std::vector<std::string> failed;
        layers.load(dir_, failed);
        // One box for each layer that failed to load; its name is not shown.
        for ([[maybe_unused]] const std::string& name : failed)
            resource_box(resources_, Text::layer_not_loaded);
        if (layers.empty()) {
            resource_box(resources_, Text::no_layer_found);
            return fail(kComportFailed);
        }
        auto dialog =
            std::make_unique<DetectionDialog>(resources_, ports, layers, help_page(dir_, tag_));
        if (!dialog->ok()) return fail(kComportFailed);
        if (dialog->exec() != QDialog::Accepted || !dialog->detected()) {
            write_result(Result::cancelled);
            return;
        }
        const Detected found = *dialog->detected();
        const PortEntry port = dialog->selected_port();
        dialog.reset();  // joins any detection still running before the layers go
        // Copied while the layers are loaded, since the next line unloads them.
        const std::string layer_name = layers.layer(found.layer).info.familyName;
        layers.unload();
        const ChoiceOutcome outcome = record_choice(dir_, port, layer_name, found.deviceType);
        if (!outcome.port_saved) {
            message(knt::format_text(resources_.text(Text::port_not_saved),
                                     {outcome.port_entry, outcome.port_error}));
            return write_result(Result::failed);
        }
        // The result stays started while the administrator step runs.
        if (outcome.machine == MachineOutcome::needs_administrator)
            record_as_administrator(
                Text::machine_needs_administrator, Text::machine_hint,
                machine_record_arguments(outcome.com, found.deviceType, layer_name));
    }

    // The language of the driver is a machine setting: an ordinary user on an installed
    // system may not write it, and is told so instead of the choice being lost unsaid.
    void store_language(const InstalledLocale& locale) {
        // A stored tag equal to this one ignoring case needs no write.
        if (const auto stored = stored_locale_tag(); stored && same_tag(*stored, locale.tag))
            return;
        if (store_locale(locale.number)) return;
        record_as_administrator(Text::locale_needs_administrator, Text::locale_hint,
                                machine_locale_arguments(locale.tag));
    }

    // The machine settings through pkexec when the user agrees to `question`; how an
    // administrator does it (`hint`, with the command) when that is refused or impossible.
    void record_as_administrator(Text question, Text hint, const std::vector<std::string>& args) {
        // A declined question ends here, without a hint.
        if (!ask_modeless(resources_.text(Text::caption), resources_.text(question))) return;
        std::vector<std::string> command{dir_ + "/config"};
        command.insert(command.end(), args.begin(), args.end());
        // Only exit code 0 counts as done. Any other code, or a failed start (nullopt), shows the
        // hint with the command, such as "<dir>/config --machine-device 2,13,Layer".
        if (run_and_wait(kPkexec, command) == 0) return;
        message(knt::format_text(resources_.text(hint), {administrator_command(dir_, args)}));
    }

    void message(const std::string& text) const {
        const std::string caption = resources_.text(Text::caption);
        plat::message_box({caption, text, plat::MsgBoxButtons::ok, plat::MsgBoxIcon::warning});
    }

    const std::string dir_;
    const CommandLine command_line_;
    ServerControl& server_;
    Resources resources_;
    // The chosen locale tag, also used to find help pages.
    std::string tag_;
    bool locale_changed_ = false;
};

}  // namespace

// restart runs after every outcome; it does something only when stop_if_running stopped a server.
int run(const Invocation& invocation) {
    ServerControl server;
    Run(invocation, server).configure();
    server.restart();
    return 0;
}

}  // namespace config
