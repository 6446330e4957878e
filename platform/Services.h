#pragma once
// The platform services the delegate is built with. Each is a small interface
// of its own; this only bundles the references so the constructor stays short.
// Every referenced object must outlive the delegate.
#include "platform/Applications.h"
#include "platform/Image.h"
#include "platform/Preferences.h"
#include "platform/Screens.h"
#include "platform/StatusBar.h"
#include "platform/System.h"
#include "platform/Timers.h"
#include "platform/Tools.h"

namespace ondrala {

struct PlatformServices {
    PreferenceStore& defaults;
    Screens& screens;
    DesktopPictures& pictures;
    Applications& workspace;
    StatusBar& statusBar;
    SymbolCatalog& symbols;
    Timers& timers;
    Alerts& alerts;
    LoginItem& loginItem;
    ApplicationControl& application;
    ProcessInfo& processInfo;
    SupportLocation& supportLocation;
    ToolRunner& tools;
    DesktopToolTable toolTable;
};

} // namespace ondrala
