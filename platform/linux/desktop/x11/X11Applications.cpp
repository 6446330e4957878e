/*
 * Presents the windows of an X11 session as applications, one for each owning process, and hides,
 * restores or raises them through requests to the window manager. A listing is a snapshot: each
 * application keeps the window ids found then, so windows opened later are not touched by it.
 * Whether an application is hidden is not kept in the object but read from marks on its windows,
 * so a fresh listing can undo the hiding done through an earlier one.
 */
#include "platform/linux/desktop/x11/X11Applications.h"

#include "platform/linux/desktop/common/DesktopEntries.h"
#include "platform/linux/desktop/x11/X11Windows.h"

#include <map>
#include <unistd.h>

namespace ondrala::linux_desktop {

namespace {

class X11Application : public RunningApplication {
  public:
    X11Application(std::shared_ptr<X11Connection> x, pid_t pid, std::vector<xcb_window_t> windows,
                   ActivationPolicy policy, std::optional<std::string> name)
        : x_(std::move(x)), pid_(pid), windows_(std::move(windows)), policy_(policy),
          name_(std::move(name)) {}

    ActivationPolicy activationPolicy() const override { return policy_; }
    pid_t processIdentifier() const override { return pid_; }
    std::optional<std::string> localizedName() const override { return name_; }

    bool isHidden() const override {
        X11Windows windows(*x_);
        // Looked up once before the loop, since each atom lookup is a round trip to the server.
        const xcb_atom_t mark = x_->atom(hiddenMarkProperty);
        for (xcb_window_t window : windows_) {
            if (windows.hasMark(window, mark))
                return true;
        }
        return false;
    }

    Status hide() override {
        X11Windows windows(*x_);
        const xcb_atom_t mark = x_->atom(hiddenMarkProperty);
        std::vector<xcb_window_t> hiding;
        for (xcb_window_t window : windows_) {
            // Minimised by the user: not ours to hide, and it stays minimised.
            if (windows.state(window) != WindowState::Normal)
                continue;
            // The mark goes first, so that a crash right after it still
            // leaves the window to be restored.
            windows.setMark(window, mark);
            windows.requestIconic(window);
            hiding.push_back(window);
        }
        // Nothing was in the normal state. A second hide() in a row ends here, with the marks of
        // the first left in place.
        if (hiding.empty())
            return Status::success();
        // Window managers now and then miss a request: send it again.
        const std::vector<xcb_window_t> missed = windows.awaitLeaving(hiding, WindowState::Normal);
        for (xcb_window_t window : missed)
            windows.requestIconic(window);
        // The second wait covers only the windows asked twice. On failure the marks stay, so
        // unhide() can still restore the windows that did get minimised.
        if (!missed.empty() && !windows.awaitLeaving(missed, WindowState::Normal).empty())
            return Status::failure("The window manager did not minimise the windows of " + label());
        return Status::success();
    }

    Status unhide() override {
        X11Windows windows(*x_);
        const xcb_atom_t mark = x_->atom(hiddenMarkProperty);
        std::vector<xcb_window_t> restoring;
        bool anyMarked = false;
        for (xcb_window_t window : windows_) {
            if (!windows.hasMark(window, mark))
                continue;
            anyMarked = true;
            // A marked window that the user has already brought back only loses its mark.
            if (windows.state(window) == WindowState::Iconic) {
                windows.requestNormal(window);
                restoring.push_back(window);
            }
            // Removed after the request to restore, so that a crash between the two leaves the
            // mark for a later unhide().
            windows.removeMark(window, mark);
        }
        if (!anyMarked)
            return Status::success();
        // With nothing to restore this comes back empty without sleeping.
        const std::vector<xcb_window_t> missed =
            windows.awaitLeaving(restoring, WindowState::Iconic);
        // The second attempt is an activation, not another mapping: it is a different request,
        // which the window manager may honour where it missed the first, at the cost of moving the
        // focus.
        for (xcb_window_t window : missed)
            windows.requestActive(window);
        if (missed.empty()) {
            xcb_flush(x_->connection()); // the marks' removal
            return Status::success();
        }
        if (!windows.awaitLeaving(missed, WindowState::Iconic).empty())
            return Status::failure("The window manager did not restore the windows of " + label());
        return Status::success();
    }

