#pragma once

#include "data/onboarding_checklist.h"

#include <QList>
#include <QWidget>

#include <functional>

class EllipsisText;
class QLabel;

// The first-steps card on top of the dashboard: progress, and a row per step with its button
// (filled for the next step, outlined for the other open ones, a "done" mark otherwise). The rows
// stay and change their look when a step turns done.
class OnboardingChecklistCard : public QWidget {
    Q_OBJECT
public:
    OnboardingChecklistCard(std::function<void(OnboardingStep)> onAction, std::function<void()> onDismiss,
                            QWidget *parent = nullptr);
    ~OnboardingChecklistCard() override;
    void setChecklist(const OnboardingChecklist &checklist);
    const OnboardingChecklist &checklist() const { return m_checklist; }
    // The progress text, "3 / 5" in English.
    QString progressText() const;
    // The button (or done mark) a step's row shows now.
    QWidget *actionOf(OnboardingStep step) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Row;
    void sync();

    std::function<void(OnboardingStep)> m_onAction;
    std::function<void()> m_onDismiss;
    OnboardingChecklist m_checklist;
    EllipsisText *m_title;
    QLabel *m_progress;
    QWidget *m_bar;
    QList<Row *> m_rows;
};
