// The text form of a numbered menu kept in a locale resource library (files "<number>.menu").
//
// One statement a line; blank lines and lines whose first non-blank character is ';' are
// ignored, and white space around a line is dropped:
//
//   popup <text>         opens a submenu; the popups at the outer level are numbered 0, 1, ...
//                        in the order they appear, and a program asks for one of them by number
//   <command> <text>     an item: its command number (1 to 65535), a blank, its text
//   separator            a separator line
//   end                  closes the innermost open popup
//
// A text written "#n" is text n of the library (resolved when the menu is built); any other
// text is shown as written, '&' marking the mnemonic letter. Items and separators belong
// inside a popup. A line that fits none of these forms, a popup left open, an "end" with no
// popup open or a popup without a text makes the whole menu unreadable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace knt {

struct MenuEntry {
    enum class Kind { item, separator, popup };
    Kind kind = Kind::item;
    int command = 0;                 // items only
    std::string text;                // items and popups, as written ("#n" not yet resolved)
    std::vector<MenuEntry> entries;  // popups only
};

// The outer-level popups of a menu text, or nullopt when the text is not a valid menu.
std::optional<std::vector<MenuEntry>> parse_menu_text(std::string_view text);

}  // namespace knt
