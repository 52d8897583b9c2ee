/*
 * Writes the server's start-up and shutdown banners, one log line per command-line setting, and
 * dumps of single events. Each function only formats and writes; the caller supplies the clock
 * reading and, for device names, a TextSource that looks up resource texts.
 */
#include "startup_report.h"

#include "knt/names.h"
#include "knt/records.h"

namespace motiond {

void log_startup_banner(ServerLog& log, const std::tm& now) {
    // std::tm counts months from 0 and years from 1900, hence the +1 and +1900. Fields are not
    // zero-padded, so 9:05:03 is written as 9:5:3.
    log.writef("Kinetra driver startup: %d/%d/%d %d:%d:%d\n", now.tm_mon + 1, now.tm_mday,
               now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec);
    // Being constexpr, this is evaluated at compile time, so knt_driver_version must be a
    // constexpr function.
    constexpr UdDriverVersion version = knt_driver_version();
    log.writef("%s build %d : %s\n", version.name, version.build, version.date);
}

void log_settings(ServerLog& log, const Options& options, const TextSource& texts) {
    log.write(options.quiet ? "-quiet -- enabled\n" : "-quiet -- disabled\n");
    log.write(options.shutdown ? "-shutdown -- enabled (this should not happen)\n"
                               : "-shutdown -- disabled\n");
    // A count of 0 means no -protocol was given. With protocols 10 and 30 the line reads
    // "-protocol -- 2 protocol(s) enabled: 10 30 ", with a space after each number.
    if (options.protocolCount == 0) {
        log.write("-protocol -- none given. All protocols enabled.\n");
    } else {
        std::string text =
            "-protocol -- " + std::to_string(options.protocolCount) + " protocol(s) enabled: ";
        for (std::size_t i = 0; i < options.protocolCount; ++i)
            text += std::to_string(options.protocols[i]) + " ";
        log.write(text + "\n");
    }
    // -1 marks a com port or device type that was not given.
    if (options.comPort != -1)
        log.writef("-com -- Using com port %d.\n", options.comPort);
    else
        log.write("-com -- Disabled, using kinetra.ini file settings.\n");
    // An explicit device type wins. Without one, a given com port means the type is detected, and
    // otherwise the ini settings decide. The texts source is used only here, to name the type.
    if (options.deviceType != -1) {
        std::string name = knt_device_type_name(options.deviceType, texts);
        log.writef("-dev -- Enabled (%d, %s)\n", options.deviceType, name.c_str());
    } else if (options.comPort != -1) {
        log.write("-dev -- Attempting to autodetect device type.\n");
    } else {
        log.write("-dev -- Disabled, using kinetra.ini settings.\n");
    }
    // Zero and negative rates both read as sending every event.
    if (options.eventsPerSecond >= 1)
        log.writef("-eps enabled %d events per second\n", options.eventsPerSecond);
    else
        log.write("-eps disabled sending each event.\n");
    log.write(options.log ? "-log enabled\n" : "-log disabled\n");
}

void log_shutdown_banner(ServerLog& log, const std::tm& now) {
    log.writef("UdCtl: Shutting down on %d/%d/%d at %d:%d:%d.\n", now.tm_mon + 1, now.tm_mday,
               now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec);
}

void log_event(ServerLog& log, const KntEvent* event) {
    if (!event) {
        log.write("UdLogKntEvent: No event given.\n");
        return;
    }
    log.writef("       event type: %s\n", knt_event_type_name(event->type));
    // This branch covers every type whose value lies from MX_BUTTON_EVENT to MX_ZERO_EVENT
    // inclusive, so it relies on the order of those constants.
    if (event->type >= MX_BUTTON_EVENT && event->type <= MX_ZERO_EVENT) {
        log.writef("       event button last: 0x%x\n", event->buttonLast);
        log.writef("       event button current: 0x%x\n", event->buttonCurrent);
        log.writef("       event button pressed: 0x%x\n", event->buttonPressed);
        log.writef("       event button released: 0x%x\n", event->buttonReleased);
        log.writef("       event Tx: %6d Ty: %6d Tz: %6d\n", event->tx, event->ty, event->tz);
        log.writef("       event Rx: %6d Ry: %6d Rz: %6d\n", event->rx, event->ry, event->rz);
        log.writef("       event period: %6d\n", event->period);
    } else if (event->type == MX_ORIENTATION_EVENT) {
        // Only an orientation of 1 reads as right handed; any other value is logged as left
        // handed.
        log.write(knt_event_orientation(*event) == 1
                      ? "       event orientation is now Right handed.\n"
                      : "       event orientation is now Left handed.\n");
    }
}

}  // namespace motiond
