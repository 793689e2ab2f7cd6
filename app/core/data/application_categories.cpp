/*
 * Holds the fixed list of category values and maps each to its translation key. Both use the same
 * literals, so a category added to the list alone would be labelled as "myApps".
 */
#include "data/application_categories.h"

const QStringList &applicationCategories()
{
    static const QStringList categories{QStringLiteral("myApps"), QStringLiteral("clients"),
                                        QStringLiteral("competitors"), QStringLiteral("research")};
    return categories;
}

QString categoryLabelKey(const QString &category)
{
    if (category == QLatin1String("clients")) return QStringLiteral("category_clients");
    if (category == QLatin1String("competitors")) return QStringLiteral("category_competitors");
    if (category == QLatin1String("research")) return QStringLiteral("category_research");
    return QStringLiteral("category_my_apps");
}
