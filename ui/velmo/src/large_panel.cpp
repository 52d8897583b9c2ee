/*
 * Builds the third panel: a tab sheet of five pages loaded from forms, four of them driven by
 * their page objects, plus the frame's profile chooser, own-profile removal, help, restore, revert
 * and save. The panel is also the PageHost of its pages and passes the profile, the effects,
 * message boxes and form loading through to VelmoApp. Every edit ends in app_.refresh_panels().
 * Questions answer asynchronously, so their callbacks hold a QPointer to the panel, return if it
 * is gone, and find what they act on again by name.
 */
#include "large_panel.h"

#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTabWidget>

#include "buttons_page.h"
#include "filters_page.h"
#include "general_page.h"
#include "keys_page.h"
#include "knt/forms.h"
#include "velmo_app.h"

namespace velmo {
namespace {

constexpr int kProfiles = 1048;
constexpr int kHelp = 1049;
constexpr int kSheetPlace = 1051;
constexpr int kRestore = 1054;
constexpr int kRevert = 1055;
constexpr int kSave = 1056;
constexpr int kOwnProfiles = 1147;
constexpr int kRemove = 1148;
constexpr int kRate = 1137;
constexpr int kRateLabels[2] = {1138, 1139};

constexpr int kTextCaption = 35;
constexpr int kTextReadFailed = 41;
constexpr int kTextSaveFailedGoOn = 43;
constexpr int kTextRevert = 44;
constexpr int kTextSaveFailed = 45;
constexpr int kTextRemove = 59;
constexpr int kTextPageTitles[5] = {105, 106, 107, 108, 109};

}  // namespace

LargePanel::LargePanel(VelmoApp& app, QWidget* form, int hand) : app_(app), form_(form) {
    QWidget* place = knt::control<QWidget>(form_, kSheetPlace);
    // Without the placeholder, the sheet becomes a direct child of the form. Only a placeholder
    // that has a layout gets the sheet added to that layout.
    sheet_ = new QTabWidget(place ? place : form_);
    sheet_->setObjectName(QStringLiteral("LargeTab"));
    if (place && place->layout()) place->layout()->addWidget(sheet_);
    // A hand of 0 picks the first general-page form, and any other value picks the second.
    const int forms[5] = {kGeneralPageForm[hand == 0 ? 0 : 1], kFiltersPageForm, kButtonsPageForm,
                          kKeysPageForm, kRemovePageForm};
    for (int i = 0; i < 5; ++i) pages_[i] = add_page(forms[i], kTextPageTitles[i]);
    // The page objects are built only after all five tabs exist. The fifth page, own-profile
    // removal, has no page object and is wired further down.
    general_ = std::make_unique<GeneralPage>(*this, pages_[0]);
    filters_ = std::make_unique<FiltersPage>(*this, pages_[1]);
    buttons_ = std::make_unique<ButtonsPage>(*this, pages_[2]);
    keys_ = std::make_unique<KeysPage>(*this, pages_[3]);
    bind_rate(pages_[1]);
    // The pages that edit lists answer the help key with the layer's help.
    for (int i : {2, 3, 4}) {
        auto* help = new QShortcut(QKeySequence::HelpContents, pages_[i]);
        // The shortcut fires only while focus is inside that page.
        help->setContext(Qt::WidgetWithChildrenShortcut);
        connect(help, &QShortcut::activated, this, [this] { app_.open_help(); });
    }

    profiles_ = knt::control<QComboBox>(form_, kProfiles);
    if (profiles_)
        connect(profiles_, &QComboBox::activated, this,
                [this](int index) { choose_profile(profiles_->itemText(index)); });
    own_ = knt::control<QListWidget>(pages_[4], kOwnProfiles);
    remove_ = knt::control<QPushButton>(pages_[4], kRemove);
    if (own_ && remove_) {
        connect(own_, &QListWidget::itemSelectionChanged, this,
                [this] { remove_->setEnabled(!own_->selectedItems().isEmpty()); });
        connect(remove_, &QPushButton::clicked, this, [this] { remove_selected(); });
    }
    const std::pair<int, void (LargePanel::*)()> frame[] = {
        {kHelp, &LargePanel::help},
        {kRestore, &LargePanel::restore_defaults},
        {kRevert, &LargePanel::revert},
        {kSave, &LargePanel::save}};
    for (const auto& [control, action] : frame)
        if (auto* button = knt::control<QPushButton>(form_, control))
            connect(button, &QPushButton::clicked, this, action);
    refresh();
}

LargePanel::~LargePanel() = default;

QWidget* LargePanel::add_page(int form, int title) {
    QWidget* page = knt::load_form(app_.resources(), form);
    // The empty tab keeps the page indices at 0 to 4, which the page objects and show_page depend
    // on.
    if (!page) page = new QWidget;  // a page the library lacks stays empty
    sheet_->addTab(page, QString::fromStdString(app_.resource_text(title)));
    return page;
}

void LargePanel::bind_rate(QWidget* page) {
    rate_ = knt::control<QSlider>(page, kRate);
    QLabel* labels[2] = {knt::control<QLabel>(page, kRateLabels[0]),
                         knt::control<QLabel>(page, kRateLabels[1])};
    const bool given = app_.rate_given();
    // The slider and both labels are shown only when the driver was given a rate. Otherwise they
    // stay hidden and the slider is never connected.
    for (QWidget* w : {static_cast<QWidget*>(rate_), static_cast<QWidget*>(labels[0]),
                       static_cast<QWidget*>(labels[1])})
        if (w) w->setVisible(given);
    if (!rate_ || !given) return;
    // A range of 10 to 60 in steps of 1, with a tick every 10.
    rate_->setRange(10, 60);
    rate_->setSingleStep(1);
    rate_->setTickInterval(10);
    rate_->setValue(app_.rate());
    if (labels[1]) labels[1]->setNum(app_.rate());
    // The second label shows the current value and is updated before the rate is passed to the
    // app.
    connect(rate_, &QSlider::valueChanged, this, [this, value = labels[1]](int rate) {
        if (value) value->setNum(rate);
        app_.set_rate(rate);
    });
}

void LargePanel::refresh() {
    general_->refresh();
    filters_->refresh();
    buttons_->refresh();
    keys_->refresh();
    fill_profiles();
}

void LargePanel::show_page(int index) {
    sheet_->setCurrentIndex(index);
}

int LargePanel::page() const {
    return sheet_->currentIndex();
}

void LargePanel::fill_profiles() {
    const ProfileStore& store = app_.store;
    const QString current = QString::fromStdString(store.appName);
    if (profiles_) {
        profiles_->clear();
        for (const ProfileEntry* e : store.offered())
            profiles_->addItem(QString::fromStdString(e->name));
        // A profile chosen for this program is shown even when it names another one.
        if (profiles_->findText(current) < 0) profiles_->insertItem(0, current);
        profiles_->setCurrentIndex(profiles_->findText(current));
    }
    if (own_) {
        own_->clear();
        for (const ProfileEntry& e : store.users) own_->addItem(QString::fromStdString(e.name));
        // After a rebuild nothing is selected, so Remove is disabled below to match.
        own_->clearSelection();
        own_->setCurrentRow(-1);
    }
    if (remove_) remove_->setEnabled(false);
}

void LargePanel::choose_profile(const QString& name) {
    // Choosing the profile already in use does nothing.
    if (name.toStdString() == app_.store.appName) return;
    // With no unsaved changes in this section, the profile is read at once. Otherwise: cancel puts
    // the combo back, an answer other than yes reads without saving, and yes opens the save
    // dialog.
    if (!app_.store.unsaved(app_.section())) return read_chosen(name);
    QPointer<LargePanel> self(this);
    app_.ask_unsaved(true, [this, self, name](plat::MsgBoxAnswer answer) {
        if (!self) return;
        if (answer == plat::MsgBoxAnswer::cancel) return fill_profiles();
        if (answer != plat::MsgBoxAnswer::yes) return read_chosen(name);
        app_.save_dialog([this, self, name](int saved) {
            if (!self) return;
            // A result of 0 reads the chosen profile and 1 puts the combo back. Any other result,
            // such as the -1 that save() treats as failure, asks whether to go on regardless.
            if (saved == 0) return read_chosen(name);
            if (saved == 1) return fill_profiles();
            app_.ask_yes_no(kTextSaveFailedGoOn, kTextCaption, [this, self, name](bool yes) {
                if (!self) return;
                if (yes)
                    read_chosen(name);
                else
                    fill_profiles();
            });
        });
    });
}

void LargePanel::read_chosen(const QString& name) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool read = app_.store.choose(name.toStdString());
    // The cursor is restored before any error box, so the box does not show a wait cursor.
    QGuiApplication::restoreOverrideCursor();
    if (!read) app_.error_box(kTextReadFailed, kTextCaption);
    // The panels are refreshed even after a failed read.
    app_.refresh_panels();
}

