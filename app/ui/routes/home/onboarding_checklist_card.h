#pragma once

#include "data/onboarding_checklist.h"

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;

// The first-steps card on top of the dashboard: progress, and a row per step with its button
// (filled for the next step, outlined for the other open ones, a "done" mark otherwise).
class OnboardingChecklistCard : public QWidget {
    Q_OBJECT
public:
    OnboardingChecklistCard(std::function<void(OnboardingStep)> onAction, std::function<void()> onDismiss,
                            QWidget *parent = nullptr);
    void setChecklist(const OnboardingChecklist &checklist);
    const OnboardingChecklist &checklist() const { return m_checklist; }
    // The progress text, "3 / 5" in English.
    QString progressText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    std::function<void(OnboardingStep)> m_onAction;
    std::function<void()> m_onDismiss;
    OnboardingChecklist m_checklist;
    QLabel *m_title;
    QLabel *m_progress;
    QWidget *m_bar;
    QList<QWidget *> m_rows;
    class QVBoxLayout *m_rowsLayout;
};
