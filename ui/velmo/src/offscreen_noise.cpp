/*
 * Installs a Qt message handler that swallows two known warning texts and passes every other
 * message to the handler that was there before, or prints it to stderr itself.
 */
#include "offscreen_noise.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace velmo {
namespace {

// The handler that was there before; null when Qt's default was in place.
QtMessageHandler g_previous = nullptr;

bool noise(const QString& message) {
    return message.startsWith(QLatin1String("This plugin does not support")) ||
           message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

// Only warnings are matched. When printing itself it aborts on a fatal message.
void filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && noise(message)) return;
    if (g_previous) {
        g_previous(type, context, message);
        return;
    }
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    if (type == QtFatalMsg) std::abort();
}

}  // namespace

void drop_offscreen_warnings() {
    g_previous = qInstallMessageHandler(filter);
}

}  // namespace velmo
