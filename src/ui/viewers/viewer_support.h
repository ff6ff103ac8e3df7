#pragma once
// Small pieces the viewers share: centred message labels, the theme brightness of a widget, reading a UTF-8
// file off the main thread.
// THREADING: readUtf8File and readTextLines run on any thread; the rest on the main thread.
#include <functional>

#include <QFuture>
#include <QFutureWatcher>
#include <QLabel>
#include <QString>
#include <QStringList>

namespace sondrix::ui::viewers {

QLabel* centredLabel(const QString& text, QWidget* parent, int pixelSize = 0, bool bold = false);
// Dark when the window colour is dark.
bool isDarkTheme(const QWidget* widget);

// The whole file as text; throws std::runtime_error when it cannot be read or is not UTF-8.
QString readUtf8File(const QString& path);

// Runs `work` on a pool thread and hands its result to `done` on the receiver's thread, unless the receiver is
// gone by then.
template <typename T>
void runOffThread(QObject* receiver, QFuture<T> future, std::function<void(QFuture<T>)> done)
{
    auto* watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(future);
}

}  // namespace sondrix::ui::viewers
