// The command line is searched by substring, in a fixed order: the table below holds what
// each line sets, including what the substring rule makes of names inside other names.
#include <gtest/gtest.h>

#include "solidview/viewer_settings.h"

namespace {

using solidview::ApplyCommandLine;
using solidview::ViewerSettings;

// The program name is put in front, as in the line JoinCommandLine builds.
ViewerSettings Parse(const std::string& line) {
    ViewerSettings s;
    ApplyCommandLine("solidview " + line, s);
    return s;
}

TEST(ViewerOptions, SubstringSearchInTableOrder) {
    struct Case {
        const char* line;
        std::function<bool(const ViewerSettings&)> holds;
    };
    const Case cases[] = {
        {"",
         [](auto& s) {
             // With nothing after the program name, these are the defaults: 256×256, a 60-degree
             // view, planes at 10 and 1000, file type 3 and no selection.
             return s.wireframe == 0 && s.culling == 1 && s.lighting == 1 && s.smoothShading == 1 &&
                    s.keepInView == 1 && s.beeping == 1 && s.depthFunc == 1 && s.antialias == 0 &&
                    s.controlMode == 0 && s.selected == -1 && s.width == 256 && s.height == 256 &&
                    s.fov == 60 && s.zNear == 10 && s.zFar == 1000 && s.fileType == 3 &&
                    s.fileName == "../data/widget.dat" && s.caption == "solidview";
         }},
        {"-wireframe", [](auto& s) { return s.wireframe == 1; }},
        {"-wireframe -shaded", [](auto& s) { return s.wireframe == 0; }},
        {"-nocull", [](auto& s) { return s.culling == 0; }},
        {"-unlit", [](auto& s) { return s.lighting == 0; }},
        {"-smoothnorm", [](auto& s) { return s.smoothNormals == 1 && s.smoothShading == 1; }},
        {"-flat -smoothnorm", [](auto& s) { return s.smoothShading == 0 && s.smoothNormals == 1; }},
        {"-flatnorm", [](auto& s) { return s.smoothShading == 0 && s.smoothNormals == 0; }},
        {"-nokeepinview", [](auto& s) { return s.keepInView == 0; }},
        {"-quiet -beep", [](auto& s) { return s.beeping == 0; }},  // the later test wins
        {"-invertnorm -reverseorder",
         [](auto& s) { return s.invertNormals == 1 && s.reverseOrder == 1; }},
        {"-eyepoint", [](auto& s) { return s.controlMode == 1; }},
        {"-selobject 99", [](auto& s) { return s.selected == 99 && s.controlMode == 0; }},
        {"-selobject two", [](auto& s) { return s.selected == -1; }},
        {"-dxf -jndv1", [](auto& s) { return s.fileType == 1; }},
        {"-jndv1", [](auto& s) { return s.fileType == 2; }},
        {"-file  model.dxf -name Viewer",
         [](auto& s) { return s.fileName == "model.dxf" && s.caption == "Viewer"; }},
        {"-file", [](auto& s) { return s.fileName == "../data/widget.dat"; }},
        {"-greater", [](auto& s) { return s.depthFunc == 3; }},
        {"-less", [](auto& s) { return s.depthFunc == 0; }},
        {"-niceantia", [](auto& s) { return s.antialias == 2; }},
        {"-fastantia -noantia", [](auto& s) { return s.antialias == 0; }},
        {"-width 800 -height 600", [](auto& s) { return s.width == 800 && s.height == 600; }},
        {"-width 800 -3dfx", [](auto& s) { return s.width == 640 && s.height == 480; }},
        {"-fov 45.5 -znear 0.5 -zfar 5e3",
         [](auto& s) { return s.fov == 45.5f && s.zNear == 0.5f && s.zFar == 5000.0f; }},
        {"-fov", [](auto& s) { return s.fov == 60; }},
    };
    // Each line is parsed into a fresh ViewerSettings. Among the cases, '-flatnorm' also matches
    // '-flat', '-3dfx' overrides an explicit width with 640×480, and an option without a usable
    // value ('-file', '-fov', '-selobject two') keeps its default.
    for (const Case& c : cases) EXPECT_TRUE(c.holds(Parse(c.line))) << "'" << c.line << "'";
}

TEST(ViewerOptions, JoinedCommandLineKeepsTheProgramName) {
    const char* argv[] = {"/opt/solidview", "-dxf", "-file", "a.dxf"};
    // argv[0] is kept as given, and every word is joined with a single space.
    EXPECT_EQ(solidview::JoinCommandLine(4, argv), "/opt/solidview -dxf -file a.dxf");
}

}  // namespace
