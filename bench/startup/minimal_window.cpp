// The peer of the start-up benchmark: the least a Qt Widgets program does to show a window (an application
// object and one widget, maximised like ours).
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.showMaximized();
    return QApplication::exec();
}
