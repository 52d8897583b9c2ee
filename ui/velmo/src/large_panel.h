// The third panel beside what every panel has (Panel, which also draws its device buttons): the
// sheet `LargeTab` with its five pages, the profiles offered for the application, removing the
// user's own profiles, and the frame's help, restore-defaults, revert and save buttons. It is
// the pages' host.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "page_host.h"

class QComboBox;
class QListWidget;
class QPushButton;
class QSlider;
class QTabWidget;
class QWidget;

namespace velmo {

class VelmoApp;
class GeneralPage;
class FiltersPage;
class ButtonsPage;
class KeysPage;

// Forms of the third panel: the frame, then its pages (the general page once per hand).
inline constexpr int kThirdPanelForm = 105;
inline constexpr int kGeneralPageForm[2] = {106, 107};  // left, right
inline constexpr int kFiltersPageForm = 108;
inline constexpr int kButtonsPageForm = 109;
inline constexpr int kKeysPageForm = 110;
inline constexpr int kRemovePageForm = 111;

class LargePanel : public QObject, public PageHost {
  public:
    // Puts the sheet into `form` (form 105), which stays the caller's.
    LargePanel(VelmoApp& app, QWidget* form, int hand);
    ~LargePanel() override;

    void refresh();  // every page and both profile lists from the profile
    void show_page(int index);
    int page() const;

    // PageHost.
    TlConfig& profile() override;
    int section() const override;
    TlEffects& effects() override;
    void warn(QWidget* parent, const std::string& text, std::function<void()> then) override;
    void ask_yes_no(QWidget* parent, const std::string& text,
                    std::function<void(bool yes)> then) override;
    QWidget* load_form(int number) override;
    void profile_edited() override;

  private:
    QWidget* add_page(int form, int title);
    void fill_profiles();
    void choose_profile(const QString& name);
    void read_chosen(const QString& name);
    void remove_selected();
    void bind_rate(QWidget* page);
    void help();
    void restore_defaults();
    void revert();
    void save();

    VelmoApp& app_;
    QWidget* form_;
    QTabWidget* sheet_ = nullptr;
    QWidget* pages_[5] = {};  // LargeGen, LargeFlt, LargeBut, LargeKbd, LargeRem
    QComboBox* profiles_ = nullptr;
    QListWidget* own_ = nullptr;
    QPushButton* remove_ = nullptr;
    QSlider* rate_ = nullptr;
    std::unique_ptr<GeneralPage> general_;
    std::unique_ptr<FiltersPage> filters_;
    std::unique_ptr<ButtonsPage> buttons_;
    std::unique_ptr<KeysPage> keys_;
};

}  // namespace velmo