void LargePanel::remove_selected() {
    if (!own_ || own_->selectedItems().isEmpty()) return;
    const std::string name = own_->selectedItems().front()->text().toStdString();
    QPointer<LargePanel> self(this);
    ask_yes_no(form_, app_.resource_text(kTextRemove) + name, [this, self, name](bool yes) {
        if (!self || !yes) return;
        // The lists may have been rebuilt while the question was open.
        const auto& users = app_.store.users;
        for (std::size_t i = 0; i < users.size(); ++i) {
            if (users[i].name != name) continue;
            app_.store.remove_user(i);
            break;
        }
        app_.refresh_panels();
    });
}

void LargePanel::help() {
    app_.open_help();
}

void LargePanel::restore_defaults() {
    app_.restore_defaults();
}

void LargePanel::revert() {
    QPointer<LargePanel> self(this);
    app_.ask_yes_no(kTextRevert, kTextCaption, [this, self](bool yes) {
        // Only a revert that returns false leads to the error box and the refill of the combo.
        if (!self || !yes || app_.revert()) return;
        app_.error_box(kTextReadFailed, kTextCaption);
        fill_profiles();
    });
}

void LargePanel::save() {
    app_.save_dialog([this](int saved) {
        // Only a result of -1 is reported. Other results pass silently.
        if (saved == -1) app_.error_box(kTextSaveFailed, kTextCaption);
    });
}

