#pragma once

#include <QMainWindow>

// The host's one main window; the application library fills its centre.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};
