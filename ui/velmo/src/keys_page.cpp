/*
 * Lists the user's own key sequences, the buttonChars entries whose names start with "USER_".
 * rows_ maps each list row back to its index in buttonChars, and selectedName_ carries the
 * selection across rebuilds. New and Edit open a single KeySequenceDialog, whose done callback
 * writes the entry back; Delete asks first. Both the question and the dialog answer later, so
 * their callbacks check by index and name that the entry they began with is still there before
 * changing it. Every change ends in profile_edited().
 */
#include "keys_page.h"

#include <QAbstractButton>
#include <QDialog>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <algorithm>
#include <cstdio>

#include "key_sequence_dialog.h"
#include "knt/forms.h"
#include "velmo/buttons.h"
#include "velmo/keys.h"

namespace velmo {
namespace {

constexpr int kNewButton = 1142;
constexpr int kEditButton = 1143;
constexpr int kDeleteButton = 1144;
constexpr int kSequenceText = 1145;
constexpr int kList = 1146;
constexpr int kDialogForm = 136;

constexpr int kTextDeleteQuestion = 60;
constexpr int kTextTooMany = 61;

bool is_user(const TlButtonCharEntry& e) {
    // rfind starting at position 0 tests only whether the name begins with the prefix.
    return e.name.rfind("USER_", 0) == 0;
}

}  // namespace

KeysPage::KeysPage(PageHost& host, QWidget* page) : host_(host), page_(page) {
    list_ = knt::control<QListWidget>(page, kList);
    text_ = knt::control<QPlainTextEdit>(page, kSequenceText);
    edit_ = knt::control<QAbstractButton>(page, kEditButton);
    delete_ = knt::control<QAbstractButton>(page, kDeleteButton);
    if (auto* add_button = knt::control<QAbstractButton>(page, kNewButton))
        connect(add_button, &QAbstractButton::clicked, this, [this] { add(); });
    if (edit_) connect(edit_, &QAbstractButton::clicked, this, [this] { edit(); });
    if (delete_) connect(delete_, &QAbstractButton::clicked, this, [this] { remove(); });
    if (list_) {
        connect(list_, &QListWidget::currentRowChanged, this, [this] { selection_changed(); });
        connect(list_, &QListWidget::itemDoubleClicked, this, [this] { edit(); });
    }
    refresh();
}

KeysPage::~KeysPage() {
    // dialog_ is a QPointer, so data() is null once the form has closed itself, and the delete
    // then does nothing.
    delete dialog_.data();
}

void KeysPage::refresh() {
    if (!list_) return;
    const auto& entries = host_.profile().buttonChars;
    // Signals are blocked so that clear and addItem cannot run selection_changed against a
    // half-built rows_. selection_changed is called once at the end instead.
    const QSignalBlocker quiet(list_);
    list_->clear();
    rows_.clear();
    int row = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!is_user(entries[i])) continue;
        // The row is found by name rather than by index, because entries may have moved. The first
        // match wins, and a name that is gone leaves row at -1, which means no selection.
        if (row < 0 && !selectedName_.empty() && entries[i].name == selectedName_)
            row = static_cast<int>(rows_.size());
        rows_.push_back(i);
        list_->addItem(QString::fromStdString(entries[i].label));
    }
    list_->setCurrentRow(row);
    selection_changed();
}

int KeysPage::selected_entry() const {
    const int row = list_ ? list_->currentRow() : -1;
    // Rejects both "no current row" and a row beyond rows_.
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return -1;
    const std::size_t entry = rows_[static_cast<std::size_t>(row)];
    // The list may be older than the profile it was built from.
    return entry < host_.profile().buttonChars.size() ? static_cast<int>(entry) : -1;
}

std::size_t KeysPage::user_sequences() const {
    const auto& entries = host_.profile().buttonChars;
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), is_user));
}

void KeysPage::selection_changed() {
    const int entry = selected_entry();
    selectedName_ =
        entry >= 0 ? host_.profile().buttonChars[static_cast<std::size_t>(entry)].name : "";
    if (edit_) edit_->setEnabled(entry >= 0);
    if (delete_) delete_->setEnabled(entry >= 0);
    if (!text_) return;
    std::string shown;
    if (entry >= 0) {
        const TlButtonCharEntry& e = host_.profile().buttonChars[static_cast<std::size_t>(entry)];
        // An entry without a sequence shows empty text.
        if (e.hasSequence) shown = TranslateTlKeyboardEvent(&e.sequence, host_.effects());
    }
    text_->setPlainText(QString::fromStdString(shown));
}

