// The third panel's key-sequences page: the user's own key sequences (button-character entries
// named "USER_..."), the selected one as text, and new, edit and delete.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <string>
#include <vector>

#include "page_host.h"

class QAbstractButton;
class QDialog;
class QListWidget;
class QPlainTextEdit;

namespace velmo {

inline constexpr std::size_t kMaxUserSequences = 100;

class KeysPage : public QObject {
  public:
    // Lives no longer than `page`, the page's form.
    KeysPage(PageHost& host, QWidget* page);
    ~KeysPage() override;  // closes its dialog: its answer would have nowhere to go

    void refresh();  // the list from the profile, keeping the selection where it can

  private:
    void selection_changed();
    void add();
    void edit();
    void remove();
    int selected_entry() const;  // index in the button-character list, or -1
    std::size_t user_sequences() const;
    void open_dialog(int entry);  // -1 for a new sequence

    PageHost& host_;
    QWidget* page_;
    QListWidget* list_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QAbstractButton* edit_ = nullptr;
    QAbstractButton* delete_ = nullptr;
    std::vector<std::size_t> rows_;  // the entry each row of the list shows
    std::string selectedName_;       // kept across refreshes, which may move entries
    QPointer<QDialog> dialog_;       // the one key-sequence dialog this page has open
};

}  // namespace velmo