// PageHost.

TlConfig& LargePanel::profile() {
    return app_.store.current;
}

int LargePanel::section() const {
    return app_.section();
}

TlEffects& LargePanel::effects() {
    // VelmoApp itself serves as the pages' TlEffects.
    return app_;
}

void LargePanel::warn(QWidget*, const std::string& text, std::function<void()> then) {
    // The parent widget is ignored. Each box goes through app_.show_box with the panel caption,
    // and then runs whatever the answer is.
    app_.show_box({app_.resource_text(kTextCaption), text, plat::MsgBoxButtons::ok,
                   plat::MsgBoxIcon::warning, 0, true},
                  [then = std::move(then)](plat::MsgBoxAnswer) { then(); });
}

void LargePanel::ask_yes_no(QWidget*, const std::string& text, std::function<void(bool yes)> then) {
    app_.show_box(
        {app_.resource_text(kTextCaption), text, plat::MsgBoxButtons::yes_no,
         plat::MsgBoxIcon::question, 0, true},
        [then = std::move(then)](plat::MsgBoxAnswer a) { then(a == plat::MsgBoxAnswer::yes); });
}

QWidget* LargePanel::load_form(int number) {
    QWidget* form = knt::load_form(app_.resources(), number);
    // A page's dialogs open above the panels, which stay on top by default.
    if (qobject_cast<QDialog*>(form)) form->setWindowFlag(Qt::WindowStaysOnTopHint);
    return form;
}

void LargePanel::profile_edited() {
    app_.refresh_panels();
}

}  // namespace velmo
