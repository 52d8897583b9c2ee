// Qt's main-thread dispatcher on Linux runs on glib's default main context. The server's wait
// (plat::wait_for_handles with window messages) prepares that context, polls its descriptors
// together with the server's handles with the context's own timeout, and dispatches it when
// the server has nothing ready: panel input, painting and timers are served while the server
// waits, device events go first, and nothing spins. When Qt runs without glib (QT_NO_GLIB),
// the wait wakes at most every 50 ms to let Qt process its events.
#include "qt_loop.h"

#include <glib.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <cstdlib>
#include <vector>

#include "display_check.h"
#include "offscreen_noise.h"
#include "plat/wait_hook.h"

namespace velmo {
namespace {

constexpr int kFallbackPeriodMs = 50;

struct GlibRound {
    GMainContext* context = nullptr;
    gint priority = 0;
    std::vector<GPollFD> fds;
    bool acquired = false;
};

GlibRound& round() {
    static GlibRound r;
    return r;
}

void glib_prepare(std::vector<pollfd>& fds, int& timeout_ms) {
    GlibRound& r = round();
    r.acquired = g_main_context_acquire(r.context) != FALSE;
    if (!r.acquired) return;
    g_main_context_prepare(r.context, &r.priority);
    gint timeout = -1;
    if (r.fds.size() < 8) r.fds.resize(8);
    gint n = g_main_context_query(r.context, r.priority, &timeout, r.fds.data(),
                                  static_cast<gint>(r.fds.size()));
    if (n > static_cast<gint>(r.fds.size())) {
        r.fds.resize(static_cast<std::size_t>(n));
        n = g_main_context_query(r.context, r.priority, &timeout, r.fds.data(), n);
    }
    r.fds.resize(static_cast<std::size_t>(n));
    for (const GPollFD& f : r.fds) fds.push_back({f.fd, static_cast<short>(f.events), 0});
    if (timeout >= 0 && (timeout_ms < 0 || timeout < timeout_ms)) timeout_ms = timeout;
}

void glib_complete(std::span<const pollfd> fds, bool run) {
    GlibRound& r = round();
    if (!r.acquired) return;
    for (std::size_t i = 0; i < r.fds.size() && i < fds.size(); ++i)
        r.fds[i].revents = static_cast<gushort>(fds[i].revents);
    const bool ready = g_main_context_check(r.context, r.priority, r.fds.data(),
                                            static_cast<gint>(r.fds.size())) != FALSE;
    if (run && ready) g_main_context_dispatch(r.context);
    g_main_context_release(r.context);
    r.acquired = false;
}

void timed_prepare(std::vector<pollfd>&, int& timeout_ms) {
    if (timeout_ms < 0 || timeout_ms > kFallbackPeriodMs) timeout_ms = kFallbackPeriodMs;
}

void timed_complete(std::span<const pollfd>, bool run) {
    if (run) QCoreApplication::processEvents(QEventLoop::AllEvents, kFallbackPeriodMs);
}

constexpr plat::WaitHook kGlibHook{glib_prepare, glib_complete};
constexpr plat::WaitHook kTimedHook{timed_prepare, timed_complete};

}  // namespace

bool start_qt() {
    if (QCoreApplication::instance()) return qobject_cast<QApplication*>(qApp) != nullptr;
    if (!display_usable()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        drop_offscreen_warnings();
    }
    static int argc = 1;
    static char name[] = "motiond";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);  // lives as long as the process
    app->setQuitOnLastWindowClosed(false);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher && dispatcher->inherits("QEventDispatcherGlib")) {
        round().context = g_main_context_default();
        plat::set_wait_hook(&kGlibHook);
    } else {
        plat::set_wait_hook(&kTimedHook);
    }
    return true;
}

void serve_qt() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace velmo
