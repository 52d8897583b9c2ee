// Finding, binding and initialising the device, transport and user-interface layers.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "knt/names.h"
#include "knt/status.h"
#include "plat/directory.h"
#include "plat/process.h"
#include "plat/window.h"
#include "regstore.h"
#include "server.h"

namespace motiond {
namespace {

constexpr const char* kTransportClass = "Kinetra Transport Class";

std::string file_name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

std::vector<std::string> candidates(const char* subdirectory) {
    return plat::list_directory(server().directory + "/" + subdirectory, "*.so", true);
}

void copy_port_name(UdDeviceInfo& info, std::int32_t port) {
    std::snprintf(info.portName, sizeof info.portName, "COM%d:", port);
}

// "COM2" for "COM2:", "COM??" when the name is too short to hold a number.
std::string short_port_name(const UdDeviceInfo& info) {
    if (std::strlen(info.portName) < 4) return "COM??";
    return "COM" + std::to_string(std::atoi(info.portName + 3));
}

bool bind_device_layer(DeviceLayer& layer, const char*& missing) {
    const plat::Library& lib = layer.library;
    return bind_export(lib, "UdDevGetInfo", layer.getInfo, missing) &&
           bind_export(lib, "UdDevOpen", layer.open, missing) &&
           bind_export(lib, "UdDevClose", layer.close, missing) &&
           bind_export(lib, "UdDevParse", layer.parse, missing) &&
           bind_export(lib, "UdDevReset", layer.reset, missing) &&
           bind_export(lib, "UdDevBeep", layer.beep, missing) &&
           bind_export(lib, "UdDevRezero", layer.rezero, missing) &&
           bind_export(lib, "UdDevOutOfBand", layer.outOfBand, missing) &&
           bind_export(lib, "UdDevInit", layer.init, missing) &&
           bind_export(lib, "UdDevTerm", layer.term, missing) &&
           bind_export(lib, "UdDevGetCurrentDeviceInfo", layer.getCurrentDeviceInfo, missing);
}

bool bind_transport_layer(TransportLayer& layer, const char*& missing) {
    const plat::Library& lib = layer.library;
    return bind_export(lib, "UdTransInit", layer.init, missing) &&
           bind_export(lib, "UdTransTerm", layer.term, missing) &&
           bind_export(lib, "UdTransServiceRequest", layer.serviceRequest, missing) &&
           bind_export(lib, "UdTransSendEvent", layer.sendEvent, missing) &&
           bind_export(lib, "UdTransIsValidHdl", layer.isValidHdl, missing) &&
           bind_export(lib, "UdTransCloseHdl", layer.closeHdl, missing) &&
           bind_export(lib, "UdTransGetInfo", layer.getInfo, missing);
}

bool bind_ui_layer(UiLayer& layer, const char*& missing) {
    const plat::Library& lib = layer.library;
    return bind_export(lib, "VelmoGetInfo", layer.getInfo, missing) &&
           bind_export(lib, "VelmoFilter", layer.filter, missing) &&
           bind_export(lib, "VelmoSetMode", layer.setMode, missing) &&
           bind_export(lib, "VelmoServiceRequest", layer.serviceRequest, missing) &&
           bind_export(lib, "VelmoIsForeground", layer.isForeground, missing) &&
           bind_export(lib, "VelmoInit", layer.init, missing) &&
           bind_export(lib, "VelmoSetAppHdl", layer.setAppHdl, missing) &&
           bind_export(lib, "VelmoCloseAppHdl", layer.closeAppHdl, missing) &&
           bind_export(lib, "VelmoTerm", layer.term, missing) &&
           bind_export(lib, "VelmoOutOfBand", layer.outOfBand, missing);
}

}  // namespace

int load_device_layer() {
    Server& s = server();
    s.deviceInfo = UdDeviceInfo{};
    s.device = DeviceLayer{};
    s.deviceLoaded = false;

    std::int32_t port = 1;
    std::int32_t type = KNT_DEVICE_DETECT;
    char deviceString[80] = {};
    if (UdInitGetDevInfo(1, &port, deviceString, sizeof deviceString, &type) == 0) {
        copy_port_name(s.deviceInfo, port);
    } else {
        type = KNT_DEVICE_DETECT;
    }
    if (s.options.comPort != -1) {
        copy_port_name(s.deviceInfo, s.options.comPort);
        type = s.options.deviceType;
    } else if (s.options.deviceType != -1) {
        type = s.options.deviceType;
    }
    const std::string portShort = short_port_name(s.deviceInfo);
    const std::string typeName = s.device_type_name(type);
    s.log.writef("UdCtl: Attempting to open %s (%d) on %s.\n", typeName.c_str(), type,
                 portShort.c_str());

    const UdDriverVersion version = knt_driver_version();
    for (const std::string& path : candidates("UdDev")) {
        const std::string name = file_name(path);
        s.log.writef("UdCtl: Attempting to load device DLL: %s\n", path.c_str());
        DeviceLayer layer;
        layer.library = plat::Library::load(path);
        if (!layer.library) {
            s.log.writef("UdCtl: Could not load device DLL %s\n", name.c_str());
            continue;
        }
        const char* missing = nullptr;
        if (!bind_device_layer(layer, missing)) {
            s.log.writef("UdCtl: Unable to find function %s in device DLL %s.\n", missing,
                         name.c_str());
            continue;
        }
        layer.getInfo(&layer.info);
        layer.info.familyName[KNT_LAYER_NAME_SIZE - 1] = '\0';
        if (type != KNT_DEVICE_DETECT &&
            (type < 0 || type > 31 || !(layer.info.supportedTypes & (1u << type))))
            continue;
        if (layer.init(&s.services, &version, &s.commandLinePointer) != UD_OK) {
            layer.term();
            continue;
        }
        UdDeviceInfo info{};
        std::memcpy(info.portName, s.deviceInfo.portName, sizeof info.portName);
        if (layer.open(&info) != UD_OK) continue;
        if (type != KNT_DEVICE_DETECT && type != info.deviceType) {
            // The layer keeps the port open otherwise, and the next candidate could not have it.
            layer.close();
            s.deviceInfo.deviceType = 0;
            continue;
        }
        s.deviceInfo = info;
        s.device = std::move(layer);
        s.deviceLoaded = true;
        break;
    }
    if (!s.deviceLoaded) {
        s.show_text(2, {typeName, portShort});
        s.log.writef("UdCtl: Unable to open %s (%d) on %s.\n", typeName.c_str(), type,
                     portShort.c_str());
        return kExitNoDevice;
    }

    UdDeviceInfo& d = s.deviceInfo;
    d.deviceName[sizeof d.deviceName - 1] = '\0';
    d.portName[sizeof d.portName - 1] = '\0';
    d.firmware[sizeof d.firmware - 1] = '\0';
    s.log.writef("UdCtl: Using device layer %s supporting 0x%x\n", s.device.info.familyName,
                 s.device.info.supportedTypes);
    const std::string openedName = s.device_type_name(d.deviceType);
    s.log.writef("UdCtl: Device %d (%s(%d) on %s) -- enabled.\n",
                 static_cast<int>(s.waitHandleCount), openedName.c_str(), d.deviceType,
                 portShort.c_str());
    std::string record(1024, '\0');
    int length =
        std::snprintf(record.data(), record.size(),
                      "       Device Type: %d\n       Num Buttons: %d\n       Num DOF: "
                      "%d\n       CanBeep: %d\n       Device Name: %s\n       Port "
                      "Name: %s\n       Firmware: %s\n       Version %d.%d\n       "
                      "Orientation %d\n",
                      d.deviceType, d.numButtons, d.numDof, d.canBeep, d.deviceName, d.portName,
                      d.firmware, d.versionMajor, d.versionMinor, d.orientation);
    record.resize(static_cast<std::size_t>(std::clamp(length, 0, 1023)));
    s.log.write(record);
    if (d.waitHandle != 0) {
        s.waitHandles[0] = d.waitHandle;
        s.waitHandleCount = 1;
        s.deviceHandleCount = 1;
    }
    return kExitOk;
}

int load_transport_layers() {
    Server& s = server();
    s.transportCount = 0;
    plat::register_window_class(kTransportClass, plat::default_window_proc);
    const UdDriverVersion version = knt_driver_version();
    for (const std::string& path : candidates("UdTrans")) {
        const std::string name = file_name(path);
        // A hidden window exists while this one candidate is loaded and initialised.
        plat::Window window = plat::create_window(kTransportClass, s.caption);
        struct WindowGuard {
            plat::Window window;
            ~WindowGuard() {
                if (window != plat::kNoWindow) plat::destroy_window(window);
            }
        } guard{window};

        s.log.writef("UdCtl: Attempting to load transport DLL %s.\n", path.c_str());
        if (s.transportCount == kMaxTransports) {
            s.log.writef("UdCtl: Transport DLL: %s -- disabled ((Max num transport layers)\n",
                         name.c_str());
            continue;
        }
        TransportLayer& layer = s.transports[s.transportCount];
        layer = TransportLayer{};
        layer.library = plat::Library::load(path);
        if (!layer.library) {
            s.show_text(3, {name});
            s.log.writef("UdCtl: Could not load transport DLL: %s.\n", name.c_str());
            continue;
        }
        const char* missing = nullptr;
        if (!bind_transport_layer(layer, missing)) {
            s.log.writef("UdCtl: Could not find %s in transport DLL: %s.\n", missing, name.c_str());
            layer.library.unload();
            continue;
        }
        layer.info = UdTransInfo{0, 0, 0, layer.name.data()};
        layer.getInfo(&layer.info);
        layer.info.name = layer.name.data();
        layer.name.back() = '\0';
        auto same = std::find_if(
            s.transports.begin(),
            s.transports.begin() + static_cast<std::ptrdiff_t>(s.transportCount),
            [&](const TransportLayer& t) { return t.info.protocol == layer.info.protocol; });
        if (same != s.transports.begin() + static_cast<std::ptrdiff_t>(s.transportCount)) {
            s.log.writef("UdCtl: Transport DLL: %s -- disabled (duplicate protocol %d)\n",
                         name.c_str(), layer.info.protocol);
            layer.library.unload();
            continue;
        }
        if (s.options.protocolCount > 0) {
            auto end =
                s.options.protocols.begin() + static_cast<std::ptrdiff_t>(s.options.protocolCount);
            if (std::find(s.options.protocols.begin(), end, layer.info.protocol) == end) {
                s.log.writef("UdCtl: Transport DLL: %s -- disabled (via command line)\n",
                             name.c_str());
                layer.library.unload();
                continue;
            }
        }
        std::uint32_t scratch = 0;
        std::int32_t failed = 0;
        KntHandle handle =
            layer.init(&s.services, &version, &s.commandLinePointer, &scratch, &failed);
        if (failed != 0) {
            s.log.writef("UdCtl: Could not initialize transport layer %s.\n", name.c_str());
            layer.library.unload();
            continue;
        }
        s.log.writef("UdCtl: Transport DLL: %s -- enabled\n", name.c_str());
        s.log.writef("       Name: %s\n", layer.name.data());
        s.log.writef("       Protocol ID: %d\n", layer.info.protocol);
        s.log.writef("       Event Mask: 0x%x\n", layer.info.eventMask);
        if (handle != 0 && s.waitHandleCount < kMaxWaitHandles) {
            s.waitHandles[s.waitHandleCount++] = handle;
            s.transportOfHandle[s.transportHandleCount++] = s.transportCount;
        }
        ++s.transportCount;
    }
    if (s.transportCount == 0) {
        terminate_device_layer();
        terminate_transport_layers();
        s.show_text(5);
        s.log.write("UdCtl: Failed to load any transport layers.\n");
        return kExitNoTransport;
    }
    return kExitOk;
}

int load_ui_layer() {
    Server& s = server();
    const UdDriverVersion version = knt_driver_version();
    for (const std::string& path : candidates("Velmo")) {
        const std::string name = file_name(path);
        s.log.writef("UdCtl: Attempting to load UI DLL: %s\n", path.c_str());
        UiLayer layer;
        layer.library = plat::Library::load(path);
        if (!layer.library) {
            s.log.writef("UdCtl: Unable to load UI DLL: %s\n", name.c_str());
            continue;
        }
        const char* missing = nullptr;
        if (!bind_ui_layer(layer, missing)) {
            s.log.writef("UdCtl: Could not find function %s in UI DLL %s\n", missing, name.c_str());
            continue;
        }
        layer.getInfo(layer.name.data());
        layer.name.back() = '\0';
        std::int32_t reserved = 0;
        if (layer.init(&s.services, &version, &s.commandLinePointer, &reserved) == 0) {
            s.ui = std::move(layer);
            s.uiLoaded = true;
            break;
        }
    }
    if (!s.uiLoaded) {
        s.show_text(6);
        s.log.write("UdCtl: Could not initialize UI.\n");
        return kExitNoUi;
    }
    s.log.writef("UdCtl: UI (%s) initialized.\n", s.ui.name.data());
    return kExitOk;
}

std::int32_t find_exe_name(std::uint32_t processId, char* exeName) {
    Server& s = server();
    if (!s.procNamerTried) {
        s.procNamerTried = true;
        // The finder reads the system's process information; without it there is nothing
        // to load (the older-platform sibling does not exist here).
        if (!plat::process_executable_path(plat::current_process_id()).empty()) {
            s.procNamer = plat::Library::load(s.directory + "/procnamer.so");
            if (!s.procNamer) {
                s.log.write("UdCtl: Unable to load procnamer.so\n");
            } else if (!(s.findExeName =
                             s.procNamer.function<std::int32_t (*)(std::uint32_t, char*)>(
                                 "UdFindExeName"))) {
                s.log.write("UdCtl: Unable to find UdFindExeName in procnamer.so\n");
                s.procNamer.unload();
            } else {
                s.log.write("UdCtl: procnamer.so loaded sucessfully\n");
            }
        } else {
            s.log.write("UdCtl: Unable to load procnamer9x.so\n");
        }
    }
    return s.findExeName ? s.findExeName(processId, exeName) : 1;
}

void unload_procnamer() {
    Server& s = server();
    s.findExeName = nullptr;
    s.procNamer.unload();
}

}  // namespace motiond
