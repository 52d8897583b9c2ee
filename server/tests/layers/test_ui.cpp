// A user-interface layer that passes every event through unchanged and records the calls it
// receives. "fail=init" makes its init fail; while a file "<layer file>.foreground" exists it
// says that its control panel is in front. Built without VelmoOutOfBand when TEST_OMIT_OOB
// is defined.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "knt/layers.h"
#include "test_layer.h"

namespace {
std::string describe(const UdAppHandle* app) { return app && app->name ? app->name : "(null)"; }
}  // namespace

KNT_EXPORT void VelmoGetInfo(char* name) {
    std::snprintf(name, KNT_LAYER_NAME_SIZE, "%s", test_layer::setting("name", "Test UI").c_str());
}

KNT_EXPORT std::int32_t VelmoInit(const UdCtlTable*, const UdDriverVersion*, const char* const*,
                                  std::int32_t* reserved) {
    test_layer::record("VelmoInit " + std::to_string(*reserved));
    return test_layer::setting("fail") == "init" ? UD_ERROR : UD_OK;
}

KNT_EXPORT std::int32_t VelmoFilter(KntEvent*) { return UD_OK; }
KNT_EXPORT std::int32_t VelmoServiceRequest(const plat::Message*) { return UD_OK; }

KNT_EXPORT std::int32_t VelmoIsForeground() {
    struct stat info{};
    return ::stat((test_layer::own_path() + ".foreground").c_str(), &info) == 0 ? 1 : 0;
}

KNT_EXPORT std::int32_t VelmoSetMode(std::int32_t mode) {
    test_layer::record("VelmoSetMode " + std::to_string(mode));
    return UD_OK;
}

KNT_EXPORT std::int32_t VelmoSetAppHdl(UdAppHandle* app) {
    test_layer::record("VelmoSetAppHdl " + describe(app));
    return UD_OK;
}

KNT_EXPORT std::int32_t VelmoCloseAppHdl(UdAppHandle* app) {
    test_layer::record("VelmoCloseAppHdl " + describe(app));
    return UD_OK;
}

KNT_EXPORT std::int32_t VelmoTerm() {
    test_layer::record("VelmoTerm");
    return UD_OK;
}

#ifndef TEST_OMIT_OOB
KNT_EXPORT std::int32_t VelmoOutOfBand(void*) { return UD_OK; }
#endif
