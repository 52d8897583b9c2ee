/*
 * English texts for the viewer, keyed by number; %1 takes the loading progress.
 */
#include "knt/resource_texts.h"

namespace {
constexpr KntTextEntry kTexts[] = {
    {1, "Loading the model: %1%"},
    {2, "No controller: the mouse and the keyboard move the model"},
    {3, "Could not create window"},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
