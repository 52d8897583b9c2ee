// Qt's main-thread dispatcher on Linux runs on glib's default main context. Each round of the
// server's wait prepares that context and hands its descriptors and timeout to the server,
// which polls them together with its own handles; the context is dispatched when the server
// has nothing ready: panel input, painting and timers are served while the server waits,
// device events go first, and nothing spins. When Qt runs without glib (QT_NO_GLIB), the wait
// wakes at most every 50 ms to let Qt process its events.
#include "qt_loop.h"

#include <glib.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "display_check.h"
#include "offscreen_noise.h"

namespace velmo {
namespace {

constexpr int kFallbackPeriodMs = 50;

struct GlibRound {
    GMainContext* context = nullptr;  // nullptr: Qt runs without glib
    gint priority = 0;
    std::vector<GPollFD> fds;
    bool prepared = false;  // the context is acquired and prepared for this round
};

GlibRound& round() {
    static GlibRound r;
    return r;
}

void lower(std::int32_t* timeoutMs, gint timeout) {
    if (timeout >= 0 && (*timeoutMs < 0 || timeout < *timeoutMs)) *timeoutMs = timeout;
}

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
    if (dispatcher && dispatcher->inherits("QEventDispatcherGlib"))
        round().context = g_main_context_default();
    return true;
}

std::int32_t qt_wait_sources(VelmoWaitSource* sources, std::int32_t capacity,
                             std::int32_t* timeoutMs) {
    if (!QCoreApplication::instance()) return 0;
    GlibRound& r = round();
    if (!r.context) {
        lower(timeoutMs, kFallbackPeriodMs);
        return 0;
    }
    // Asked again for more room in the same round: the context stays prepared.
    if (!r.prepared) {
        if (!g_main_context_acquire(r.context)) return 0;
        g_main_context_prepare(r.context, &r.priority);
        r.prepared = true;
    }
    gint timeout = -1;
    if (r.fds.size() < 8) r.fds.resize(8);
    gint n = g_main_context_query(r.context, r.priority, &timeout, r.fds.data(),
                                  static_cast<gint>(r.fds.size()));
    if (n > static_cast<gint>(r.fds.size())) {
        r.fds.resize(static_cast<std::size_t>(n));
        n = g_main_context_query(r.context, r.priority, &timeout, r.fds.data(), n);
    }
    r.fds.resize(static_cast<std::size_t>(n));
    for (gint i = 0; i < std::min<gint>(n, capacity); ++i) {
        const GPollFD& f = r.fds[static_cast<std::size_t>(i)];
        sources[i] = {f.fd, static_cast<std::int16_t>(f.events), 0};
    }
    lower(timeoutMs, timeout);
    return n;
}

void qt_dispatch_sources(const VelmoWaitSource* sources, std::int32_t count, bool run) {
    if (!QCoreApplication::instance()) return;
    GlibRound& r = round();
    if (!r.context) {
        if (run) QCoreApplication::processEvents(QEventLoop::AllEvents, kFallbackPeriodMs);
        return;
    }
    if (!r.prepared) return;
    for (std::size_t i = 0; i < r.fds.size(); ++i)
        r.fds[i].revents =
            i < static_cast<std::size_t>(count) ? static_cast<gushort>(sources[i].ready) : 0;
    const bool ready = g_main_context_check(r.context, r.priority, r.fds.data(),
                                            static_cast<gint>(r.fds.size())) != FALSE;
    r.prepared = false;
    if (run && ready) g_main_context_dispatch(r.context);
    g_main_context_release(r.context);
}

}  // namespace velmo
