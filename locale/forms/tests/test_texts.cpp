// Texts of the loader tests' library.
#include "knt/resource_texts.h"

namespace {
// Numbers 1 to 12 with no gaps; the export defined below returns nullptr for any other number.
constexpr KntTextEntry kTexts[] = {
    {1, "Window title"}, {2, "Label text"},  {3, "Button text"}, {4, "Tip text"},
    {5, "Group title"},  {6, "Switch text"}, {7, "First item"},  {8, "Placeholder"},
    {9, "Tab title"},    {10, "&Open"},      {11, "Close"},      {12, "More"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
