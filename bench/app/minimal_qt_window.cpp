// The peer of the start-up benchmark: the least a Qt 6 widgets program does to show a window.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("minimal window"));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
