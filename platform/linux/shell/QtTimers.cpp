#include "platform/linux/shell/QtTimers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace ondrala::linux_shell {

namespace {

class QtRepeatingTimer : public RepeatingTimer {
  public:
    QtRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick)
        : timer_(new QTimer(QCoreApplication::instance())) {
        // Precise: the blink phase should not drift to the 5 % coarse slack.
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(interval);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(tick));
        timer_->start();
    }
    ~QtRepeatingTimer() override { invalidate(); }

    void invalidate() override {
        if (!timer_)
            return;
        timer_->stop();
        timer_->disconnect();
        // The timer may be invalidated from inside its own tick; Qt deletes it
        // once that has returned.
        timer_->deleteLater();
        timer_ = nullptr;
    }

  private:
    QPointer<QTimer> timer_;
};

} // namespace

std::unique_ptr<RepeatingTimer> QtTimers::scheduleRepeating(std::chrono::milliseconds interval,
                                                            std::function<void()> tick) {
    return std::make_unique<QtRepeatingTimer>(interval, std::move(tick));
}

void QtTimers::runAfter(std::chrono::milliseconds delay, std::function<void()> task) {
    QTimer::singleShot(delay, Qt::PreciseTimer, QCoreApplication::instance(), std::move(task));
}

} // namespace ondrala::linux_shell
