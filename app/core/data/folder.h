#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

// A sidebar folder that groups applications of one category.
class Folder {
public:
    struct Fields {
        QString id;
        QString name;
        QString category; // "myApps", "clients", "competitors" or "research"
        int sortOrder = 0;
        bool isExpanded = true;
    };

    struct Changes {
        std::optional<bool> isExpanded;
        std::optional<QString> name;
    };

    Folder() = default;
    explicit Folder(Fields fields) : m(std::move(fields)) {}

    // Throws RecordParseException on a missing required key or a wrong kind.
    static Folder fromMap(const Json &map);
    // "id", "name", "category", "sortOrder", "isExpanded".
    Json toMap() const;
    Folder copyWith(const Changes &changes) const;

    const QString &id() const { return m.id; }
    const QString &name() const { return m.name; }
    const QString &category() const { return m.category; }
    int sortOrder() const { return m.sortOrder; }
    bool isExpanded() const { return m.isExpanded; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
