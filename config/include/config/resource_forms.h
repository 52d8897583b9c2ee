// What a program's locale resource library exports besides its texts: its numbered dialog
// templates (Qt Designer forms compiled into the library). A form is built into a dialog the
// program creates, so the program finds its controls by object name ("control1032").
#pragma once

#include <cstdint>
#include <exception>

class QDialog;

// Builds form `number` into `dialog`: 1 when it did, 0 when the library has no such form.
extern "C" using KntResourceFormFn = std::int32_t(*)(std::int32_t number, QDialog* dialog);
inline constexpr const char* kKntResourceFormExport = "KntResourceForm";

// The object name of a control with a numbered id in a form.
inline constexpr const char* kKntControlNamePrefix = "control";

// Defines the export over uic-generated form classes: KNT_DEFINE_RESOURCE_FORMS(
//     KNT_FORM(117, Ui::DetectionDialog) KNT_FORM(119, Ui::LanguageDialog))
#define KNT_FORM(number_, UiClass) \
    if (number == (number_)) {     \
        UiClass().setupUi(dialog); \
        return 1;                  \
    }
#define KNT_DEFINE_RESOURCE_FORMS(forms)                                            \
    extern "C" __attribute__((visibility("default"))) std::int32_t KntResourceForm( \
        std::int32_t number, QDialog* dialog) {                                     \
        if (!dialog) return 0;                                                      \
        try {                                                                       \
            forms                                                                   \
        } catch (const std::exception&) {                                           \
        }                                                                           \
        return 0;                                                                   \
    }
