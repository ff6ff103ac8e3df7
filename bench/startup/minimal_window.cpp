// The peer of the start-up benchmark: the least a Qt Widgets program does to show a window (an application
// object and one widget). It takes the screen's available size, as our window does (without a window
// manager a maximised window keeps its default size, whose backing store is a fifth as large);
// "--default-size" leaves it at the toolkit's default.
#include <QApplication>
#include <QScreen>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    if (!QApplication::arguments().contains(QStringLiteral("--default-size"))) {
        window.resize(window.screen()->availableGeometry().size());
    }
    window.showMaximized();
    return QApplication::exec();
}
