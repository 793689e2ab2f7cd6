#include "host/main_window.h"

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tallyfox"));
    setMinimumSize(960, 600);
    resize(1280, 800);
}
