// Exports one function by name; the rest of the library stays hidden.
namespace {
int answer() {
    return 42;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int knt_testlib_answer() {
    return answer();
}
