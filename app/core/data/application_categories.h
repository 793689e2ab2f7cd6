#pragma once

#include <QString>
#include <QStringList>

// The four categories of a team's applications, in the order every screen lists them: the
// sidebar, the add-application dialog and the move dialog.
const QStringList &applicationCategories();
// The translation key of a category's name ("category_my_apps" for "myApps" and for an unknown
// category).
QString categoryLabelKey(const QString &category);
