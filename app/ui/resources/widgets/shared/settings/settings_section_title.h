#pragma once

#include <QLabel>

// The caption above a settings card (and above other sections): small, semibold, spaced out,
// in the secondary text colour, shown as given (no change of case).
class SettingsSectionTitle : public QLabel {
    Q_OBJECT
public:
    explicit SettingsSectionTitle(const QString &title, QWidget *parent = nullptr);

private:
    void applyColors();
};
