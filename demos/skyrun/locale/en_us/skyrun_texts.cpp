#include "../../src/skyrun_texts.h"
#include "knt/resource_texts.h"

namespace {
// The English library holds the program's own fall-back text, so the two never drift apart.
constexpr KntTextEntry kTexts[] = {
    {skyrun::kUsageText, skyrun::kUsage},
};
}  // namespace

KNT_DEFINE_RESOURCE_TEXTS(kTexts)
