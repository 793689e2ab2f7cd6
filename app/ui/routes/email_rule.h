#pragma once

#include <QRegularExpression>
#include <QString>

// The local form check of an e-mail address on the sign-in and registration screens: something
// without "@" or white space, one "@", then a dot after it; the whole text must match.
inline bool looksLikeEmail(const QString &email)
{
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s]+")),
        QRegularExpression::UseUnicodePropertiesOption);
    return rule.match(email).hasMatch();
}