void KeysPage::add() {
    // The limit counts only USER_ entries. With 100 of them, New warns instead of opening the
    // dialog.
    if (user_sequences() >= kMaxUserSequences)
        return host_.warn(page_, host_.effects().text(kTextTooMany), [] {});
    open_dialog(-1);
}

void KeysPage::edit() {
    if (const int entry = selected_entry(); entry >= 0) open_dialog(entry);
}

void KeysPage::remove() {
    const int entry = selected_entry();
    if (entry < 0) return;
    const TlButtonCharEntry& e = host_.profile().buttonChars[static_cast<std::size_t>(entry)];
    const std::string name = e.name, label = e.label;
    // The question is the resource text followed directly by the label.
    host_.ask_yes_no(page_, host_.effects().text(kTextDeleteQuestion) + label,
                     [this, entry, name, label](bool yes) {
                         auto& entries = host_.profile().buttonChars;
                         const auto at = static_cast<std::size_t>(entry);
                         // The answer comes later: the entry asked about must still be there.
                         if (!yes || at >= entries.size() || entries[at].name != name ||
                             entries[at].label != label)
                             return;
                         // profile_edited then refreshes the panels, which is how this list loses
                         // the deleted row.
                         TlDeleteButtonChar(host_.profile(), at);
                         host_.profile_edited();
                     });
}

void KeysPage::open_dialog(int entry) {
    if (dialog_) {  // one at a time: the open one comes back to the front
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    // A form that is missing or is not a QDialog makes New and Edit do nothing.
    auto* form = qobject_cast<QDialog*>(host_.load_form(kDialogForm));
    if (!form) return;
    // Above the panel, which may be kept on top of other windows.
    form->setParent(page_->window(), form->windowFlags());
    KeySequenceRequest request;
    std::string name;
    if (entry >= 0) {
        const TlButtonCharEntry& e = host_.profile().buttonChars[static_cast<std::size_t>(entry)];
        name = e.name;
        request.label = e.label;
        if (e.hasSequence) request.sequence = e.sequence;
    }
    // A label counts as taken if any buttonChars entry, user or not, already has it. The entry
    // being edited is excluded only while it still sits at the same index under the same name.
    request.label_taken = [this, entry, name](const std::string& label) {
        const auto& entries = host_.profile().buttonChars;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].label == label &&
                !(static_cast<int>(i) == entry && entries[i].name == name))
                return true;
        return false;
    };
    request.done = [this, entry, name](const std::string& label, const TlKeySequence& sequence) {
        auto& entries = host_.profile().buttonChars;
        const auto at = static_cast<std::size_t>(entry);
        TlButtonCharEntry* target = nullptr;
        // Edit writes into the original entry only while it is still at that index with the same
        // name. Otherwise the result is appended as new and is subject to the same limit.
        if (entry >= 0 && at < entries.size() && entries[at].name == name) {
            target = &entries[at];
        } else {
            // A new sequence, or one whose entry went away with the profile meanwhile.
            if (user_sequences() >= kMaxUserSequences)
                return host_.warn(page_, host_.effects().text(kTextTooMany), [] {});
            char numbered[16];
            // The number is the count of all entries, padded to three digits, so with 7 entries
            // the new name is "USER_007".
            std::snprintf(numbered, sizeof numbered, "USER_%03zu", entries.size());
            // target is taken after emplace_back, so a reallocation cannot leave it pointing into
            // the old storage.
            target = &entries.emplace_back();
            target->name = numbered;
        }
        target->label = label;
        target->sequence = sequence;
        target->hasSequence = true;
        const std::string written = TlWriteKeyText(&sequence);
        // Drops the first and last character of the written text, so "\"abc\"" becomes abc.
        target->keyText = written.substr(1, written.size() - 2);  // without its quotes
        host_.profile_edited();
    };
    // Set before showing, so a second New or Edit raises this dialog instead of opening another.
    dialog_ = form;
    (new KeySequenceDialog(host_, form, std::move(request)))->show();
}

}  // namespace velmo
