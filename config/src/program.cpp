#include "program.h"

#include <memory>

#include "command_line.h"
#include "detection_dialog.h"
#include "knt/locale_resources.h"
#include "knt/qt_translations.h"
#include "language_dialog.h"
#include "locale_choice.h"
#include "plat/msgbox.h"
#include "resources.h"
#include "server_control.h"
#include "settings.h"

namespace config {
namespace {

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
    knt::use_qt_translations(knt::folder_of(resources.library()));
    return true;
}

class Run {
  public:
    explicit Run(const Invocation& invocation)
        : dir_(invocation.program_dir), command_line_(parse_command_line(invocation.arguments)) {}

    void configure() {
        // First in the suite's locale, as every program; again below once the user chose.
        if (!load_resources(resources_, dir_, knt::suite_locale().tag)) return fail(kResdllFailed);
        switch (choose_locale()) {
            case Step::failed:
                return fail(kLocaleFailed);
            case Step::stopped:
                return;
            case Step::done:
                break;
        }
        if (locale_changed_) {
            if (!load_resources(resources_, dir_, tag_)) return fail(kResourcesFailed);
        }
        detect_device();
    }

  private:
    enum class Step { done, stopped, failed };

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
            store_locale(find_installed(locales, tag_)->number);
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
        if (const InstalledLocale* chosen = find_installed(locales, answer.folder))
            store_locale(chosen->number);
        locale_changed_ = !same_tag(answer.folder, tag_);
        tag_ = answer.folder;
        return Step::done;
    }

    void detect_device() {
        write_result(Result::started);
        const PortTable ports = probe_ports();
        if (!any_port(ports)) return fail(kComportFailed);
        DeviceLayers layers;
        std::vector<std::string> failed;
        layers.load(dir_, failed);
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
        const int port = dialog->selected_port() + 1;
        dialog.reset();  // joins any detection still running before the layers go
        const DeviceLayer& layer = layers.layer(found.layer);
        bool saved = save_device(dir_, port, layer.info.familyName, found.deviceType);
        layers.unload();
        if (!saved) {
            fixed_box(kRegistryFailed);
            write_result(Result::failed);
        }
    }

    const std::string dir_;
    const CommandLine command_line_;
    Resources resources_;
    std::string tag_;
    bool locale_changed_ = false;
};

}  // namespace

int run(const Invocation& invocation) {
    ServerControl server;
    server.stop_if_running();
    Run(invocation).configure();
    server.restart();
    return 0;
}

}  // namespace config
