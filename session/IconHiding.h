#pragma once
// The desktop icons while live, in the one way the desktop offers
// (DesktopCapabilities.h): commands, a setting of the desktop's, settings
// worked out at Go Live, or a cover of the program's own windows.
//
// Behaviour contract: hiding twice, or showing icons never hidden, changes
// nothing the user set. A setting is recorded in the restore journal before
// it changes (Go Live records it with the pictures, in one write, and changes
// it right after them, in their batch, or, where the desktop must draw the
// new pictures first, once it has; End Live puts it back right after them,
// in the same journal step) and showing puts the user's own value
// back, or keeps the one the user chose while live;
// a session an earlier version hid, which kept no value of the user's, is
// shown the desktop's default way, if the icons are still hidden the way
// Ondrala hides them. Settings worked out at Go Live come back with the
// pictures, not here. The desktop's upkeep follows a change that was made,
// never one refused.
//
// Crash contract: a setting stays recorded until it is back, so a crash
// leaves the icons hidden until the next End Live shows them. Commands leave
// the desktop's own setting as they made it. A cover ends with the program:
// after a restart into a live session, `resume` covers the desktop again.
#include "platform/Color.h"
#include "platform/DesktopCapabilities.h"
#include "platform/DesktopSettings.h"
#include "platform/Timers.h"
#include "platform/Tools.h"
#include "session/RestoreJournal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ondrala {

class IconHiding {
  public:
    IconHiding(IconHidingWay way, RestoreJournal& journal, DesktopSettings& settings,
               ToolRunner& tools, Timers& timers)
        : way_(std::move(way)), journal_(journal), settings_(settings), tools_(tools),
          timers_(timers) {}

    // The change Go Live records and makes with the pictures (one write to
    // disk, one batch of changes); empty where the icons are no single
    // setting. Go Live then calls `hiddenWithBackdrop` instead of `hide`.
    std::vector<SettingChange> changesToRecord() const;
    // Where the desktop must draw the new pictures before the icons go: the
    // watch, begun now (before the pictures change), that says whether it
    // has drawn them. Go Live then only records changesToRecord with the
    // pictures, and calls `hideOncePicturesDrawn` with it. Empty elsewhere.
    std::function<bool()> watchPicturesDrawn() const;
    // Changes the recorded icon setting once `drawn` says the desktop has
    // drawn the backdrop: asked now, then every so often from the event
    // loop, and after a few seconds the icons go anyway. Only while `wanted`
    // holds (the session is live and still hides them); a later call drops
    // what an earlier one still had to do (a session ended and begun again).
    // Nothing more is written to disk: the setting is recorded already.
    void hideOncePicturesDrawn(std::function<bool()> drawn, std::function<bool()> wanted);
    // The setting of changesToRecord was sent with the pictures: the
    // desktop's upkeep that `hide` does after it, if the setting holds it.
    void hiddenWithBackdrop();
    // The icon setting was put back from the journal with the pictures (End
    // Live, one step): the desktop's upkeep that `show` does after it.
    void shownWithBackdrop();

    // Whether `address` is the icons' setting: End Live puts it back after
    // the pictures, by `show`.
    bool isIconSetting(const SettingAddress& address) const;

    // Hides the icons; a cover takes `backdrop`'s colour.
    Status hide(const Color& backdrop);
    Status show();
    // The backdrop's colour changed while live: a cover takes it.
    Status recolour(const Color& backdrop);
    // After a restart into a live session that hid the icons: what ended
    // with the program (a cover) is put back.
    Status resume(const Color& backdrop);

  private:
    Status showSetting(const IconsBySetting& setting);
    // One check of hideOncePicturesDrawn's, for call number `call`; `still`
    // is gone once this object is.
    static void checkPicturesDrawn(IconHiding& self, std::weak_ptr<std::uint64_t> still,
                                   std::uint64_t call, std::function<bool()> drawn,
                                   std::function<bool()> wanted, int checksLeft);

    IconHidingWay way_;
    RestoreJournal& journal_;
    DesktopSettings& settings_;
    ToolRunner& tools_;
    Timers& timers_;
    // How many times hideOncePicturesDrawn was called: a check of an earlier
    // call's does nothing. Its pending checks hold it weakly.
    std::shared_ptr<std::uint64_t> drawnWaits_ = std::make_shared<std::uint64_t>(0);
};

} // namespace ondrala