    Status activateWithOptions(ActivationOptions) override {
        X11Windows windows(*x_);
        // Oldest first, so that the newest (a dialog, say) ends on top with the
        // focus. Minimised windows stay minimised, as on other systems, unless
        // every window is: then they come back, as an application brought
        // forward shows itself (OBS minimised before going live is wanted in
        // front).
        std::vector<xcb_window_t> shown;
        std::vector<xcb_window_t> minimised;
        for (xcb_window_t window : windows_) {
            const auto state = windows.state(window);
            if (state == WindowState::Normal)
                shown.push_back(window);
            else if (state == WindowState::Iconic)
                minimised.push_back(window);
        }
        const std::vector<xcb_window_t>& bringing = shown.empty() ? minimised : shown;
        for (xcb_window_t window : bringing)
            windows.requestActive(window);
        // No reply is awaited here, so the requests must be pushed out of xcb's buffer. Success
        // below means that they were sent, not that the window manager followed them.
        xcb_flush(x_->connection());
        // Withdrawn windows and those whose state cannot be read are in neither list, so an
        // application with only such windows fails.
        if (bringing.empty())
            return Status::failure(label() + " has no window to bring forward");
        return Status::success();
    }

  private:
    // For messages only: an application without a name is called, say, `process 4242`.
    std::string label() const { return name_.value_or("process " + std::to_string(pid_)); }

    std::shared_ptr<X11Connection> x_;
    pid_t pid_;
    std::vector<xcb_window_t> windows_;
    ActivationPolicy policy_;
    std::optional<std::string> name_;
};

} // namespace

X11Applications::X11Applications(std::shared_ptr<X11Connection> x) : x_(std::move(x)) {}

std::vector<std::shared_ptr<RunningApplication>> X11Applications::runningApplications() const {
    X11Windows windows(*x_);
    const pid_t self = ::getpid();
    // The map sorts by process id, while this keeps the order in which processes first appear.
    // Windows owned by 900, 300 and 900 give the order 900, 300, with groups of two and one.
    std::vector<pid_t> order;
    std::map<pid_t, std::vector<xcb_window_t>> byProcess;
    for (xcb_window_t window : windows.clientList()) {
        const std::optional<pid_t> pid = windows.processOf(window);
        // A window whose owner is unknown cannot be grouped and is left out.
        if (!pid || *pid == self)
            continue;
        auto& group = byProcess[*pid];
        if (group.empty())
            order.push_back(*pid);
        group.push_back(window);
    }

    // Read once for the whole listing, as every window class is matched against the same entries.
    const std::vector<DesktopEntry> entries = readDesktopEntries(applicationDirectories());
    std::vector<std::shared_ptr<RunningApplication>> applications;
    for (pid_t pid : order) {
        const std::vector<xcb_window_t>& group = byProcess[pid];
        // One taskbar window is enough to make the whole application Regular. The name comes from
        // the first window that yields one: that of the desktop entry matching its class, else the
        // class name itself.
        ActivationPolicy policy = ActivationPolicy::Accessory;
        std::optional<std::string> name;
        for (xcb_window_t window : group) {
            if (policy != ActivationPolicy::Regular && windows.isTaskbarWindow(window))
                policy = ActivationPolicy::Regular;
            if (!name) {
                if (auto windowClass = windows.windowClass(window)) {
                    name =
                        nameForWindowClass(entries, windowClass->instance, windowClass->className);
                    if (!name && !windowClass->className.empty())
                        name = windowClass->className;
                }
            }
        }
        applications.push_back(
            std::make_shared<X11Application>(x_, pid, group, policy, std::move(name)));
    }
    return applications;
}

} // namespace ondrala::linux_desktop
