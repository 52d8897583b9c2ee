/*
 * Keeps one combo box per user button map of the edited section in step with the profile. refresh
 * rebuilds the shared item list: button numbers, then masks, then characters, then "no
 * assignment". choices_ records what each item assigns, and refresh selects each map's current
 * entry. choose writes the picked entry into the map and tells the host. Both keep the rule that a
 * first-bank button holding shift holds it in its shifted map too, which the user cannot edit. The
 * constructor calls refresh, so choices_ is filled before any selection arrives.
 */
#include "buttons_page.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>

#include "knt/forms.h"

namespace velmo {
namespace {

constexpr int kFirstCombo = 1057;
constexpr int kTextNoAssignment = 36;

}  // namespace

ButtonsPage::ButtonsPage(PageHost& host, QWidget* page) : host_(host) {
    // Map i is control kFirstCombo + i. A control the form lacks stays null and is skipped
    // everywhere.
    for (int map = 0; map < 2 * kMappedButtons; ++map) {
        QComboBox* combo = knt::control<QComboBox>(page, kFirstCombo + map);
        combos_[map] = combo;
        if (combo)
            connect(combo, &QComboBox::activated, this,
                    [this, map](int item) { choose(map, item); });
    }
    refresh();
}

TlButtonMap* ButtonsPage::maps() {
    const int section = host_.section();
    if (section < 0 || section >= kSections) return nullptr;
    return host_.profile().section[static_cast<std::size_t>(section)].buttonMap[TL_USER];
}

bool ButtonsPage::holds_shift(const TlButtonMap& map) const {
    const auto& numbers = host_.profile().buttonNumbers;
    const auto index = static_cast<std::size_t>(map.index);
    return map.kind == TL_KIND_NUMBER && map.index >= 0 && index < numbers.size() &&
           numbers[index].number == TL_FN_SHIFT;
}

void ButtonsPage::refresh() {
    const TlConfig& c = host_.profile();
    choices_.clear();
    QStringList labels;
    // Appending to choices_ and labels together makes item i of every combo assign choices_[i].
    const auto add = [&](std::int32_t kind, std::size_t index, const std::string& label) {
        choices_.push_back({kind, static_cast<std::int32_t>(index)});
        labels << QString::fromStdString(label);
    };
    for (std::size_t i = 0; i < c.buttonNumbers.size(); ++i)
        add(TL_KIND_NUMBER, i, c.buttonNumbers[i].label);
    for (std::size_t i = 0; i < c.buttonMasks.size(); ++i)
        add(TL_KIND_MASK, i, c.buttonMasks[i].label);
    for (std::size_t i = 0; i < c.buttonChars.size(); ++i)
        add(TL_KIND_CHARACTER, i, c.buttonChars[i].label);
    add(TL_KIND_UNDEFINED, 0, host_.effects().text(kTextNoAssignment));

    const TlButtonMap* m = maps();
    for (int map = 0; map < 2 * kMappedButtons; ++map) {
        QComboBox* combo = combos_[map];
        if (!combo) continue;
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItems(labels);
        // A map pointing at no entry shows as "no assignment", the last item.
        int item = static_cast<int>(choices_.size()) - 1;
        // The last item is left out of the search. An undefined map, or one whose index is past
        // its list, lands on "no assignment".
        for (std::size_t i = 0; m && i + 1 < choices_.size(); ++i)
            if (choices_[i].kind == m[map].kind && choices_[i].index == m[map].index)
                item = static_cast<int>(i);
        combo->setCurrentIndex(item);
        // Shift stays shift in both banks: the shifted map of a shift button is not the user's.
        combo->setEnabled(m && !(map >= kMappedButtons && holds_shift(m[map - kMappedButtons])));
    }
}

void ButtonsPage::choose(int map, int item) {
    TlButtonMap* m = maps();
    if (!m || item < 0 || static_cast<std::size_t>(item) >= choices_.size()) return;
    const Choice choice = choices_[static_cast<std::size_t>(item)];
    TlButtonMap& chosen = m[map];
    // Picking the current entry changes nothing and does not mark the profile edited. An undefined
    // map matches "no assignment" whatever its index.
    if (chosen.kind == choice.kind &&
        (choice.kind == TL_KIND_UNDEFINED || chosen.index == choice.index))
        return;
    const bool first = map < kMappedButtons;
    TlButtonMap* shifted = first ? &m[map + kMappedButtons] : nullptr;
    // A first-bank button that held shift and now gets another entry clears its shifted map; one
    // that now gets shift copies it into the shifted map.
    if (shifted && holds_shift(chosen)) {
        shifted->kind = TL_KIND_UNDEFINED;
        shifted->index = 0;
    }
    chosen.kind = choice.kind;
    chosen.index = choice.index;
    if (shifted && holds_shift(chosen)) {
        shifted->kind = chosen.kind;
        shifted->index = chosen.index;
    }
    host_.profile_edited();
}

}  // namespace velmo
