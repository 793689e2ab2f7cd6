#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// What a screen builder gets: the window it fills and a sample text per key (sample texts in
// the chosen language, for the parts that later carry real data).
struct ScreenContext {
    QWidget *window = nullptr;
    QString language;
    QString sample(const QString &key) const;
};

// One renderable screen: builds its content into the window; `settle` runs after the window is
// shown (to open dialogs, toasts...).
struct ScreenEntry {
    QString name;
    QString description;
    QSize size;
    std::function<void(ScreenContext &)> build;
    std::function<void(ScreenContext &)> settle;
};

QList<ScreenEntry> &screenRegistry();

// Adds a screen from any file of this tool: `static ScreenRegistrar r({...});`
struct ScreenRegistrar {
    explicit ScreenRegistrar(ScreenEntry entry) { screenRegistry().append(std::move(entry)); }
};

// A small caption above a sample on a screen page (11 px, semi-bold, tertiary text colour).
QLabel *sampleCaption(const QString &text);
