// The configuration program's texts and dialog forms in English.
#include "config/resource_forms.h"
#include "knt/resource_texts.h"
#include "ui_config_117.h"
#include "ui_config_119.h"

namespace {
constexpr KntTextEntry kTexts[] = {
    {203, "Kinetra Configuration"},
    {207, "A device library could not be loaded. It is skipped."},
    {208, "No device library was found in the UdDev folder."},
    {209, "No language folders were found beside the configuration program."},
    {218, "Select the port to detect the device on."},
    {219, "None"},
    {220, "No device found. Select a different port."},
    {221, "Detecting the device on"},
    {222, "Device found on"},
    {223, "detecting"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
KNT_DEFINE_RESOURCE_FORMS(KNT_FORM(117, Ui::DetectionDialog) KNT_FORM(119, Ui::LanguageDialog))
