// Preloaded into both programs of the start-up benchmark: when the first window has been exposed and the
// event loop has turned once more (so its first frame is painted), writes the monotonic clock in
// nanoseconds to the file named by STARTUP_MARKER_FILE. The same shim in both keeps the measure alike and
// keeps the product free of benchmark code.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace {

class FirstFrameFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!done_ && event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window != nullptr && window->isExposed()) {
                done_ = true;
                QTimer::singleShot(0, this, &FirstFrameFilter::mark);
            }
        }
        return false;
    }

private:
    static void mark()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const QByteArray path = qgetenv("STARTUP_MARKER_FILE");
        if (path.isEmpty()) {
            return;
        }
        // Written whole under another name, then renamed, so the reader never sees half a line.
        const std::string partial = path.toStdString() + ".part";
        {
            std::ofstream out(partial);
            out << (static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec) << '\n';
        }
        std::rename(partial.c_str(), path.constData());
    }

    bool done_ = false;
};

void installFilter()
{
    // Only the measured program: the processes it starts (desktop tools, the web engine) run unmarked.
    qunsetenv("LD_PRELOAD");
    auto* filter = new FirstFrameFilter;
    filter->moveToThread(QCoreApplication::instance()->thread());
    QCoreApplication::instance()->installEventFilter(filter);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installFilter)
