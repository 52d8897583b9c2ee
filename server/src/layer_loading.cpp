// Finding, binding and initialising the device, transport and user-interface layers.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "knt/names.h"
#include "knt/status.h"
#include "plat/directory.h"
#include "plat/process.h"
#include "plat/serial.h"
#include "plat/serial_ports.h"
#include "plat/window.h"
#include "regstore.h"
#include "server.h"

namespace motiond {
namespace {

// Each transport candidate gets a hidden window of this class while it is loaded and initialised.
constexpr const char* kTransportClass = "Kinetra Transport Class";
// The texts of the boxes that say why no device opened, besides "No %s was found on %s".
constexpr int kTextNoPortChosen = 200;
constexpr int kTextNoPermission = 201;

std::string file_name(const std::string& path) {
    // With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole string is kept;
    // "/opt/x/UdDev/serial.so" gives "serial.so".
    return path.substr(path.rfind('/') + 1);
}

void copy_port_name(UdDeviceInfo& info, std::int32_t port) {
    // snprintf truncates to the array and terminates it; port 7 becomes "COM7:".
    std::snprintf(info.portName, sizeof info.portName, "COM%d:", port);
}

// "COM2 (/dev/ttyUSB0)" for "COM2:"; "no port" when none was chosen.
std::string port_label(const UdDeviceInfo& info) {
    // portName need not be terminated, so strnlen bounds the view by the array size.
    const std::string_view name(info.portName, strnlen(info.portName, sizeof info.portName));
    if (name.empty()) return "no port";
    return plat::serial_port_label(name);
}

}  // namespace

// Chooses one message for a failed open: no port chosen, a port whose group the user lacks, or
// else the generic text 2 with type name and port.
void Server::tell_why_no_device(const std::string& typeName, const std::string& port) {
    if (deviceInfo_.portName[0] == '\0') {
        log_.write("UdCtl: No device port has been chosen; run the configuration program.\n");
        show_text(kTextNoPortChosen);
        return;
    }
    // Only the no_permission outcome changes the message; any other access result falls through to
    // the generic text.
    const plat::SerialAccessCheck check =
        plat::check_serial_access(plat::serial_port_path(deviceInfo_.portName));
    if (check.access == plat::SerialAccess::no_permission) {
        const std::string command = plat::join_group_command(check.group);
        log_.writef(
            "UdCtl: No permission to open %s: it belongs to the group %s. Run \"%s\", then log "
            "in again.\n",
            port.c_str(), check.group.c_str(), command.c_str());
        show_text(kTextNoPermission, {port, check.group, command});
        return;
    }
    show_text(2, {typeName, port});
}

// Candidates are tried in the order list_directory returns them, and each loader keeps the first
// that fits.
std::vector<std::string> Server::candidates(const char* subdirectory) const {
    return plat::list_directory(directory_ + "/" + subdirectory, "*.so", true);
}

// Resets all device state, works out port and type from the stored record and the options, then
// tries each device-layer candidate until one opens a device of that type; returns kExitOk, or
// kExitNoDevice after explaining why.
int Server::load_device_layer() {
    deviceInfo_ = UdDeviceInfo{};
    device_ = DeviceLayer{};
    deviceLoaded_ = false;

    // Defaults for when the stored record gives nothing: port 1 and type detection.
    std::int32_t port = 1;
    std::int32_t type = KNT_DEVICE_DETECT;
    char deviceString[80] = {};
    if (UdInitGetDevInfo(1, &port, deviceString, sizeof deviceString, &type) == 0) {
        copy_port_name(deviceInfo_, port);
    } else {
        // Set again to detection, since the failed call was given the variable to write.
        type = KNT_DEVICE_DETECT;
        // Nothing recorded for the machine: a user who chose a port without an administrator
        // has it as COM1 in a port map, and the device type is detected.
        if (!plat::serial_port_map_entry("COM1").empty()) copy_port_name(deviceInfo_, 1);
    }
    // With -com, the type always comes from -dev, whatever was recorded; without -com, -dev
    // replaces only the type, and only when it is not -1.
    if (options_.comPort != -1) {
        copy_port_name(deviceInfo_, options_.comPort);
        type = options_.deviceType;
    } else if (options_.deviceType != -1) {
        type = options_.deviceType;
    }
    // Taken before the loop, so the log lines and messages name the requested port even after
    // deviceInfo_ is replaced by the layer's.
    const std::string portShort = port_label(deviceInfo_);
    const std::string typeName = device_type_name(type);
    log_.writef("UdCtl: Attempting to open %s (%d) on %s.\n", typeName.c_str(), type,
                portShort.c_str());

    const UdDriverVersion version = knt_driver_version();
    for (const std::string& path : candidates("UdDev")) {
        const std::string name = file_name(path);
        log_.writef("UdCtl: Attempting to load device DLL: %s\n", path.c_str());
        DeviceLayer layer;
        layer.library = plat::Library::load(path);
        if (!layer.library) {
            log_.writef("UdCtl: Could not load device DLL %s\n", name.c_str());
            continue;
        }
        // bind_exports gives the name of the first export it could not find, or null when all were
        // bound.
        if (const char* missing = plat::bind_exports(layer.library, layer, kDeviceExports)) {
            log_.writef("UdCtl: Unable to find function %s in device DLL %s.\n", missing,
                        name.c_str());
            continue;
        }
        layer.getInfo(&layer.info);
        // The family name comes from the layer, so its last byte is forced to zero before it is
        // logged.
        layer.info.familyName[KNT_LAYER_NAME_SIZE - 1] = '\0';
        // A fixed type must be 0 to 31 and have its bit in supportedTypes; type 3 needs 0x8. Under
        // detection every layer is tried.
        if (type != KNT_DEVICE_DETECT &&
            (type < 0 || type > 31 || !(layer.info.supportedTypes & (1u << type))))
            continue;
        // term is called on this layer even though its init failed, before the next candidate.
        if (layer.init(&services_, &version, &commandLinePointer_) != UD_OK) {
            layer.term();
            continue;
        }
        // The open gets a fresh record with only the chosen port copied in; the layer fills the
        // rest, and deviceInfo_ keeps the request until an open fits.
        UdDeviceInfo info{};
        std::memcpy(info.portName, deviceInfo_.portName, sizeof info.portName);
        if (layer.open(&info) != UD_OK) continue;
        if (type != KNT_DEVICE_DETECT && type != info.deviceType) {
            // The layer keeps the port open otherwise, and the next candidate could not have it.
            layer.close();
            deviceInfo_.deviceType = 0;
            continue;
        }
        deviceInfo_ = info;
        // Moving into device_ keeps the bound functions together with the library they came from.
        device_ = std::move(layer);
        deviceLoaded_ = true;
        break;
    }
    if (!deviceLoaded_) {
        log_.writef("UdCtl: Unable to open %s (%d) on %s.\n", typeName.c_str(), type,
                    portShort.c_str());
        tell_why_no_device(typeName, portShort);
        return kExitNoDevice;
    }

    UdDeviceInfo& d = deviceInfo_;
    // The layer filled these strings; the last byte of each is forced to zero before they are
    // logged with %s.
    d.deviceName[sizeof d.deviceName - 1] = '\0';
    d.portName[sizeof d.portName - 1] = '\0';
    d.firmware[sizeof d.firmware - 1] = '\0';
    log_.writef("UdCtl: Using device layer %s supporting 0x%x\n", device_.info.familyName,
                device_.info.supportedTypes);
    const std::string openedName = device_type_name(d.deviceType);
    // Logs waitHandleCount_ as it stands before this device's handle is added.
    log_.writef("UdCtl: Device %d (%s(%d) on %s) -- enabled.\n", static_cast<int>(waitHandleCount_),
                openedName.c_str(), d.deviceType, portShort.c_str());
    std::string record(1024, '\0');
    int length =
        std::snprintf(record.data(), record.size(),
                      "       Device Type: %d\n       Num Buttons: %d\n       Num DOF: "
                      "%d\n       CanBeep: %d\n       Device Name: %s\n       Port "
                      "Name: %s\n       Firmware: %s\n       Version %d.%d\n       "
                      "Orientation %d\n",
                      d.deviceType, d.numButtons, d.numDof, d.canBeep, d.deviceName, d.portName,
                      d.firmware, d.versionMajor, d.versionMinor, d.orientation);
    // snprintf returns the length it wanted, which may exceed the buffer or be negative; clamping
    // to 0..1023 keeps only what was written, so 1500 wanted gives 1023.
    record.resize(static_cast<std::size_t>(std::clamp(length, 0, 1023)));
    log_.write(record);
    // A device with a wait handle takes slot 0 and is the only handle counted as the device's; the
    // loop treats indexes below deviceHandleCount_ as device input. Without one, nothing is waited
    // on for the device.
    if (d.waitHandle != 0) {
        waitHandles_[0] = d.waitHandle;
        waitHandleCount_ = 1;
        deviceHandleCount_ = 1;
    }
    return kExitOk;
}

// Loads transport candidates up to kMaxTransports, skipping a repeated protocol and protocols not
// allowed by -protocol, and records each wait handle with its layer's slot; with none loaded it
// also terminates the device layer and returns kExitNoTransport.
int Server::load_transport_layers() {
    transportCount_ = 0;
    // Registered before any candidate, since each iteration creates a window of this class.
    plat::register_window_class(kTransportClass, plat::default_window_proc);
    const UdDriverVersion version = knt_driver_version();
    for (const std::string& path : candidates("UdTrans")) {
        const std::string name = file_name(path);
        // A hidden window exists while this one candidate is loaded and initialised.
        plat::Window window = plat::create_window(kTransportClass, caption_);
        // Destroys the window when the iteration ends, by continue or normally, so no candidate's
        // window outlives its turn.
        struct WindowGuard {
            plat::Window window;
            ~WindowGuard() {
                if (window != plat::kNoWindow) plat::destroy_window(window);
            }
        } guard{window};

        log_.writef("UdCtl: Attempting to load transport DLL %s.\n", path.c_str());
        // Each extra candidate past the slots is only logged, its window still made and destroyed.
        if (transportCount_ == kMaxTransports) {
            log_.writef("UdCtl: Transport DLL: %s -- disabled ((Max num transport layers)\n",
                        name.c_str());
            continue;
        }
        // A rejected candidate does not advance transportCount_, so the next one overwrites the
        // same slot.
        TransportLayer& layer = transports_[transportCount_];
        layer = TransportLayer{};
        layer.library = plat::Library::load(path);
        if (!layer.library) {
            show_text(3, {name});
            log_.writef("UdCtl: Could not load transport DLL: %s.\n", name.c_str());
            continue;
        }
        if (const char* missing = plat::bind_exports(layer.library, layer, kTransportExports)) {
            log_.writef("UdCtl: Could not find %s in transport DLL: %s.\n", missing, name.c_str());
            layer.library.unload();
            continue;
        }
        // info.name is pointed at the slot's own array before and after getInfo, so the layer
        // writes there and the pointer ends in the slot whatever getInfo left; the last byte is
        // then forced to zero.
        layer.info = UdTransInfo{0, 0, 0, layer.name.data()};
        layer.getInfo(&layer.info);
        layer.info.name = layer.name.data();
        layer.name.back() = '\0';
        // Only accepted slots are compared, so the first layer loaded for a protocol keeps it and
        // a later one for the same id is unloaded.
        auto same = std::find_if(
            transports_.begin(), transports_.begin() + static_cast<std::ptrdiff_t>(transportCount_),
            [&](const TransportLayer& t) { return t.info.protocol == layer.info.protocol; });
        if (same != transports_.begin() + static_cast<std::ptrdiff_t>(transportCount_)) {
            log_.writef("UdCtl: Transport DLL: %s -- disabled (duplicate protocol %d)\n",
                        name.c_str(), layer.info.protocol);
            layer.library.unload();
            continue;
        }
        // With -protocol given, the first protocolCount ids are the allow list; with none, every
        // protocol passes.
        if (options_.protocolCount > 0) {
            auto end =
                options_.protocols.begin() + static_cast<std::ptrdiff_t>(options_.protocolCount);
            if (std::find(options_.protocols.begin(), end, layer.info.protocol) == end) {
                log_.writef("UdCtl: Transport DLL: %s -- disabled (via command line)\n",
                            name.c_str());
                layer.library.unload();
                continue;
            }
        }
        std::uint32_t scratch = 0;
        // The failure flag, not the returned handle, decides whether the layer is kept; a zero
        // handle means the layer has nothing to be waited on.
        std::int32_t failed = 0;
        KntHandle handle =
            layer.init(&services_, &version, &commandLinePointer_, &scratch, &failed);
        if (failed != 0) {
            log_.writef("UdCtl: Could not initialize transport layer %s.\n", name.c_str());
            layer.library.unload();
            continue;
        }
        log_.writef("UdCtl: Transport DLL: %s -- enabled\n", name.c_str());
        log_.writef("       Name: %s\n", layer.name.data());
        log_.writef("       Protocol ID: %d\n", layer.info.protocol);
        log_.writef("       Event Mask: 0x%x\n", layer.info.eventMask);
        // Transport handles follow the device's, and transportOfHandle_ maps a position past the
        // device handles to its slot: with a device at 0, handle 2 belongs to
        // transportOfHandle_[1]. A handle that does not fit leaves the layer loaded but never
        // waited on.
        if (handle != 0 && waitHandleCount_ < kMaxWaitHandles) {
            waitHandles_[waitHandleCount_++] = handle;
            transportOfHandle_[transportHandleCount_++] = transportCount_;
        }
        ++transportCount_;
    }
    if (transportCount_ == 0) {
        // Both layer kinds are terminated before the message, since the server does not go on
        // without a transport.
        terminate_device_layer();
        terminate_transport_layers();
        show_text(5);
        log_.write("UdCtl: Failed to load any transport layers.\n");
        return kExitNoTransport;
    }
    return kExitOk;
}

// Keeps the first UI candidate that binds kUiExports and whose init returns 0; the optional tables
// are bound after getInfo and before init. Returns kExitNoUi when none does.
int Server::load_ui_layer() {
    const UdDriverVersion version = knt_driver_version();
    for (const std::string& path : candidates("Velmo")) {
        const std::string name = file_name(path);
        log_.writef("UdCtl: Attempting to load UI DLL: %s\n", path.c_str());
        UiLayer layer;
        layer.library = plat::Library::load(path);
        if (!layer.library) {
            log_.writef("UdCtl: Unable to load UI DLL: %s\n", name.c_str());
            continue;
        }
        if (const char* missing = plat::bind_exports(layer.library, layer, kUiExports)) {
            log_.writef("UdCtl: Could not find function %s in UI DLL %s\n", missing, name.c_str());
            continue;
        }
        layer.getInfo(layer.name.data());
        layer.name.back() = '\0';
        // The wait functions are kept only as a pair: if either is missing both are nulled, so
        // uiWait_ never gets half of them.
        if (plat::bind_exports(layer.library, layer, kUiWaitExports)) {
            layer.waitSources = nullptr;
            layer.dispatchSources = nullptr;
        }
        // The members start null, so an absent export leaves that feature off.
        plat::bind_exports(layer.library, layer, kUiExitExports);
        plat::bind_exports(layer.library, layer, kUiBoxExports);
        plat::bind_exports(layer.library, layer, kUiDeviceExports);
        std::int32_t reserved = 0;
        if (layer.init(&services_, &version, &commandLinePointer_, &reserved) == 0) {
            ui_ = std::move(layer);
            uiLoaded_ = true;
            break;
        }
    }
    if (!uiLoaded_) {
        show_text(6);
        log_.write("UdCtl: Could not initialize UI.\n");
        return kExitNoUi;
    }
    log_.writef("UdCtl: UI (%s) initialized.\n", ui_.name.data());
    // uiWait_ gets the pair bound above, or two nulls for a layer without a toolkit of its own.
    uiWait_.bind(ui_.waitSources, ui_.dispatchSources);
    return kExitOk;
}

// Loads procnamer.so at most once, on the first call, then forwards to its UdFindExeName; returns
// 1 when it is not available.
std::int32_t Server::find_exe_name(std::uint32_t processId, char* exeName) {
    if (!procNamerTried_) {
        procNamerTried_ = true;
        // The finder reads the system's process information; without it there is nothing
        // to load (the older-platform sibling does not exist here).
        if (!plat::process_executable_path(plat::current_process_id()).empty()) {
            procNamer_ = plat::Library::load(directory_ + "/procnamer.so");
            if (!procNamer_) {
                log_.write("UdCtl: Unable to load procnamer.so\n");
            } else if (!(findExeName_ = procNamer_.function<std::int32_t (*)(std::uint32_t, char*)>(
                             "UdFindExeName"))) {
                log_.write("UdCtl: Unable to find UdFindExeName in procnamer.so\n");
                // findExeName_ is already null here, from the assignment in the condition.
                procNamer_.unload();
            } else {
                log_.write("UdCtl: procnamer.so loaded sucessfully\n");
            }
        } else {
            log_.write("UdCtl: Unable to load procnamer9x.so\n");
        }
    }
    return findExeName_ ? findExeName_(processId, exeName) : 1;
}

// The pointer is cleared before the unload so no call reaches the unloaded library;
// procNamerTried_ stays set, so it is not loaded again.
void Server::unload_procnamer() {
    findExeName_ = nullptr;
    procNamer_.unload();
}

}  // namespace motiond
