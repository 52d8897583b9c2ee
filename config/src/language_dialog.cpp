/*
 * Fills form 119's combo box with each entry's label, keeping its folder as item data, and returns
 * the folder the user accepts, or cancelled or failed.
 */
#include "language_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include "dialog_support.h"
#include "resources.h"

namespace config {

LanguageAnswer ask_language(const Resources& resources, const std::vector<LanguageEntry>& entries,
                            const std::string& initial, const std::string& help_page) {
    std::unique_ptr<QDialog> dialog =
        load_dialog(resources, kLanguageDialog, kLanguageHelp, help_page);
    if (!dialog) return {LanguageOutcome::failed, {}};
    auto* combo = control<QComboBox>(*dialog, kLanguageCombo);
    if (!combo) return {LanguageOutcome::failed, {}};
    for (const LanguageEntry& entry : entries) {
        combo->addItem(qtext(entry.label), qtext(entry.folder));
        // When several entries match `initial` the last one is selected; none matching leaves no
        // selection.
        if (same_tag(entry.folder, initial)) combo->setCurrentIndex(combo->count() - 1);
    }
    dialog->adjustSize();
    // Centres the dialog after adjustSize has settled its size; without a primary screen it stays
    // where it is.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    // No selection counts as cancelled, even after OK.
    if (dialog->exec() != QDialog::Accepted || combo->currentIndex() < 0)
        return {LanguageOutcome::cancelled, {}};
    return {LanguageOutcome::chosen, combo->currentData().toString().toStdString()};
}

}  // namespace config
