// The peer of the start-up benchmark: the least a Qt 6 widgets program does to show a window. It takes the
// screen's available size and is maximised, as the application's window is: without a window manager a
// maximised window keeps its default size, whose backing store (and painting) is a fraction of ours.
#include <QApplication>
#include <QLabel>
#include <QScreen>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("minimal window"));
    if (const QScreen* screen = window.screen()) {
        window.resize(screen->availableGeometry().size());
    }
    window.showMaximized();
    return QApplication::exec();
}
