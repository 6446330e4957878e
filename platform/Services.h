#pragma once
// The platform services the delegate is built with. Each is a small interface
// of its own; this only bundles the references so the constructor stays short.
// Every referenced object must outlive the delegate.
#include "platform/Applications.h"
#include "platform/DesktopCapabilities.h"
#include "platform/DesktopChanges.h"
#include "platform/DesktopSettings.h"
#include "platform/Image.h"
#include "platform/Preferences.h"
#include "platform/RemoteControl.h"
#include "platform/ScreenAwake.h"
#include "platform/Screens.h"
#include "platform/StatusBar.h"
#include "platform/StreamingAppLink.h"
#include "platform/System.h"
#include "platform/Timers.h"
#include "platform/Tools.h"

namespace ondrala {

// A reference that can be set again, so that a copy of the services can have
// one of them replaced (`services.pictures = other;`).
template <class T> class ServiceRef {
  public:
    ServiceRef(T& service) : service_(&service) {}
    T* operator->() const { return service_; }
    T& operator*() const { return *service_; }

  private:
    T* service_;
};

struct PlatformServices {
    ServiceRef<PreferenceStore> defaults;
    ServiceRef<Screens> screens;
    ServiceRef<DesktopPictures> pictures;
    ServiceRef<DesktopSettings> settings;
    ServiceRef<Applications> workspace;
    ServiceRef<StatusBar> statusBar;
    ServiceRef<SymbolCatalog> symbols;
    ServiceRef<Timers> timers;
    ServiceRef<Alerts> alerts;
    ServiceRef<LoginItem> loginItem;
    ServiceRef<ApplicationControl> application;
    ServiceRef<ProcessInfo> processInfo;
    ServiceRef<SupportLocation> supportLocation;
    ServiceRef<ToolRunner> tools;
    ServiceRef<ScreenAwake> awake;
    ServiceRef<StreamingAppLink> streamingLink;
    ServiceRef<RemoteControl> remote;
    ServiceRef<DesktopChanges> desktopChanges;
    DesktopCapabilities capabilities;
};

} // namespace ondrala
